/*
 * Copies command-line encoder settings into an AVCodecContext by walking one constant table. Each
 * row pairs a pointer to an int or float setting with its destination, and the builder templates
 * leave the members a kind does not use null, zero or monostate. Rows are applied in table order:
 * the setting is read as a double, then the row's kind decides between assigning a field, raising
 * a flag bit, setting an option by name and printing a note. Encoders read most of these values
 * while opening, so the bindings belong before avcodec_open2.
 */
#include "M2V/encoder_binding.h"

#include <iterator>

extern "C" {
#include <libavutil/opt.h>
}

#include "M2V/transcoder_log.h"

namespace {

using S = TranscoderSettings;
using C = AVCodecContext;

// Setting and Field are deduced separately, so an int or float setting can feed a field of another
// type, such as the 64-bit bit_rate. A member whose type is not among the variants' alternatives
// fails to compile.
template <typename Setting, typename Field>
constexpr EncoderBinding BindField(const char* option, Setting S::*setting, Field C::*field) {
  return {option, setting, BindingKind::Field, field, 0, nullptr, nullptr};
}
// Only the bit pattern of the flag matters: AV_CODEC_FLAG_CLOSED_GOP is bit 31 and turns negative
// as an int, yet still sets the right bit.
template <typename Setting>
constexpr EncoderBinding BindFlag(const char* option, Setting S::*setting, int flag) {
  return {option, setting, BindingKind::Flag, std::monostate{}, flag, nullptr, nullptr};
}
// Kept apart from BindFlag because the AV_CODEC_FLAG2_ constants reuse the same bit positions; in
// the wrong word they would switch on an unrelated feature.
template <typename Setting>
constexpr EncoderBinding BindFlag2(const char* option, Setting S::*setting, int flag) {
  return {option, setting, BindingKind::Flag2, std::monostate{}, flag, nullptr, nullptr};
}
// The name is what the encoder calls the option and may differ from the command line's, as "lelim"
// and "luma_elim_threshold" do. It is looked up as text at run time, so the compiler does not
// catch a misspelling.
template <typename Setting>
constexpr EncoderBinding BindPrivate(const char* option, Setting S::*setting, const char* name) {
  return {option, setting, BindingKind::Private, std::monostate{}, 0, name, nullptr};
}
// Several rows may share one option. The leading "+" in the value adds a flag to those already
// set, so "+qp_rd" followed by "+cbp_rd" leaves both on; without it the later row would replace
// the earlier one.
template <typename Setting>
constexpr EncoderBinding BindPrivateFlag(const char* option, Setting S::*setting, const char* name,
                                         const char* value) {
  return {option, setting, BindingKind::PrivateFlag, std::monostate{}, 0, name, value};
}
// The row keeps its setting pointer although nothing receives the value, because the note depends
// on comparing it with the default.
template <typename Setting>
constexpr EncoderBinding BindGone(const char* option, Setting S::*setting) {
  return {option, setting, BindingKind::Gone, std::monostate{}, 0, nullptr, nullptr};
}

// The cast drops any fraction for integer fields, so 2.9 would arrive as 2; a 32-bit int passes
// through the double unchanged.
template <typename Field>
void SetField(C* encoder, Field C::*field, double value) {
  encoder->*field = static_cast<Field>(value);
}

void ApplyBinding(const TranscoderSettings& settings, const EncoderBinding& b, C* encoder) {
  const double value = BindingValue(settings, b);
  switch (b.kind) {
    case BindingKind::Field:
      // The variant remembers the field's exact type, so the visit picks the matching SetField and
      // no switch over field types is needed.
      std::visit(
          [&](auto field) {
            // The visitor is compiled for each alternative, including monostate, which is no
            // member pointer; the compile-time test leaves the assignment out there.
            if constexpr (!std::is_same_v<decltype(field), std::monostate>) SetField(encoder, field, value);
          },
          b.field);
      break;
    case BindingKind::Flag:
      // Zero leaves the bit as it is rather than clearing it, so a flag that is already on in the
      // context cannot be turned off from here.
      if (value != 0) encoder->flags |= b.flag;
      break;
    case BindingKind::Flag2:
      if (value != 0) encoder->flags2 |= b.flag;
      break;
    // The setting's own type picks the setter, so a float keeps its fraction.
    // AV_OPT_SEARCH_CHILDREN extends the lookup from the context to the encoder's private options,
    // where most of these names live.
    case BindingKind::Private:
      // Like the old shared context, a setting the encoder does not know is
      // simply not used.
      if (std::holds_alternative<float S::*>(b.setting))
        av_opt_set_double(encoder, b.privateOption, value, AV_OPT_SEARCH_CHILDREN);
      else
        av_opt_set_int(encoder, b.privateOption, static_cast<int64_t>(value), AV_OPT_SEARCH_CHILDREN);
      break;
    case BindingKind::PrivateFlag:
      if (value != 0) av_opt_set(encoder, b.privateOption, b.flagValue, AV_OPT_SEARCH_CHILDREN);
      break;
    case BindingKind::Gone:
      // A default-constructed TranscoderSettings supplies the value to compare with. An option
      // given explicitly with its default value therefore prints nothing.
      if (settings.verbose > 1 && value != BindingValue(TranscoderSettings{}, b))
        TranscoderPrint("Option -%s has no effect with this libavcodec and is ignored\n", b.option);
      break;
  }
}

}  // namespace

