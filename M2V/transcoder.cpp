/*
 * Turns a command line into a set of opened inputs and configured outputs, runs the transcode and
 * returns an exit status. Both sides meet in one shared settings object: opening an input writes
 * the stream's size, rate, format and channel count into it, and opening an output reads them back
 * to set up encoders, so the order of files and options matters. With several inputs, the values
 * of the last matching stream stand. After each file some settings are cleared so that they apply
 * to that file alone. Fatal conditions travel as exceptions to the entry point, where they become
 * the status.
 */
#include "M2V/transcoder.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>

extern "C" {
#include <libavdevice/avdevice.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
#include <libavutil/time.h>
}

#include "M2V/encoder_binding.h"
#include "M2V/grab_devices.h"
#include "M2V/input_source.h"
#include "M2V/option_table.h"
#include "M2V/transcoder_log.h"
#include "platform/media/asx_playlist.h"
#include "platform/sys/fatal_error.h"

namespace {

// Scales a quantiser to the lambda units FFmpeg expects in global_quality: a qscale of 5 gives
// 590.
constexpr int kQp2Lambda = 118;

// For failures whose message has already been printed. The exception unwinds to TranscodeMain,
// which takes its status without printing anything more.
[[noreturn]] void EndAfterMessage() { throw FatalStageError("transcode ended", 1); }

// An ".asx" playlist stands for the first local file it names, as in the
// file list and the preview.
std::string PlaylistTarget(const std::string& path) {
  if (!IsAsxPlaylist(path)) return path;
  const std::optional<std::filesystem::path> target = ResolveAsxPlaylist(path);
  if (!target) TranscoderFatal("A>%s: the playlist names no local media file\n", path.c_str());
  return target->string();
}

// A FIFO or a device would block the read or never end it, so only regular
// files are local sources; a pipe comes in as "pipe:". A name that does not
// exist is left to the demuxer's message.
std::optional<FileIdentity> RegularFileIdentity(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  if (!S_ISREG(st.st_mode)) TranscoderFatal("A>%s: not a regular file\n", path.c_str());
  // Device and inode name the file itself, so two paths or hard links to it compare equal.
  // OpenOutputTarget relies on this to recognise an input under another name.
  return FileIdentity{st.st_dev, st.st_ino};
}

// Describes the wanted input to demuxers that cannot know it themselves, such as raw or capture
// formats. A demuxer takes the entries it knows and leaves the rest in the dictionary, so extra
// entries do no harm. The caller owns the result and must free it.
AVDictionary* InputParameters(const TranscoderSettings& s) {
  AVDictionary* options = nullptr;
  av_dict_set_int(&options, "sample_rate", s.audioSampleRate, 0);
  av_dict_set_int(&options, "channels", s.audioChannels, 0);
  av_dict_set(&options, "framerate", (std::to_string(s.frameRate.num) + "/" + std::to_string(s.frameRate.den)).c_str(), 0);
  // The picture size is asked for with its padding included, and only when both sums are positive,
  // since a partial size would be rejected as a malformed value.
  const int w = s.frameWidth + s.padLeft + s.padRight, h = s.frameHeight + s.padTop + s.padBottom;
  if (w > 0 && h > 0) av_dict_set(&options, "video_size", (std::to_string(w) + "x" + std::to_string(h)).c_str(), 0);
  if (s.pixelFormat > 0) av_dict_set(&options, "pixel_format", av_get_pix_fmt_name(static_cast<AVPixelFormat>(s.pixelFormat)), 0);
  return options;
}

void TakeAudioStream(TranscodeContext& c, AVStream* st) {
  c.settings.audioChannels = st->codecpar->ch_layout.nb_channels;
  c.settings.audioSampleRate = st->codecpar->sample_rate;
  // The parameters are recorded even for a disabled stream; discarding only tells the demuxer to
  // drop its packets.
  if (c.settings.audioDisable) st->discard = AVDISCARD_ALL;
}

// Copies the stream's picture properties into the settings, where the outputs find them, and
// passes the decoding options the other way, from the settings to the decoder. It must therefore
// run before the decoder is opened.
void TakeVideoStream(TranscodeContext& c, AVFormatContext* ic, AVStream* st, AVCodecContext* decoder) {
  TranscoderSettings& s = c.settings;
  const AVCodecParameters* par = st->codecpar;
  s.frameWidth = par->width;
  s.frameHeight = par->height;
  // Display aspect is pixel aspect times width over height: 720x576 with 16:15 pixels gives 1.333.
  // Zero means the stream declares none, and SetupVideoEncoder then leaves the encoder's pixel
  // aspect alone.
  s.aspect = par->sample_aspect_ratio.num && par->height
                 ? static_cast<float>(av_q2d(par->sample_aspect_ratio) * par->width / par->height)
                 : 0.0f;
  s.pixelFormat = par->format;
  const AVRational sar = av_guess_sample_aspect_ratio(ic, st, nullptr);
  // Unlike the aspect above, this one falls back to square pixels, so 640x480 with no declared
  // ratio gives 1.333 rather than 0. It is zero only when the height or width is.
  s.sourceAspect = par->height ? (sar.num > 0 ? av_q2d(sar) : 1.0) * par->width / par->height : 0;
  decoder->workaround_bugs = s.workaroundBugs;
  decoder->error_concealment = s.errorConcealment;
  decoder->idct_algo = s.idctAlgo;
  decoder->debug = s.debug;
  decoder->lowres = s.lowres;
  if (s.bitexact) decoder->flags |= AV_CODEC_FLAG_BITEXACT;
  // A capture device runs at the rate it was opened with: its timestamps are
  // the wall clock's, so a guess from them would follow a busy machine.
  const AVRational real = IsCaptureFormat(ic->iformat) ? st->avg_frame_rate : av_guess_frame_rate(ic, st, nullptr);
  const AVRational declared = st->avg_frame_rate;
  if (declared.num && real.num && av_cmp_q(declared, real) != 0 && s.verbose >= 0)
    TranscoderPrint("\nSeems that stream %d comes from film source: %2.2f (%d/%d) -> %2.2f (%d/%d)\n", st->index,
                    av_q2d(declared), declared.num, declared.den, av_q2d(real), real.num, real.den);
  // With no known rate the previous setting stays, so the encoder never receives a zero rate from
  // here.
  if (real.num) s.frameRate = real;
  if (s.videoDisable) st->discard = AVDISCARD_ALL;
}

// The codec "-vcodec" or "-acodec" forces on an input; none when not forced.
AVCodecID ForcedDecoder(const std::string& name, AVMediaType type) {
  if (name.empty()) return AV_CODEC_ID_NONE;
  void* it = nullptr;
  // The iteration covers encoders as well as decoders, so either kind of name yields the codec id.
  // An unknown name ends up the same as no name: the demuxer chooses.
  while (const AVCodec* c = av_codec_iterate(&it))
    if (c->type == type && name == c->name) return c->id;
  return AV_CODEC_ID_NONE;
}

// Prepares a decoder context without opening it. A codec with no decoder is not an error here,
// because a null codec still gives a generic context that can hold the stream's parameters; this
// lets such a stream be copied.
CodecContextPtr MakeDecoder(const AVStream* st, int threads) {
  const AVCodec* codec = avcodec_find_decoder(st->codecpar->codec_id);
  CodecContextPtr decoder(avcodec_alloc_context3(codec));
  if (!decoder || avcodec_parameters_to_context(decoder.get(), st->codecpar) < 0)
    TranscoderFatal("A>Could not set up a decoder for stream #%d\n", st->index);
  // Packets carry times in the stream's time base, and the decoder needs that base to interpret
  // them.
  decoder->pkt_timebase = st->time_base;
  decoder->thread_count = threads;
  return decoder;
}

// The encoder's rate nearest to the requested one; the first of equal
// distances wins.
AVRational NearestSupportedRate(const AVCodec* codec, AVRational rate) {
  if (!codec || !codec->supported_framerates) return rate;
  AVRational best = codec->supported_framerates[0];
  // The table ends at an entry with a zero numerator. The strict comparison keeps the earlier
  // entry on a tie: for 55/2 against 24, 25 and 30 the distances are 3.5, 2.5 and 2.5, so 25
  // stays.
  for (const AVRational* r = codec->supported_framerates; r->num; ++r) {
    const AVRational d = av_sub_q(rate, *r), bestD = av_sub_q(rate, best);
    if (av_cmp_q({std::abs(d.num), d.den}, {std::abs(bestD.num), bestD.den}) < 0) best = *r;
  }
  return best;
}

// Keeps the source's format when the encoder lists it, else takes the first listed one. With no
// codec or no list there is nothing to check against, and the format passes through unchanged.
AVPixelFormat SupportedPixelFormat(const AVCodec* codec, AVPixelFormat format) {
  if (!codec || !codec->pix_fmts) return format;
  for (const AVPixelFormat* f = codec->pix_fmts; *f != AV_PIX_FMT_NONE; ++f)
    if (*f == format) return format;
  return codec->pix_fmts[0];
}

// Tells whether codec headers belong in the container's own header instead of in the key frames.
// The listed muxers count even if their flag is not set; any other is judged by the flag.
bool WantsGlobalHeader(const AVOutputFormat* format) {
  static const char* const names[] = {"mp4", "mov", "3gp", "asf", "psp", "kddi", "docomo", "3g2"};
  for (const char* n : names)
    if (std::strcmp(format->name, n) == 0) return true;
  return (format->flags & AVFMT_GLOBALHEADER) != 0;
}

const AVCodec* ForcedOrGuessedEncoder(const std::string& forced, const AVOutputFormat* format, const char* name,
                                      AVMediaType type) {
  if (!forced.empty()) {
    const AVCodec* byName = avcodec_find_encoder_by_name(forced.c_str());
    if (byName) return byName;
    // A name that is no encoder may still name a codec through its decoder: "h264" is a decoder's
    // name, and its id leads to whichever H.264 encoder FFmpeg finds first.
    void* it = nullptr;
    while (const AVCodec* c = av_codec_iterate(&it))
      if (c->type == type && forced == c->name) return avcodec_find_encoder(c->id);
    // Callers accept null: they take the codec id from the container's guess and build the context
    // without a codec.
    return nullptr;
  }
  return avcodec_find_encoder(av_guess_codec(format, nullptr, name, nullptr, type));
}

// Reads "start,end,q" entries separated by slashes. A positive q is a fixed quantiser and a
// negative one a quality percentage: "0,100,5/101,200,-50" gives qscale 5 with factor 1.0 for
// frames 0 to 100, then qscale 0 with factor 0.5 for frames 101 to 200. A trailing slash is
// harmless, as the loop stops at the empty rest.
void ParseRcOverride(const std::string& text, AVCodecContext* encoder) {
  if (text.empty()) return;
  std::vector<RcOverride> overrides;
  const char* p = text.c_str();
  while (p && *p) {
    int start = 0, end = 0, q = 0;
    if (std::sscanf(p, "%d,%d,%d", &start, &end, &q) != 3) TranscoderFatal("A>error parsing rc_override\n");
    RcOverride o{};
    o.start_frame = start;
    o.end_frame = end;
    o.qscale = q > 0 ? q : 0;
    o.quality_factor = q > 0 ? 1.0f : -q / 100.0f;
    overrides.push_back(o);
    p = std::strchr(p, '/');
    if (p) ++p;
  }
  // The array comes from FFmpeg's allocator because the codec context takes ownership and releases
  // it with av_free; memory from new or the vector would not do.
  encoder->rc_override = static_cast<RcOverride*>(av_malloc_array(overrides.size(), sizeof(RcOverride)));
  std::copy(overrides.begin(), overrides.end(), encoder->rc_override);
  encoder->rc_override_count = static_cast<int>(overrides.size());
}

// Each encoder gets its own copy: the context frees it.
uint16_t* MatrixCopy(const std::vector<uint16_t>& matrix) {
  // Null leaves the encoder on its default matrix. A matrix that is present must have 64 entries,
  // one for each coefficient of an 8x8 block.
  if (matrix.empty()) return nullptr;
  auto* copy = static_cast<uint16_t*>(av_malloc(64 * sizeof(uint16_t)));
  std::copy(matrix.begin(), matrix.end(), copy);
  return copy;
}

// Motion estimation: today's encoder has zero, epzs and xone.
const char* MotionEstimationName(int method) {
  switch (method) {
    case 1: return "zero";
    case 6: return "xone";
    default: return "epzs";
  }
}

void SetupVideoEncoder(TranscodeContext& c, AVFormatContext* oc, OutputStreamDef& os, const char* name) {
  const TranscoderSettings& s = c.settings;
  const AVCodec* codec = ForcedOrGuessedEncoder(s.videoCodec, oc->oformat, name, AVMEDIA_TYPE_VIDEO);
  os.encoder.reset(avcodec_alloc_context3(codec));
  AVCodecContext* enc = os.encoder.get();
  enc->codec_type = AVMEDIA_TYPE_VIDEO;
  enc->codec_id = codec ? codec->id : av_guess_codec(oc->oformat, nullptr, name, nullptr, AVMEDIA_TYPE_VIDEO);
  // The bound settings go in first, so where a field is assigned again below, the value computed
  // there is the one that stays.
  ApplyEncoderBindings(s, enc);
  enc->framerate = NearestSupportedRate(codec, s.frameRate);
  // One tick per frame: 25/1 becomes a time base of 1/25.
  enc->time_base = av_inv_q(enc->framerate);
  // The encoded picture includes the padding, so the pixel aspect below is computed from the
  // padded size. Crop amounts are not subtracted here.
  enc->width = s.frameWidth + s.padLeft + s.padRight;
  enc->height = s.frameHeight + s.padTop + s.padBottom;
  // Turns the display aspect back into a pixel aspect: 1.333 at 720x576 is 1.333 * 576 / 720 =
  // 1.067, which av_d2q gives as 16/15. The limit of 255 bounds both numerator and denominator.
  if (s.aspect > 0 && enc->width > 0)
    enc->sample_aspect_ratio = av_d2q(static_cast<double>(s.aspect) * enc->height / enc->width, 255);
  enc->pix_fmt = SupportedPixelFormat(codec, static_cast<AVPixelFormat>(s.pixelFormat));
  enc->gop_size = s.intraOnly ? 0 : s.gopSize;
  if (s.qscale > 0) {
    enc->flags |= AV_CODEC_FLAG_QSCALE;
    enc->global_quality = static_cast<int>(kQp2Lambda * s.qscale);
  }
  enc->intra_matrix = MatrixCopy(s.intraMatrix);
  enc->inter_matrix = MatrixCopy(s.interMatrix);
  ParseRcOverride(s.rcOverride, enc);
  // Rate control starts with the buffer three quarters full: a size of 1000 starts at 750.
  enc->rc_initial_buffer_occupancy = s.bufferSize * 3 / 4;
  // The setting is in bits, the codec field counts from 8 bits: 8 becomes 0 and 10 becomes 2.
  enc->intra_dc_precision = s.dcPrecision - 8;
  // Searching the children reaches the encoder's private options. An encoder without such an
  // option only makes the call return an error, which is ignored, so the same calls serve every
  // codec.
  av_opt_set(enc, "rc_eq", ProcessSettings().rcEq.c_str(), AV_OPT_SEARCH_CHILDREN);
  av_opt_set(enc, "motion_est", MotionEstimationName(s.motionEstimation), AV_OPT_SEARCH_CHILDREN);
  if (s.bFrames > 0) av_opt_set_int(enc, "b_strategy", 0, AV_OPT_SEARCH_CHILDREN);
  if (s.pass == 1) enc->flags |= AV_CODEC_FLAG_PASS1;
  if (s.pass == 2) enc->flags |= AV_CODEC_FLAG_PASS2;
  if (WantsGlobalHeader(oc->oformat)) enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  // This is a request to the muxer, which may pick another time base when it writes the header.
  os.stream->time_base = enc->time_base;
  os.stream->avg_frame_rate = enc->framerate;
  os.stream->sample_aspect_ratio = enc->sample_aspect_ratio;
}

// AC-3 and DTS carry up to 5.1; every other codec gets at most stereo.
int OutputChannels(const AVCodec* codec, int channels) {
  const bool surround = codec && (codec->id == AV_CODEC_ID_AC3 || codec->id == AV_CODEC_ID_DTS);
  if (!surround) return channels > 2 ? 2 : channels;
  return channels > 6 ? 6 : channels;
}

void SetupAudioEncoder(TranscodeContext& c, AVFormatContext* oc, OutputStreamDef& os, const char* name) {
  const TranscoderSettings& s = c.settings;
  const AVCodec* codec = ForcedOrGuessedEncoder(s.audioCodec, oc->oformat, name, AVMEDIA_TYPE_AUDIO);
  os.encoder.reset(avcodec_alloc_context3(codec));
  AVCodecContext* enc = os.encoder.get();
  enc->codec_type = AVMEDIA_TYPE_AUDIO;
  enc->codec_id = codec ? codec->id : av_guess_codec(oc->oformat, nullptr, name, nullptr, AVMEDIA_TYPE_AUDIO);
  enc->bit_rate = s.audioBitRate;
  enc->strict_std_compliance = s.strict;
  enc->thread_count = s.threads;
  enc->codec_tag = s.audioTag;
  av_channel_layout_default(&enc->ch_layout, OutputChannels(codec, s.audioChannels));
  enc->sample_rate = s.audioSampleRate;
  // The encoder's first listed sample format is used, whatever the source has.
  enc->sample_fmt = codec && codec->sample_fmts ? codec->sample_fmts[0] : AV_SAMPLE_FMT_S16;
  // One tick per sample, so times count samples. The fallback to 1 keeps the denominator from
  // being zero.
  enc->time_base = AVRational{1, s.audioSampleRate > 0 ? s.audioSampleRate : 1};
  if (WantsGlobalHeader(oc->oformat)) enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  os.stream->time_base = enc->time_base;
}

// A stream copy takes its parameters from its source when the run starts.
void SetupStreamCopy(OutputStreamDef& os, AVMediaType type, int channels) {
  os.stream->codecpar->codec_type = type;
  if (type == AVMEDIA_TYPE_AUDIO) av_channel_layout_default(&os.stream->codecpar->ch_layout, channels);
}

// The stream belongs to the format context and is only borrowed by the definition. Callers finish
// with the returned reference before adding another stream, so growth of the container cannot
// leave it dangling.
OutputStreamDef& NewOutputStream(AVFormatContext* oc, OutputFile& file, AVMediaType type) {
  AVStream* st = avformat_new_stream(oc, nullptr);
  if (!st) TranscoderFatal("A>Could not alloc stream\n");
  file.streams.push_back(OutputStreamDef{});
  OutputStreamDef& os = file.streams.back();
  os.stream = st;
  os.type = type;
  return os;
}

// A snapshot of crop and padding for one output, so options given later for another output do not
// alter it.
PicturePlan CurrentPicturePlan(const TranscoderSettings& s) {
  PicturePlan plan;
  plan.cropTop = s.cropTop;
  plan.cropBottom = s.cropBottom;
  plan.cropLeft = s.cropLeft;
  plan.cropRight = s.cropRight;
  plan.padTop = s.padTop;
  plan.padBottom = s.padBottom;
  plan.padLeft = s.padLeft;
  plan.padRight = s.padRight;
  std::copy(std::begin(s.padColor), std::end(s.padColor), plan.padColor);
  return plan;
}

void InputStreamKinds(const TranscodeContext& c, bool* hasVideo, bool* hasAudio) {
  *hasVideo = *hasAudio = false;
  for (const auto& input : c.inputs)
    for (unsigned i = 0; i < input->format->nb_streams; ++i) {
      const AVMediaType type = input->format->streams[i]->codecpar->codec_type;
      *hasVideo |= type == AVMEDIA_TYPE_VIDEO;
      *hasAudio |= type == AVMEDIA_TYPE_AUDIO;
    }
}

void SetMetadata(const TranscoderSettings& s, AVFormatContext* oc) {
  const std::pair<const char*, const std::string*> texts[] = {
      {"title", &s.title}, {"author", &s.author}, {"copyright", &s.copyright}, {"comment", &s.comment}};
  for (const auto& [key, text] : texts)
    if (!text->empty()) av_dict_set(&oc->metadata, key, text->substr(0, 511).c_str(), 0);
  if (s.timestamp) av_dict_set_int(&oc->metadata, "creation_time", s.timestamp, 0);
}

void OpenOutputTarget(TranscodeContext& c, AVFormatContext* oc, const char* name) {
  const TranscoderSettings& s = c.settings;
  // Opening truncates: an output that is one of the inputs would destroy it.
  struct stat st {};
  // If stat fails, the name does not exist yet and cannot be an input. This must come before
  // avio_open2, which empties an existing file.
  if (::stat(name, &st) == 0)
    for (const auto& input : c.inputs)
      if (input->identity == FileIdentity{st.st_dev, st.st_ino})
        TranscoderFatal("A>Output file '%s' is an input file\n", name);
  const std::string text = name;
  if (!s.overwrite && (text.find(':') == std::string::npos || text.rfind("file:", 0) == 0) &&
      avio_check(name, 0) >= 0) {
    if (c.stdinUsed) TranscoderFatal("A>File '%s' already exists. Exiting.\n", name);
    TranscoderPrint("File '%s' already exists. Overwrite ? [y/N] ", name);
    std::fflush(stderr);
  }
  AVDictionary* options = nullptr;
  // Restricts output to files and pipes; a network URL fails to open.
  av_dict_set(&options, "protocol_whitelist", "file,pipe", 0);
  const int rc = avio_open2(&oc->pb, name, AVIO_FLAG_WRITE, nullptr, &options);
  av_dict_free(&options);
  if (rc < 0) TranscoderFatal("A>Could not open '%s'\n", name);
}

void SetMuxerSettings(const TranscoderSettings& s, AVFormatContext* oc) {
  if (s.muxPacketSize) oc->packet_size = static_cast<unsigned>(s.muxPacketSize);
  // Seconds become the microseconds FFmpeg uses: 0.5 gives 500000. The preload below is converted
  // the same way.
  oc->max_delay = static_cast<int>(s.muxMaxDelay * 1000000);
  if (s.muxRate) av_opt_set_int(oc, "muxrate", s.muxRate, AV_OPT_SEARCH_CHILDREN);
  av_opt_set_int(oc, "preload", static_cast<int64_t>(s.muxPreload * 1000000), AV_OPT_SEARCH_CHILDREN);
}

// The feed format of ffserver: FFmpeg removed both in version 4, so no
// library here can write it.
bool IsServerFeed(const std::string& forcedFormat, const std::string& path) {
  // A forced format outranks the extension, so "out.ffm" forced to "mpeg" is not a feed.
  if (!forcedFormat.empty()) return forcedFormat == "ffm";
  return std::filesystem::path(path).extension() == ".ffm";
}

// The start of the file's first video stream, else of the file.
int64_t FirstPictureTime(const AVFormatContext* ic, int64_t fileStart) {
  for (unsigned i = 0; i < ic->nb_streams; ++i) {
    const AVStream* st = ic->streams[i];
    if (st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && st->start_time != AV_NOPTS_VALUE)
      return std::max(fileStart, av_rescale_q(st->start_time, st->time_base, AV_TIME_BASE_Q));
  }
  return fileStart;
}

// Runs once an output is complete, so format, codec, copy and disable choices do not leak into the
// next one.
void ResetPerFileChoices(TranscoderSettings& s) {
  s.forcedFormat.clear();
  s.imageFormat.clear();
  s.pgmyuv = false;
  s.audioDisable = s.videoDisable = 0;
  s.audioCodec.clear();
  s.videoCodec.clear();
  s.audioStreamCopy = s.videoStreamCopy = 0;
}

}  // namespace

