/*
 * Prints the command line's listings (help, version, licence, formats and codecs) and turns a disc
 * target such as "pal-vcd" into ordinary options. A listing handler writes its text and then
 * leaves through EndAfterListing, which throws, so it does not return to the option parser.
 * ApplyTargetPreset does return: it settles a TV norm from the name's prefix, the frame rate
 * already set or the open inputs, picks a preset row and replays it through SetOption. It reads
 * state left by earlier options, so what stands before it on the command line can change its
 * result.
 */
#include "M2V/help.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
}

#include "M2V/transcode_context.h"
#include "M2V/transcoder_log.h"
#include "platform/sys/fatal_error.h"

namespace {

constexpr const char* kProgramVersion = "0.1.0";

// Leaves by exception, so the stack unwinds through the option parser and the rest of the command
// line is not read.
[[noreturn]] void EndAfterListing() { throw FatalStageError("listing printed", 1); }

// The libraries pack a version into one integer, 8 bits each for minor and micro: 0x3C1F66 comes
// out as "60.31.102".
std::string VersionText(unsigned version) {
  return std::to_string(AV_VERSION_MAJOR(version)) + "." + std::to_string(AV_VERSION_MINOR(version)) + "." +
         std::to_string(AV_VERSION_MICRO(version));
}

void PrintVersionLine() {
  std::fprintf(stderr, "m2v version %s, libavcodec %s, Copyright (c) Vantor Plyvex\n", kProgramVersion,
               VersionText(avcodec_version()).c_str());
}

// An option row belongs to a group when its flags, cut down by mask, equal value exactly.
struct HelpGroup {
  const char* heading;
  unsigned mask;
  unsigned value;
};

// The masks keep a row of the option table from showing up twice. "b" has flags 0x11, and 0x11 &
// 0x74 is 0x10, so it is a video option; "qscale" has 0x15, which gives 0x14, the advanced video
// group. The grab group tests 0x40 alone, so "vd" (0x55) and "ad" (0x65) both land there and match
// no other row.
constexpr HelpGroup kHelpGroups[] = {
    {"Main options:\n", 0x34, 0},
    {"\nVideo options:\n", 0x74, 0x10},
    {"\nAdvanced Video options:\n", 0x74, 0x14},
    {"\nAudio options:\n", 0x74, 0x20},
    {"\nAdvanced Audio options:\n", 0x74, 0x24},
    {"\nAudio/Video grab options:\n", 0x40, 0x40},
    {"\nAdvanced options:\n", 0x74, 0x4},
};

// Merges two library lists into one row per name. The names must be equal to merge: a demuxer
// whose name is a comma-separated list stays apart from a muxer named by just one of those words.
void PrintFileFormats() {
  struct Names {
    bool demuxer = false, muxer = false;
    std::string longName;
  };
  // An ordered map, so the listing comes out sorted by name and not in the library's order.
  std::map<std::string, Names> formats;
  void* it = nullptr;
  while (const AVInputFormat* f = av_demuxer_iterate(&it)) {
    Names& n = formats[f->name];
    n.demuxer = true;
    if (f->long_name) n.longName = f->long_name;
  }
  // The iterator keeps its place in this pointer; the second walk has to start from null again.
  it = nullptr;
  while (const AVOutputFormat* f = av_muxer_iterate(&it)) {
    Names& n = formats[f->name];
    n.muxer = true;
    // The demuxer's description wins when both halves have one.
    if (f->long_name && n.longName.empty()) n.longName = f->long_name;
  }
  std::fprintf(stderr, "File formats:\n");
  for (const auto& [name, n] : formats)
    std::fprintf(stderr, " %s%s %-15s %s\n", n.demuxer ? "D" : " ", n.muxer ? "E" : " ", name.c_str(),
                 n.longName.c_str());
  std::fprintf(stderr, "\n");
}

// Works like PrintFileFormats, with decoders and encoders of the same name sharing a row.
void PrintCodecs() {
  struct Kinds {
    bool decoder = false, encoder = false;
    AVMediaType type = AVMEDIA_TYPE_UNKNOWN;
    int capabilities = 0;
  };
  std::map<std::string, Kinds> codecs;
  void* it = nullptr;
  while (const AVCodec* c = av_codec_iterate(&it)) {
    Kinds& k = codecs[c->name];
    (av_codec_is_decoder(c) ? k.decoder : k.encoder) = true;
    k.type = c->type;
    // Merged over both halves, so a capability letter means that at least one of them has it.
    k.capabilities |= c->capabilities;
  }
  std::fprintf(stderr, "Codecs:\n");
  for (const auto& [name, k] : codecs) {
    const char* type = k.type == AVMEDIA_TYPE_VIDEO ? "V" : k.type == AVMEDIA_TYPE_AUDIO ? "A" : "?";
    std::fprintf(stderr, " %s%s%s%s%s%s %s", k.decoder ? "D" : " ", k.encoder ? "E" : " ", type,
                 k.capabilities & 0x1 ? "S" : " ", k.capabilities & 0x2 ? "D" : " ",
                 k.capabilities & 0x8 ? "T" : " ", name.c_str());
    std::fprintf(stderr, "\n");
  }
}

// Film comes only from the "film-" prefix; NormFromRate does not return it.
enum class Norm { Unknown, Pal, Ntsc, Film };

// Compares the rate in whole thousandths, so equal rates written as different fractions match:
// 30000/1001 and 2997/100 both give 29970. A rate of 24000/1001 gives 23976 and counts as NTSC. An
// exact 30/1 gives 30000 and stays unknown.
Norm NormFromRate(AVRational rate) {
  if (rate.den == 0) return Norm::Unknown;
  // Widened before the multiplication, since a large numerator times 1000 would not fit an int.
  const long long code = static_cast<long long>(rate.num) * 1000 / rate.den;
  if (code == 29970 || code == 23976) return Norm::Ntsc;
  if (code == 25000) return Norm::Pal;
  return Norm::Unknown;
}

// The first video stream with a recognised rate decides, in the order the inputs were opened;
// streams with other rates are passed over.
Norm NormFromInputs(const TranscodeContext& context) {
  for (const auto& input : context.inputs)
    for (unsigned i = 0; i < input->format->nb_streams; ++i) {
      const AVStream* st = input->format->streams[i];
      if (st->codecpar->codec_type != AVMEDIA_TYPE_VIDEO) continue;
      const Norm norm = NormFromRate(av_guess_frame_rate(input->format.get(), const_cast<AVStream*>(st), nullptr));
      if (norm != Norm::Unknown) return norm;
    }
  return Norm::Unknown;
}

// A null codec leaves the codec setting alone, as the dv row does. Option names must match rows of
// kTranscoderOptions, because SetOption silently skips a name it cannot find.
struct TargetPreset {
  const char* name;
  const char* videoCodec;
  const char* audioCodec;
  const char* format;
  const char* palSize;
  const char* ntscSize;
  bool setsGop;
  // Further options, in the order they are applied; a null value for a switch.
  struct Setting {
    const char* option;
    const char* value;
  } settings[10];
};

// Values are texts in the units of the command line, so "b" 1150 is stored as 1150000 by that
// option's own scaling. Unused places in the settings array are zeroed, and their null option
// makes the final loop skip them.
const TargetPreset kTargetPresets[] = {
    {"vcd", "mpeg1video", "mp2", "vcd", "352x288", "352x240", true,
     {{"b", "1150"}, {"maxrate", "1150"}, {"minrate", "1150"}, {"bufsize", "40"}, {"ab", "224"},
      {"ar", "44100"}, {"packetsize", "2324"}, {"muxrate", "1411200"}, {"muxpreload", "0.44"}}},
    {"svcd", "mpeg2video", "mp2", "svcd", "480x576", "480x480", true,
     {{"b", "2040"}, {"maxrate", "2516"}, {"minrate", "0"}, {"bufsize", "224"}, {"ab", "224"},
      {"ar", "44100"}, {"packetsize", "2324"}, {"scan_offset", nullptr}}},
    {"dvd", "mpeg2video", "ac3", "dvd", "720x576", "720x480", true,
     {{"b", "6000"}, {"maxrate", "9000"}, {"minrate", "0"}, {"bufsize", "224"}, {"ab", "448"},
      {"ar", "48000"}, {"packetsize", "2048"}, {"muxrate", "10080000"}}},
    {"dv", nullptr, nullptr, "dv", "720x576", "720x480", false, {{"ar", "48000"}, {"ac", "2"}}},
};

}  // namespace

