/*
 * Opens a media file with libavformat and reduces it to a fixed-size record of plain numbers and
 * short texts. GetMediaInfo opens and probes the file, FillMediaInfo copies what the header
 * states, and TakeFileTail then replaces the duration and frame rate with values taken from the
 * end of the file, so that order matters. DescribeStream builds one line per stream by repeated
 * appends to a caller's buffer and can also describe an encoder's output.
 */
#include "M2V/media_info.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/pixdesc.h>
}

#include "platform/libav/handles.h"
#include "platform/media/libav_log.h"
#include "platform/media/stream_facts.h"

namespace {

// Appends within the buffer; the text stays terminated when it is cut.
void Append(char* buffer, size_t size, const char* format, ...) __attribute__((format(printf, 3, 4)));
// Finds the end by strlen on every call, so the buffer must already hold a terminated text;
// DescribeStream writes an empty one first.
void Append(char* buffer, size_t size, const char* format, ...) {
  const size_t used = std::strlen(buffer);
  // Only the terminator's place is left, as with 127 characters in a buffer of 128.
  if (used + 1 >= size) return;
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer + used, size - used, format, args);
  va_end(args);
}

// Treats null as empty text and cuts a text that is too long, so the field ends up terminated.
void CopyText(char* field, size_t size, const char* text) { std::snprintf(field, size, "%s", text ? text : ""); }

// Turns the library's "no value" mark into 0, which the record uses for unknown. 6410000 becomes
// 6.41.
float Seconds(int64_t microseconds) {
  return microseconds == AV_NOPTS_VALUE ? 0.0f : static_cast<float>(microseconds * 0.000001);
}

// Decoder and encoder of one codec can have different names, so the direction picks the lookup.
// Null means the library has neither name to offer and the caller falls back to the tag.
const char* CodecName(const AVCodecParameters* par, bool encode) {
  const AVCodec* codec = encode ? avcodec_find_encoder(par->codec_id) : avcodec_find_decoder(par->codec_id);
  if (codec) return codec->name;
  return nullptr;
}

// Returns either a constant or the caller's buffer, so the result is valid only as long as that
// buffer.
const char* ChannelText(int channels, char* buffer, size_t size) {
  switch (channels) {
    case 1: return "mono";
    case 2: return "stereo";
    case 6: return "5:1";
    default: std::snprintf(buffer, size, "%d channels", channels); return buffer;
  }
}

}  // namespace

void DescribeStream(char* buffer, size_t size, const AVCodecParameters* par, AVRational frameRate,
                    const AVCodecContext* context, bool encode) {
  if (size == 0) return;
  buffer[0] = '\0';
  char name[64];
  if (const char* known = CodecName(par, encode)) {
    CopyText(name, sizeof name, known);
  } else if (par->codec_id == AV_CODEC_ID_MPEG2TS) {
    CopyText(name, sizeof name, "mpeg2ts");
  } else if (par->codec_type == AVMEDIA_TYPE_VIDEO) {
    // The tag holds its first character in the lowest byte: 0x31637661 reads "avc1". A zero tag
    // gives an empty name.
    const uint32_t tag = par->codec_tag;
    std::snprintf(name, sizeof name, "%c%c%c%c", tag & 0xFF, (tag >> 8) & 0xFF, (tag >> 16) & 0xFF, (tag >> 24) & 0xFF);
  } else {
    std::snprintf(name, sizeof name, "0x%04x", par->codec_tag);
  }
  int64_t bitRate = par->bit_rate;
  switch (par->codec_type) {
    case AVMEDIA_TYPE_VIDEO: {
      Append(buffer, size, "Video: %s%s", name, context && context->mb_decision ? " (hq)" : "");
      if (par->codec_id == AV_CODEC_ID_RAWVIDEO)
        Append(buffer, size, ", %s", av_get_pix_fmt_name(static_cast<AVPixelFormat>(par->format)));
      if (par->width) {
        // A rate with a zero term is shown as 0.00 fps, which avoids a division by zero.
        Append(buffer, size, ", %dX%d, %0.2f fps", par->width, par->height,
               frameRate.num && frameRate.den ? av_q2d(frameRate) : 0.0);
      }
      if (encode && context) Append(buffer, size, ", q=%d-%d", context->qmin, context->qmax);
      break;
    }
    case AVMEDIA_TYPE_AUDIO: {
      char channels[32];
      Append(buffer, size, "Audio: %s", name);
      if (par->sample_rate)
        Append(buffer, size, ", %d Hz, %s", par->sample_rate,
               ChannelText(par->ch_layout.nb_channels, channels, sizeof channels));
      const int bits = av_get_bits_per_sample(par->codec_id);
      // For 8 and 16 bit samples the rate follows from the format and replaces the stated one:
      // 44100 Hz, 2 channels and 16 bits give 1411200, shown as 1411 kb/s. The cast keeps the
      // product in 64 bits.
      if (bits == 8 || bits == 16) bitRate = static_cast<int64_t>(par->sample_rate) * par->ch_layout.nb_channels * bits;
      break;
    }
    case AVMEDIA_TYPE_DATA:
      Append(buffer, size, "Data: %s", name);
      break;
    default:
      // Replaces the whole text and skips the pass and bit rate parts; subtitle streams end up
      // here too.
      std::snprintf(buffer, size, "Invalid Codec type %d", par->codec_type);
      return;
  }
  if (encode && context) {
    if (context->flags & AV_CODEC_FLAG_PASS1) Append(buffer, size, ", pass 1");
    if (context->flags & AV_CODEC_FLAG_PASS2) Append(buffer, size, ", pass 2");
  }
  if (bitRate) Append(buffer, size, ", %d kb/s", static_cast<int>(bitRate / 1000));
}