// On success ownership passes to opened. On failure avformat_open_input has already freed the
// context, so raw must not be freed again, and opened is left as it was.
int OpenInputContext(const TranscoderSettings& s, const std::string& name, const AVInputFormat* format,
                     AVDictionary** options, InputFormatPtr* opened) {
  AVFormatContext* raw = avformat_alloc_context();
  if (!raw) return AVERROR(ENOMEM);
  raw->video_codec_id = s.pgmyuv ? AV_CODEC_ID_PGMYUV : ForcedDecoder(s.videoCodec, AVMEDIA_TYPE_VIDEO);
  raw->audio_codec_id = ForcedDecoder(s.audioCodec, AVMEDIA_TYPE_AUDIO);
  const int rc = avformat_open_input(&raw, name.c_str(), format, options);
  if (rc >= 0) opened->reset(raw);
  return rc;
}

// Takes over an already opened source, builds its decoders, copies its properties into the
// settings and works out the shift applied to its timestamps. The seek start is in microseconds,
// with zero meaning no seek.
void AddInputFile(TranscodeContext& c, InputFormatPtr format, const std::string& name, const FileIdentity& identity,
                  int64_t seekStart) {
  TranscoderSettings& s = c.settings;
  auto input = std::make_unique<InputFile>();
  input->format = std::move(format);
  input->identity = identity;
  AVFormatContext* ic = input->format.get();
  for (unsigned i = 0; i < ic->nb_streams; ++i) {
    AVStream* st = ic->streams[i];
    const AVMediaType type = st->codecpar->codec_type;
    if (type != AVMEDIA_TYPE_AUDIO && type != AVMEDIA_TYPE_VIDEO) {
      // Data, subtitle and attachment streams are left alone.
      input->decoders.emplace_back();
      continue;
    }
    input->decoders.push_back(MakeDecoder(st, s.threads));
    if (type == AVMEDIA_TYPE_AUDIO)
      TakeAudioStream(c, st);
    else
      TakeVideoStream(c, ic, st, input->decoders.back().get());
  }

  // The seek point, or the source's first picture, starts the outputs: the
  // output pictures then fall on the source's own, and the sound keeps its
  // distance from the first picture (a later start is padded, an earlier one
  // cut).
  const int64_t fileStart = ic->start_time != AV_NOPTS_VALUE ? ic->start_time : 0;
  const int64_t pictureStart = FirstPictureTime(ic, fileStart);
  input->startPoint = seekStart != 0 ? std::max(seekStart, pictureStart) : pictureStart;
  // With no extra offset, a file starting at 5.0 s whose first picture is at 5.2 s is shifted by
  // -5.2 s: the picture lands at 0 and the first sound at -0.2 s. When timestamps are copied, only
  // the user's offset applies.
  input->tsOffset = s.inputTsOffset - (s.copyTs ? 0 : input->startPoint);
  // The list size before the push is this input's own index.
  if (s.verbose >= 0) av_dump_format(ic, static_cast<int>(c.inputs.size()), name.c_str(), 0);
  input->rateEmulate = s.rateEmulate != 0;
  c.inputs.push_back(std::move(input));
}