void PrintBanner() {
  PrintVersionLine();
  std::fprintf(stderr, "  configuration: %s\n", avcodec_configuration());
  // Both macros are fixed when this file is compiled, so the stamp does not move when only other
  // files are rebuilt.
  std::fprintf(stderr, "  built on %s %s", __DATE__, __TIME__);
  std::fprintf(stderr, ", gcc: %s\n", __VERSION__);
}

// Writes to stdout, while the banner and usage go to stderr. The table must end with a row whose
// name is empty, since that is the only stop for the loop.
void PrintOptionHelp(const TranscoderOption* table, const char* heading, unsigned mask, unsigned value) {
  bool first = true;
  for (const TranscoderOption* row = table; row->name[0]; ++row) {
    if ((row->flags & mask) != value) continue;
    // Held back until a row matches, so a group without options prints no heading.
    if (first) std::printf("%s", heading);
    first = false;
    std::string left = row->name;
    if (row->flags & OptionTakesValue) {
      left += ' ';
      left += row->valueName;
    }
    left.resize(std::min<size_t>(left.size(), 63));
    std::printf("-%-17s  %s\n", left.c_str(), row->help);
  }
}

void ShowHelp(TranscodeContext&, const char*) {
  PrintBanner();
  std::fprintf(stderr, "usage: m2v [[infile options] -i infile]... {[outfile options] outfile}...\n"
                       "DVD audio and video encoder\n");
  std::fprintf(stderr, "\n");
  for (const HelpGroup& group : kHelpGroups) PrintOptionHelp(kTranscoderOptions, group.heading, group.mask, group.value);
  // Flushed before the exception, so the option list is out before control leaves this function.
  std::fflush(stdout);
  EndAfterListing();
}

