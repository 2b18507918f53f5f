/*
 * Takes frames through the encoder and the resulting packets into the output file. SubmitPicture
 * hands a picture to the stream's worker or, without one, straight to EncodeAndWrite, which drains
 * the encoder after each frame, counts the bytes, writes optional statistics and passes each
 * packet to WriteOutputPacket. A null frame marks the end and flushes what the encoder still
 * holds. A refused frame or a failed write ends in TranscoderFatal.
 */
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <limits>

extern "C" {
#include <libavutil/intreadwrite.h>
}

#include "M2V/transcode_run.h"
#include "M2V/transcoder_log.h"

namespace {

constexpr double kQp2Lambda = 118.0;

// The error is a mean squared difference scaled to 0..1, so 0.001 gives 30 dB; identical pictures
// have no finite value.
double ComputePsnr(double error) {
  return error == 0 ? std::numeric_limits<double>::infinity() : -10.0 * std::log10(error);
}

// "-vstats": one line per encoded video frame, in a file named by the time
// of its first use, open for the life of the process.
void WriteVideoStats(TranscodeRunState& run, OutputStreamState& ost, const AVPacket* packet) {
  static std::FILE* file = nullptr;
  if (!file) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char name[64];
    std::snprintf(name, sizeof name, "vstats_%02d%02d%02d.log", local.tm_hour, local.tm_min, local.tm_sec);
    file = std::fopen(name, "w");
    if (!file) {
      std::perror("fopen");
      return;
    }
  }
  const AVCodecContext* enc = ost.def->encoder.get();
  size_t size = 0;
  // The side data holds the quality as 32 little-endian bits, the picture type in byte 4 and the
  // error sums from byte 8, hence the size checks for 5 and 16 bytes.
  const uint8_t* stats = av_packet_get_side_data(packet, AV_PKT_DATA_QUALITY_STATS, &size);
  const int quality = stats && size >= 5 ? static_cast<int>(AV_RL32(stats)) : 0;
  const int pictureType = stats && size >= 5 ? stats[4] : static_cast<int>(AV_PICTURE_TYPE_NONE);
  std::fprintf(file, "frame= %5d q= %2.1f ", static_cast<int>(ost.frameNumber), quality / kQp2Lambda);
  if ((enc->flags & AV_CODEC_FLAG_PSNR) && stats && size >= 16)
    std::fprintf(file, "PSNR= %6.2f ",
                 ComputePsnr(static_cast<double>(AV_RL64(stats + 8)) / (enc->width * enc->height * 65025.0)));
  std::fprintf(file, "f_size= %6d ", packet->size);
  // The floor of 0.01 s keeps the average rate finite at the very start. At 25/1, a count of 50
  // gives 50 * 1 / 25 = 2 s.
  const double t = std::max(0.01, static_cast<double>(ost.syncOutputCount) * enc->framerate.den / enc->framerate.num);
  const double videoBits = run.context->stats.videoBytes * 8.0;
  std::fprintf(file, "s_size= %8.0fkB time= %0.3f br= %7.1fkbits/s avg_br= %7.1fkbits/s ",
               run.context->stats.videoBytes / 1024.0, t, packet->size * 8.0 * av_q2d(enc->framerate) / 1000.0,
               videoBits / t / 1000.0);
  std::fprintf(file, "type= %c\n", av_get_picture_type_char(static_cast<AVPictureType>(pictureType)));
}

}  // namespace

void CheckWriteResult(const OutputFile& file, int result) {
  if (result >= 0) return;
  char reason[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(result, reason, sizeof reason);
  TranscoderFatal("A>Error writing '%s': %s\n", file.name.c_str(), reason);
}

void WriteOutputPacket(TranscodeRunState& run, OutputStreamState& ost, AVPacket* packet) {
  OutputFile& file = *run.context->outputs[ost.fileIndex];
  // The muxer takes over the packet's reference and leaves the packet blank, so its size and data
  // must be read before this call.
  CheckWriteResult(file, av_interleaved_write_frame(ost.format, packet));
  ++ost.packetsWritten;
  if (ost.format->pb) file.position = avio_tell(ost.format->pb);
}

void SubmitPicture(TranscodeRunState& run, OutputStreamState& ost, const AVFrame* picture) {
  if (!ost.worker) {
    EncodeAndWrite(run, ost, picture);
  } else if (picture) {
    ost.worker->Submit(picture);
  } else {
    ost.worker->Finish();
  }
}

void EncodeAndWrite(TranscodeRunState& run, OutputStreamState& ost, const AVFrame* frame) {
  AVCodecContext* enc = ost.def->encoder.get();
  // A frame the encoder refuses would be missing from the output.
  const int sent = avcodec_send_frame(enc, frame);
  // AVERROR_EOF means the encoder is already being flushed, so a repeated flush is let through.
  if (sent < 0 && sent != AVERROR_EOF)
    TranscoderFatal("A>Error while encoding output stream #%d.%d\n", ost.fileIndex, ost.streamIndex);
  AVPacket* packet = ost.packet.get();
  TranscodeStatistics& stats = run.context->stats;
  const bool video = ost.def->type == AVMEDIA_TYPE_VIDEO;
  while (avcodec_receive_packet(enc, packet) >= 0) {
    (video ? stats.videoBytes : stats.audioBytes) += packet->size;
    if (video && run.context->settings.vstats) WriteVideoStats(run, ost, packet);
    if (ost.logFile && enc->stats_out) std::fputs(enc->stats_out, ost.logFile.get());
    // The encoder counts in its own time base, the muxer in the stream's: 1 in units of 1/25
    // becomes 3600 in units of 1/90000.
    av_packet_rescale_ts(packet, enc->time_base, ost.def->stream->time_base);
    packet->stream_index = ost.def->stream->index;
    WriteOutputPacket(run, ost, packet);
    av_packet_unref(packet);
  }
}