void OpenInputFile(TranscodeContext& c, const char* name) {
  TranscoderSettings& s = c.settings;
  const AVInputFormat* forced = s.forcedFormat.empty() ? nullptr : av_find_input_format(s.forcedFormat.c_str());
  const InputSource source = ClassifyInputName(name, forced);
  if (source.kind == InputSourceKind::StandardInput) c.stdinUsed = true;
  std::string path = source.name;
  std::optional<FileIdentity> identity;
  if (source.kind == InputSourceKind::LocalFile) {
    // The playlist is resolved before the identity is taken, so the identity is that of the media
    // file that is really read.
    path = PlaylistTarget(path);
    identity = RegularFileIdentity(path);
  }

  AVDictionary* options = InputParameters(s);
  if (source.kind == InputSourceKind::Device) SetDeviceParameters(s, &options);
  if (!source.protocols.empty()) av_dict_set(&options, "protocol_whitelist", source.protocols.c_str(), 0);
  InputFormatPtr opened;
  const int rc = OpenInputContext(s, path, forced, &options, &opened);
  // Freed before the result is checked, because EndAfterMessage throws and nothing else owns the
  // dictionary.
  av_dict_free(&options);
  if (rc < 0) {
    PrintOpenError(path.c_str(), rc);
    EndAfterMessage();
  }
  AVFormatContext* ic = opened.get();
  if (avformat_find_stream_info(ic, nullptr) < 0) {
    if (s.verbose >= 0) TranscoderPrint("A>%s: could not find codec parameters\n", path.c_str());
    EndAfterMessage();
  }

  // "-ss" is a time of the source's own clock, as its media description
  // gives it, so a source whose clock starts at 5 s is kept whole by "-ss 5".
  const int64_t seekStart = s.startTime;
  if (seekStart != 0) {
    // Seeking backward lands on a point at or before the request so that decoding can start there.
    // The start point stays at the request: asking for 10 s and landing on 8 s puts the lead-in at
    // -2 s to 0. A failed seek is reported and the input is still used.
    if (av_seek_frame(ic, -1, seekStart, AVSEEK_FLAG_BACKWARD) < 0)
      TranscoderPrint("A>%s: could not seek to position %0.3f\n", path.c_str(), seekStart / 1000000.0);
    // Cleared so that the next input is not seeked too; the local copy still reaches AddInputFile.
    s.startTime = 0;
  }
  AddInputFile(c, std::move(opened), path, identity.value_or(FileIdentity{}), seekStart);
  s.pgmyuv = false;
  s.forcedFormat.clear();
  s.imageFormat.clear();
  s.grabDevice.clear();
  s.videoChannel = 0;
  s.rateEmulate = 0;
}