void ShowVersion(TranscodeContext&, const char*) {
  PrintVersionLine();
  std::fprintf(stderr, "libavcodec %s\nlibavformat %s\n", VersionText(avcodec_version()).c_str(),
               VersionText(avformat_version()).c_str());
  EndAfterListing();
}

void ShowLicence(TranscodeContext&, const char*) {
  PrintBanner();
  std::fprintf(stderr,
               "m2v is the transcoder of Vantor Plyvex. It is built on the FFmpeg libraries\n"
               "(libavformat, libavcodec, libavutil, libswscale, libswresample), which are\n"
               "free software licensed under the GNU Lesser General Public License; see\n"
               "their licence for the terms under which they may be used and passed on.\n");
  EndAfterListing();
}

void ListFormats(TranscodeContext&, const char*) {
  PrintFileFormats();
  // Today's libavformat keeps no separate list of image formats.
  std::fprintf(stderr, "Image formats (filename extensions, if any, follow):\n");
  std::fprintf(stderr, "\n");
  PrintCodecs();
  std::fprintf(stderr, "\n");
  std::fprintf(stderr, "Supported file protocols:\n");
  void* it = nullptr;
  while (const char* name = avio_enum_protocols(&it, 0)) std::fprintf(stderr, " %s:", name);
  std::fprintf(stderr, "\n");
  std::fprintf(stderr, "Frame size, frame rate abbreviations:\n ntsc pal qntsc qpal sntsc spal film ntsc-film "
                       "sqcif qcif cif 4cif\n");
  std::fprintf(stderr, "Motion estimation methods:\n");
  // This list is separate from the one OptMotionEstimation accepts, so a change to the methods has
  // to be made in both places.
  const char* const methods[] = {"zero", "full", "log", "phods", "epzs", "x1"};
  for (const char* m : methods) {
    std::fprintf(stderr, " %s", m);
    if (std::strcmp(m, "zero") == 0) std::fprintf(stderr, "(fastest)");
    if (std::strcmp(m, "full") == 0) std::fprintf(stderr, "(slowest)");
    if (std::strcmp(m, "epzs") == 0) std::fprintf(stderr, "(default)");
  }
  std::fprintf(stderr, "\n\n");
  std::fprintf(stderr,
               "Note: encoder and decoder names need not match, so a codec may show as an\n"
               "encoder only or a decoder only although the other half exists under another name.\n");
  EndAfterListing();
}