// clang-format off
const EncoderBinding kEncoderBindings[] = {
    BindField("b", &S::videoBitRate, &C::bit_rate),
    BindField("bt", &S::videoBitRateTolerance, &C::bit_rate_tolerance),
    BindField("maxrate", &S::maxRate, &C::rc_max_rate),
    BindField("minrate", &S::minRate, &C::rc_min_rate),
    BindField("bufsize", &S::bufferSize, &C::rc_buffer_size),
    BindField("g", &S::gopSize, &C::gop_size),
    BindField("bf", &S::bFrames, &C::max_b_frames),
    BindField("qmin", &S::qmin, &C::qmin),
    BindField("qmax", &S::qmax, &C::qmax),
    BindField("qdiff", &S::qdiff, &C::max_qdiff),
    BindField("qblur", &S::qblur, &C::qblur),
    BindField("qcomp", &S::qcomp, &C::qcompress),
    BindField("b_qfactor", &S::bQfactor, &C::b_quant_factor),
    BindField("b_qoffset", &S::bQoffset, &C::b_quant_offset),
    BindField("i_qfactor", &S::iQfactor, &C::i_quant_factor),
    BindField("i_qoffset", &S::iQoffset, &C::i_quant_offset),
    BindField("mblmin", &S::mblmin, &C::mb_lmin),
    BindField("mblmax", &S::mblmax, &C::mb_lmax),
    BindField("mbd", &S::mbDecision, &C::mb_decision),
    BindField("mbcmp", &S::mbCmp, &C::mb_cmp),
    BindField("ildctcmp", &S::ildctCmp, &C::ildct_cmp),
    BindField("subcmp", &S::subCmp, &C::me_sub_cmp),
    BindField("cmp", &S::cmp, &C::me_cmp),
    BindField("precmp", &S::preCmp, &C::me_pre_cmp),
    BindField("lumi_mask", &S::lumiMask, &C::lumi_masking),
    BindField("dark_mask", &S::darkMask, &C::dark_masking),
    BindField("scplx_mask", &S::scplxMask, &C::spatial_cplx_masking),
    BindField("tcplx_mask", &S::tcplxMask, &C::temporal_cplx_masking),
    BindField("p_mask", &S::pMask, &C::p_masking),
    BindField("dct_algo", &S::dctAlgo, &C::dct_algo),
    BindField("idct_algo", &S::idctAlgo, &C::idct_algo),
    BindField("bug", &S::workaroundBugs, &C::workaround_bugs),
    BindField("ec", &S::errorConcealment, &C::error_concealment),
    BindField("strict", &S::strict, &C::strict_std_compliance),
    BindField("nssew", &S::nssew, &C::nsse_weight),
    BindField("subq", &S::subq, &C::me_subpel_quality),
    BindField("me_range", &S::meRange, &C::me_range),
    BindField("vprofile", &S::videoProfile, &C::profile),
    BindField("vlevel", &S::videoLevel, &C::level),
    BindField("trell", &S::trellis, &C::trellis),
    BindField("threads", &S::threads, &C::thread_count),
    BindField("debug", &S::debug, &C::debug),
    BindField("vtag", &S::videoTag, &C::codec_tag),
    BindFlag("4mv", &S::use4mv, AV_CODEC_FLAG_4MV),
    BindFlag("qpel", &S::qpel, AV_CODEC_FLAG_QPEL),
    BindFlag("lf", &S::useLoopFilter, AV_CODEC_FLAG_LOOP_FILTER),
    BindFlag("psnr", &S::psnr, AV_CODEC_FLAG_PSNR),
    BindFlag("ildct", &S::interlacedDct, AV_CODEC_FLAG_INTERLACED_DCT),
    BindFlag("ilme", &S::interlacedMe, AV_CODEC_FLAG_INTERLACED_ME),
    BindFlag("aic", &S::aic, AV_CODEC_FLAG_AC_PRED),
    BindFlag("cgop", &S::closedGop, AV_CODEC_FLAG_CLOSED_GOP),
    BindFlag("bitexact", &S::bitexact, AV_CODEC_FLAG_BITEXACT),
    BindFlag2("noout", &S::noOutput, AV_CODEC_FLAG2_NO_OUTPUT),
    BindPrivate("rc_init_cplx", &S::rcInitCplx, "rc_init_cplx"),
    BindPrivate("qsquish", &S::qsquish, "qsquish"),
    BindPrivate("lmin", &S::lmin, "lmin"),
    BindPrivate("lmax", &S::lmax, "lmax"),
    BindPrivate("lelim", &S::lumaElim, "luma_elim_threshold"),
    BindPrivate("celim", &S::chromaElim, "chroma_elim_threshold"),
    BindPrivate("qns", &S::qns, "quantizer_noise_shaping"),
    BindPrivate("nr", &S::noiseReduction, "noise_reduction"),
    BindPrivate("sc_threshold", &S::scThreshold, "sc_threshold"),
    BindPrivate("skip_threshold", &S::skipThreshold, "skip_threshold"),
    BindPrivate("skip_factor", &S::skipFactor, "skip_factor"),
    BindPrivate("skip_exp", &S::skipExp, "skip_exp"),
    BindPrivate("skip_cmp", &S::skipCmp, "skip_cmp"),
    BindPrivate("ps", &S::packetSize, "ps"),
    BindPrivate("error", &S::errorRate, "error_rate"),
    BindPrivate("scan_offset", &S::scanOffset, "scan_offset"),
    BindPrivate("alt", &S::alternateScan, "alternate_scan"),
    BindPrivate("preme", &S::preMe, "mepre"),
    BindPrivate("rc_buf_aggressivity", &S::rcBufferAggressivity, "rc_buf_aggressivity"),
    BindPrivateFlag("qprd", &S::qprd, "mpv_flags", "+qp_rd"),
    BindPrivateFlag("cbp", &S::cbp, "mpv_flags", "+cbp_rd"),
    BindPrivateFlag("mv0", &S::mv0, "mpv_flags", "+mv0"),
    BindPrivateFlag("naq", &S::naq, "mpv_flags", "+naq"),
    BindPrivateFlag("sgop", &S::strictGop, "mpv_flags", "+strict_gop"),
    BindGone("me_threshold", &S::meThreshold),
    BindGone("mb_threshold", &S::mbThreshold),
    BindGone("ibias", &S::ibias),
    BindGone("pbias", &S::pbias),
    BindGone("obmc", &S::useObmc),
    BindGone("part", &S::usePart),
    BindGone("aiv", &S::aiv),
    BindGone("umv", &S::umv),
    BindGone("ssm", &S::ssm),
    BindGone("coder", &S::coder),
    BindGone("context", &S::context),
    BindGone("pred", &S::predictionMethod),
    BindGone("sameq", &S::sameQuant),
    BindGone("er", &S::errorResilience),
    BindGone("muxab", &S::muxAudioBitRate),
    BindGone("muxvb", &S::muxVideoBitRate),
};
// clang-format on
const int kEncoderBindingCount = static_cast<int>(std::size(kEncoderBindings));

// Both possible setting types, int and float, fit a double exactly, so comparing two results with
// != is reliable when looking for changed settings.
double BindingValue(const TranscoderSettings& settings, const EncoderBinding& binding) {
  return std::visit([&](auto member) { return static_cast<double>(settings.*member); }, binding.setting);
}

// Field rows are assigned unconditionally, even for options nobody gave, so the defaults in
// TranscoderSettings replace those of libavcodec. Anything that must override a bound field has to
// be set after this call.
void ApplyEncoderBindings(const TranscoderSettings& settings, AVCodecContext* encoder) {
  for (const EncoderBinding& binding : kEncoderBindings) ApplyBinding(settings, binding, encoder);
}