void OpenOutputFile(TranscodeContext& c, const char* name) {
  TranscoderSettings& s = c.settings;
  const std::string path = std::strcmp(name, "-") == 0 ? "pipe:" : name;
  if (IsServerFeed(s.forcedFormat, path))
    TranscoderFatal("A>%s: the ffm server format cannot be written: FFmpeg removed its muxer in version 4\n",
                    path.c_str());
  AVFormatContext* raw = nullptr;
  avformat_alloc_output_context2(&raw, nullptr, s.forcedFormat.empty() ? nullptr : s.forcedFormat.c_str(),
                                 path.c_str());
  if (!raw) TranscoderFatal("A>Unable for find a suitable output format for '%s'\n", path.c_str());
  auto file = std::make_unique<OutputFile>();
  // Ownership is taken at once, so an exception from any later step releases the context.
  file->format.reset(raw);
  AVFormatContext* oc = raw;

  // A stream is made when the container has a default codec for its kind or a copy is asked for,
  // and some input supplies that kind. With no inputs yet, as when capture devices are opened
  // after parsing, the container alone decides. The disable options override both.
  bool useVideo = oc->oformat->video_codec != AV_CODEC_ID_NONE || s.videoStreamCopy;
  bool useAudio = oc->oformat->audio_codec != AV_CODEC_ID_NONE || s.audioStreamCopy;
  if (!c.inputs.empty()) {
    bool hasVideo = false, hasAudio = false;
    InputStreamKinds(c, &hasVideo, &hasAudio);
    useVideo &= hasVideo;
    useAudio &= hasAudio;
  }
  if (s.audioDisable) useAudio = false;
  if (s.videoDisable) useVideo = false;

  if (useVideo) {
    // Comes before the plan and the encoder size are taken from the settings, so that any change
    // it makes reaches both.
    SettleKeepAspectBands(s);
    OutputStreamDef& os = NewOutputStream(oc, *file, AVMEDIA_TYPE_VIDEO);
    os.plan = CurrentPicturePlan(s);
    if (s.videoStreamCopy)
      SetupStreamCopy(os, AVMEDIA_TYPE_VIDEO, 0);
    else
      SetupVideoEncoder(c, oc, os, path.c_str());
  }
  if (useAudio) {
    OutputStreamDef& os = NewOutputStream(oc, *file, AVMEDIA_TYPE_AUDIO);
    if (s.audioStreamCopy)
      SetupStreamCopy(os, AVMEDIA_TYPE_AUDIO, s.audioChannels);
    else
      SetupAudioEncoder(c, oc, os, path.c_str());
  }
  if (file->streams.empty()) TranscoderFatal("A>No audio or video streams available\n");
  SetMetadata(s, oc);
  file->name = path;

  // A format that writes one file per picture needs a number pattern such as "img%03d.jpg", or the
  // pictures would share one name.
  if ((oc->oformat->flags & AVFMT_NEEDNUMBER) && !av_filename_number_test(path.c_str())) {
    PrintOpenError(path.c_str(), kMissingNumberPattern);
    EndAfterMessage();
  }
  // Opened only after the streams and the name have been accepted, so a refused output does not
  // empty an existing file. Formats flagged AVFMT_NOFILE do their own opening.
  if (!(oc->oformat->flags & AVFMT_NOFILE)) OpenOutputTarget(c, oc, path.c_str());
  SetMuxerSettings(s, oc);
  c.outputs.push_back(std::move(file));
  ResetPerFileChoices(s);
}