// Expands one target name into a run of SetOption calls, with the same checks and side effects as
// typed options. Later options on the command line can still override what it sets.
void ApplyTargetPreset(TranscodeContext& context, const char* value) {
  struct Prefix {
    const char* text;
    Norm norm;
  };
  const Prefix prefixes[] = {{"pal-", Norm::Pal}, {"ntsc-", Norm::Ntsc}, {"film-", Norm::Film}};
  Norm norm = Norm::Unknown;
  std::string name = value;
  // A prefix counts only at the very start and is cut off, so "pal-vcd" leaves "vcd" for the
  // preset lookup.
  for (const Prefix& p : prefixes)
    if (name.rfind(p.text, 0) == 0) {
      norm = p.norm;
      name.erase(0, std::strlen(p.text));
    }
  // Without a prefix a rate already set by the user goes before the rates of the inputs. The
  // message below appears only for a norm that was guessed.
  if (norm == Norm::Unknown) {
    norm = NormFromRate(context.settings.frameRate);
    if (norm == Norm::Unknown) norm = NormFromInputs(context);
    if (norm != Norm::Unknown && context.settings.verbose != 0)
      TranscoderPrint("Assuming %s for target.\n", norm == Norm::Pal ? "PAL" : "NTSC");
  }
  if (norm == Norm::Unknown) {
    TranscoderPrint("A>Could not determine norm (PAL/NTSC/NTSC-Film) for target.\n");
    TranscoderPrint("A>Please prefix target with \"pal-\", \"ntsc-\" or \"film-\",\n");
    TranscoderFatal("A>or set a framerate with \"-r xxx\".\n");
  }
  const TargetPreset* preset = nullptr;
  for (const TargetPreset& p : kTargetPresets)
    if (name == p.name) preset = &p;
  // The code below uses preset without another test, so it relies on TranscoderFatal not
  // returning.
  if (!preset) TranscoderFatal("A>Unknown target: %s\n", name.c_str());

  const bool pal = norm == Norm::Pal;
  // Film differs from NTSC in its rate only; it shares the NTSC picture size and the GOP length of
  // 18.
  const char* rate = pal ? "25" : norm == Norm::Ntsc ? "30000/1001" : "24000/1001";
  if (preset->videoCodec) SetOption(context, "vcodec", preset->videoCodec);
  if (preset->audioCodec) SetOption(context, "acodec", preset->audioCodec);
  SetOption(context, "f", preset->format);
  SetOption(context, "r", rate);
  // The size handler reads the current frame size and the fixaspect switch, so with that switch on
  // it may add pad bands around a smaller picture.
  SetOption(context, "s", pal ? preset->palSize : preset->ntscSize);
  if (preset->setsGop) SetOption(context, "g", pal ? "15" : "18");
  for (const TargetPreset::Setting& s : preset->settings)
    if (s.option) SetOption(context, s.option, s.value);
}