// Writes every field of the record, so nothing from an earlier file survives in it.
void FillMediaInfo(const AVFormatContext* input, MediaInfoRecord* record) {
  CopyText(record->fileName, sizeof record->fileName, input->url);
  CopyText(record->formatName, sizeof record->formatName, input->iformat->name);
  // A format without a byte stream has no pb, and avio_size is negative when the size is unknown;
  // both give size 0.
  const int64_t bytes = input->pb ? avio_size(input->pb) : 0;
  record->size = static_cast<float>(bytes > 0 ? bytes / 1024 : 0);
  record->duration = Seconds(input->duration);
  record->startTime = Seconds(input->start_time);
  record->bitRate = static_cast<int>(input->bit_rate / 1000);
  record->streamCount = static_cast<int>(input->nb_streams);
  record->width = record->height = 0;
  record->frameRate = 0;
  for (unsigned i = 0; i < input->nb_streams; ++i) {
    const AVStream* st = input->streams[i];
    // The loop does not stop at the first match, so the last video stream sets size and rate, the
    // same one LastVideoStream picks.
    if (st->codecpar->codec_type != AVMEDIA_TYPE_VIDEO) continue;
    record->width = st->codecpar->width;
    record->height = st->codecpar->height;
    record->frameRate = static_cast<float>(StatedFrameRate(st));
  }
  // Cleared first because streams beyond the tenth get no text and a file with fewer leaves places
  // empty; streamCount still gives the full number.
  for (int i = 0; i < kMediaInfoStreamTexts; ++i) record->streamTexts[i][0] = '\0';
  for (unsigned i = 0; i < input->nb_streams && i < kMediaInfoStreamTexts; ++i) {
    const AVStream* st = input->streams[i];
    const AVRational rate = av_guess_frame_rate(const_cast<AVFormatContext*>(input), const_cast<AVStream*>(st), nullptr);
    DescribeStream(record->streamTexts[i], sizeof record->streamTexts[i], st->codecpar, rate, nullptr, false);
  }
}

namespace {

// Gives -1 when there is no video, which TakeFileTail checks before it uses the index.
int LastVideoStream(const AVFormatContext* input) {
  int last = -1;
  for (unsigned i = 0; i < input->nb_streams; ++i)
    if (input->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) last = static_cast<int>(i);
  return last;
}

// A header may state less than the file holds (a real file states 4.41 s and
// runs to 6.41 s), its end time as its length (a clock that starts at 5 s),
// and a rate that is the container's time base: the file's tail tells the
// truth, and a run then keeps the whole title.
void TakeFileTail(AVFormatContext* input, MediaInfoRecord* record) {
  const int video = LastVideoStream(input);
  const FileTail tail = ScanFileTail(input, video);
  record->duration = Seconds(FileLength(input, tail));
  if (video >= 0) record->frameRate = static_cast<float>(RealFrameRate(input->streams[video], tail));
}

}  // namespace

// The record is written only after both the open and the probing have succeeded.
bool GetMediaInfo(const char* path, MediaInfoRecord* record) {
  RouteLibavLogToLogger();
  const char* name = std::strcmp(path, "-") == 0 ? "pipe:" : path;
  AVDictionary* options = nullptr;
  av_dict_set(&options, "protocol_whitelist", "file", 0);
  // Hints for formats that have such options, such as raw ones that state no rate themselves.
  // Entries the format does not use stay in the dictionary, so it is freed on success and failure
  // alike.
  av_dict_set(&options, "framerate", "25", 0);
  av_dict_set(&options, "sample_rate", "44100", 0);
  av_dict_set(&options, "channels", "1", 0);
  AVFormatContext* raw = nullptr;
  const int rc = avformat_open_input(&raw, name, nullptr, &options);
  av_dict_free(&options);
  if (rc < 0) return false;
  // From here the handle owns the context, so the early return below needs no cleanup. A failed
  // open leaves nothing to own.
  InputFormatPtr input(raw);
  if (avformat_find_stream_info(raw, nullptr) < 0) return false;
  FillMediaInfo(raw, record);
  TakeFileTail(raw, record);
  return true;
}