// Returns a status instead of exiting, so it can be called from inside a larger program. The
// context is declared outside the try block and so stays alive through the handlers.
int TranscodeMain(int argc, char** argv) {
  InstallTranscoderLog();
  avdevice_register_all();
  TranscodeContext context;
  ResetTranscoderDefaults(context.settings);
  // Without buffering, progress and messages appear as they are written, even when the streams are
  // pipes.
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  std::setvbuf(stderr, nullptr, _IONBF, 0);
  int status = 0;
  try {
    ParseCommandLine(context, argc, argv, kTranscoderOptions);
    if (context.outputs.empty()) TranscoderFatal("A>Must supply at least one output file\n");
    // Only a command line without inputs falls back to capture devices. They are opened after
    // parsing, when the options that describe them are all known.
    if (context.inputs.empty()) {
      context.inputSync = true;
      OpenGrabDevices(context);
    }
    const int64_t start = av_gettime();
    status = RunTranscode(context);
    // The figure is elapsed wall-clock time, converted from microseconds to seconds, and covers
    // only the run, not the opening of files.
    TranscoderPrint("bench: utime=%0.3fs\n", (av_gettime() - start) / 1000000.0);
  } catch (const FatalStageError& error) {
    status = error.status();
  } catch (const std::exception& error) {
    // Out of memory or a file-system error ends this transcode, not the
    // program that called it.
    TranscoderPrint("A>Transcode failed: %s\n", error.what());
    status = 1;
  }
  return status;
}
