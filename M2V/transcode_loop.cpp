/*
 * Moves packets from the inputs to the outputs until a limit, a stop request or the end of the
 * sources, then drains and closes everything. Each turn reads from the file whose output is
 * furthest behind, corrects timestamp jumps, and copies the packet or decodes it and routes its
 * frames to the outputs fed by that stream. The state lives in TranscodeRunState, which
 * SetUpTranscodeRun must have filled. Input clocks count microseconds of source time, and a file's
 * tsOffset carries them over to the outputs' clock. FinishTranscodeRun must follow the loop, since
 * it empties the codecs and writes the trailers.
 */
#include <algorithm>
#include <cmath>
#include <limits>

extern "C" {
#include <libavutil/time.h>
}

#include "M2V/deinterlace.h"
#include "M2V/progress.h"
#include "M2V/transcode_run.h"
#include "M2V/transcoder_log.h"
#include "platform/sys/message_pump.h"

namespace {

constexpr int64_t kTimestampJump = 10000000;  // 10 s in microseconds

// The frame's time in microseconds: the decoder's best estimate, else the end predicted from the
// previous frame, else 0.
int64_t FrameTimestamp(const InputStreamState& ist, const AVFrame* frame) {
  if (frame->best_effort_timestamp != AV_NOPTS_VALUE)
    return av_rescale_q(frame->best_effort_timestamp, ist.stream->time_base, AV_TIME_BASE_Q);
  return ist.nextPts != AV_NOPTS_VALUE ? ist.nextPts : 0;
}

// The frame's length in microseconds. Sound is counted from its samples, so 1024 at 48000 Hz last
// 21333. A picture uses its packet's duration, then the decoder's rate, then the stream's average,
// 25 per second giving 40000. With none of these the length is 0 and the predicted time stands
// still.
int64_t FrameDuration(const InputStreamState& ist, const AVFrame* frame) {
  if (ist.stream->codecpar->codec_type == AVMEDIA_TYPE_AUDIO)
    return frame->sample_rate > 0 ? static_cast<int64_t>(frame->nb_samples) * 1000000 / frame->sample_rate : 0;
  if (frame->pkt_duration > 0) return av_rescale_q(frame->pkt_duration, ist.stream->time_base, AV_TIME_BASE_Q);
  const AVRational rate = ist.decoder->framerate.num ? ist.decoder->framerate : ist.stream->avg_frame_rate;
  return rate.num ? av_rescale(1000000, rate.den, rate.num) : 0;
}

// Volume is a percentage, and results are clamped so that loud samples saturate instead of
// wrapping: a 16-bit 20000 at 200 becomes 40000 and is stored as 32767.
template <typename Sample>
void ScaleSamples(Sample* samples, int count, int volume) {
  for (int i = 0; i < count; ++i) {
    if constexpr (std::is_floating_point_v<Sample>) {
      samples[i] = std::clamp(samples[i] * volume / 100.0f, -1.0f, 1.0f);
    } else {
      samples[i] = static_cast<Sample>(std::clamp(samples[i] * volume / 100, -32768, 32767));
    }
  }
}

void ApplyVolume(AVFrame* frame, int volume) {
  // The decoder may still hold the same buffer, so the frame must be made writable before it is
  // changed in place. If that fails, the sound keeps its original volume.
  if (volume == 100 || av_frame_make_writable(frame) < 0) return;
  const auto format = static_cast<AVSampleFormat>(frame->format);
  const bool planar = av_sample_fmt_is_planar(format);
  // Planar sound has one plane per channel, packed sound a single interleaved one. For 1024 stereo
  // samples that means two runs of 1024 or one run of 2048.
  const int planes = planar ? frame->ch_layout.nb_channels : 1;
  const int count = frame->nb_samples * (planar ? 1 : frame->ch_layout.nb_channels);
  for (int p = 0; p < planes; ++p) {
    switch (av_get_packed_sample_fmt(format)) {
      case AV_SAMPLE_FMT_FLT:
        ScaleSamples(reinterpret_cast<float*>(frame->extended_data[p]), count, volume);
        break;
      case AV_SAMPLE_FMT_S16:
        ScaleSamples(reinterpret_cast<int16_t*>(frame->extended_data[p]), count, volume);
        break;
      // Samples that are neither float nor 16-bit pass through unscaled.
      default:
        break;
    }
  }
}

void EmulateRate(InputStreamState& ist) {
  if (!ist.rateEmulate) return;
  const AVRational rate = ist.stream->avg_frame_rate;
  if (rate.num) {
    // Frame n is due n frame lengths after the start noted at set-up: at 25 per second, frame 50
    // waits until 2 s have passed. A late frame is not delayed, and a stream without an average
    // rate is counted but never held back.
    const int64_t due = av_rescale(rate.den * ist.frameCounter, 1000000, rate.num);
    const int64_t now = av_gettime() - ist.rateEmulationStart;
    if (due > now) av_usleep(static_cast<unsigned>(due - now));
  }
  ++ist.frameCounter;
}

// Compares the frame with the format last seen, which set-up takes from the stream's parameters,
// so a stream that keeps its declared format prints nothing. On a change, each output fed by this
// stream has its resampler format marked unknown.
void NoteAudioFormat(TranscodeRunState& run, InputStreamState& ist, const AVFrame* frame) {
  const int channels = frame->ch_layout.nb_channels;
  if (frame->sample_rate == ist.sampleRate && channels == ist.channels) return;
  // The subtraction yields the stream's index, so ist must be an element of run.inputs and not a
  // copy.
  for (OutputStreamState& ost : run.outputs)
    if (ost.sourceIndex == static_cast<int>(&ist - run.inputs.data())) ost.resamplerFormatKnown = false;
  TranscoderPrint("\nChanged audio rate : sample_rate:%d  channels:%d\n", frame->sample_rate, channels);
  ist.sampleRate = frame->sample_rate;
  ist.channels = channels;
}

// "-deinterlace": the deinterlaced copy replaces the picture; when the filter
// cannot take it, the decoded picture is used.
AVFrame* PreprocessVideoFrame(TranscodeRunState& run, const InputStreamState& ist, AVFrame* frame) {
  if (!run.context->settings.deinterlace || ist.stream->codecpar->codec_type != AVMEDIA_TYPE_VIDEO) return frame;
  // One frame is allocated on first need and reused for later pictures.
  if (!run.deinterlaced) run.deinterlaced.reset(av_frame_alloc());
  return DeinterlacePicture(frame, run.deinterlaced.get()) ? run.deinterlaced.get() : frame;
}

// The stream's current time on the outputs' clock, in seconds. An output
// start time ("-ss" after "-i") counts only where it lies beyond the point the
// input already starts the outputs at.
double SyncInputTime(const TranscodeContext& c, const InputStreamState& ist) {
  const InputFile& file = *c.inputs[ist.fileIndex];
  const int64_t start = c.settings.startTime;
  // With "-ss" at 5 s and an input that starts the outputs at 3 s, the shift is 2 s. If tsOffset
  // is -3 s, a frame at source time 6 s then lands at 6 - 3 - 2 = 1 s. When timestamps are copied,
  // the whole start time is subtracted.
  const int64_t shift = c.settings.copyTs ? start : std::max<int64_t>(0, start - file.startPoint);
  return static_cast<double>(file.tsOffset + ist.pts - shift) / 1000000.0;
}

void RouteFrame(TranscodeRunState& run, int inputIndex, AVFrame* frame) {
  TranscodeContext& c = *run.context;
  InputStreamState& ist = run.inputs[inputIndex];
  const int64_t start = c.settings.startTime;
  // Frames before the start time are decoded but not routed, since later frames may depend on
  // them. A start of 0 drops nothing.
  if (start && ist.pts < start) return;
  for (OutputStreamState& ost : run.outputs) {
    if (ost.sourceIndex != inputIndex || !ost.encodingNeeded) continue;
    ost.syncInputTime = SyncInputTime(c, ist);
    // The caller has already set pts and nextPts for this frame, so their difference is its
    // duration.
    ost.syncInputEnd = ost.syncInputTime + static_cast<double>(ist.nextPts - ist.pts) / 1000000.0;
    if (ost.def->type == AVMEDIA_TYPE_AUDIO)
      WriteAudioOutput(run, ost, ist, frame);
    else
      WriteVideoOutput(run, ost, frame);
  }
}

// Sends the packet to the outputs that copy this stream. Each one gets its own reference in
// run.encoded, because the timestamps and stream index are rewritten per output while the original
// may still go to the decoder.
void CopyPacket(TranscodeRunState& run, int inputIndex, const AVPacket* packet) {
  TranscodeContext& c = *run.context;
  InputStreamState& ist = run.inputs[inputIndex];
  const int64_t offset = c.inputs[ist.fileIndex]->tsOffset;
  for (OutputStreamState& ost : run.outputs) {
    if (ost.sourceIndex != inputIndex || ost.encodingNeeded) continue;
    ost.syncInputTime = SyncInputTime(c, ist);
    AVPacket* out = run.encoded.get();
    av_packet_ref(out, packet);
    // The offset is in microseconds and must be brought to the input's time base before it is
    // added; the rescale to the output's time base comes after.
    const int64_t shift = av_rescale_q(offset, AV_TIME_BASE_Q, ist.stream->time_base);
    if (out->pts != AV_NOPTS_VALUE) out->pts += shift;
    if (out->dts != AV_NOPTS_VALUE) out->dts += shift;
    av_packet_rescale_ts(out, ist.stream->time_base, ost.def->stream->time_base);
    out->stream_index = ost.def->stream->index;
    (ost.def->type == AVMEDIA_TYPE_VIDEO ? c.stats.videoBytes : c.stats.audioBytes) += out->size;
    // OutputTime derives a copied video stream's position from this count. Copied sound is not
    // counted, and its position comes from syncInputTime instead.
    if (ost.def->type == AVMEDIA_TYPE_VIDEO) ++ost.syncOutputCount;
    ++ost.frameNumber;
    WriteOutputPacket(run, ost, out);
    av_packet_unref(out);
  }
}

// A copied stream has no decoder to tell the time: it moves on by one frame.
void AdvanceCopiedStream(InputStreamState& ist, const AVPacket* packet) {
  // The decoding time is used when present, else the end predicted for the previous packet; with
  // neither, the clock keeps its value.
  if (packet->dts != AV_NOPTS_VALUE) ist.pts = av_rescale_q(packet->dts, ist.stream->time_base, AV_TIME_BASE_Q);
  else if (ist.nextPts != AV_NOPTS_VALUE) ist.pts = ist.nextPts;
  const AVCodecParameters* par = ist.stream->codecpar;
  int64_t step = 0;
  if (par->codec_type == AVMEDIA_TYPE_VIDEO && ist.stream->avg_frame_rate.num)
    step = av_rescale(1000000, ist.stream->avg_frame_rate.den, ist.stream->avg_frame_rate.num);
  else if (par->codec_type == AVMEDIA_TYPE_AUDIO && par->sample_rate && par->frame_size)
    step = static_cast<int64_t>(par->frame_size) * 1000000 / par->sample_rate;
  // Sound of 1152 samples per frame at 48000 Hz moves on by 24000 microseconds. Without a known
  // rate or frame size the step is 0, and the clock moves only with the packets' own times.
  ist.nextPts = ist.pts + step;
}

// A file of -1 means that nothing is left to read.
struct ReadChoice {
  int file = -1;
  double outputTime = std::numeric_limits<double>::max();
};

// How far the stream has got, in seconds: pictures by count over rate, so 50 at 25 per second give
// 2.0, and encoded sound by samples over sample rate. A video stream without a rate stays at 0.
double OutputTime(const OutputStreamState& ost) {
  const AVCodecContext* enc = ost.def->encoder.get();
  if (ost.def->type == AVMEDIA_TYPE_VIDEO) {
    const AVRational rate = enc ? enc->framerate : ost.def->stream->avg_frame_rate;
    return rate.num ? static_cast<double>(ost.syncOutputCount) * rate.den / rate.num : 0.0;
  }
  return enc && enc->sample_rate ? static_cast<double>(ost.syncOutputCount) / enc->sample_rate : ost.syncInputTime;
}

// The end of the sound written or waiting in the FIFO, without the silence
// that completes the last encoder frame.
double SoundEnd(const OutputStreamState& ost) {
  const AVCodecContext* enc = ost.def->encoder.get();
  const int64_t samples = ost.syncOutputCount + av_audio_fifo_size(ost.fifo.get());
  return enc->sample_rate ? static_cast<double>(samples) / enc->sample_rate : 0;
}

// The file of the output stream that is furthest behind, in output time or,
// with input synchronisation, in input time; ties keep the earlier stream.
ReadChoice ChooseFile(const TranscodeRunState& run) {
  ReadChoice choice;
  double inputTime = std::numeric_limits<double>::max();
  for (const OutputStreamState& ost : run.outputs) {
    const InputStreamState& ist = run.inputs[ost.sourceIndex];
    // Outputs fed by a finished file no longer compete. Once all are finished the choice stays at
    // -1, which ends the loop.
    if (run.files[ist.fileIndex].endOfFile) continue;
    const double out = OutputTime(ost), in = static_cast<double>(ist.pts);
    if (out < choice.outputTime) {
      // The smallest output time is kept even when input time picks the file, because LoopTurn
      // compares it with the recording time.
      choice.outputTime = out;
      if (!run.context->inputSync) choice.file = ist.fileIndex;
    }
    if (run.context->inputSync && in < inputTime) {
      inputTime = in;
      choice.file = ist.fileIndex;
    }
  }
  return choice;
}

// The frame limit of the stream's media type ("-vframes", "-aframes", "-dframes").
int FrameLimit(const TranscoderSettings& s, AVMediaType type) {
  return type == AVMEDIA_TYPE_VIDEO ? s.maxVideoFrames : type == AVMEDIA_TYPE_AUDIO ? s.maxAudioFrames : s.maxDataFrames;
}

// One stream at its limit ends the whole run, not just that stream; a limit of 0 ends it before
// the first read.
bool FrameLimitReached(const TranscodeRunState& run) {
  const TranscoderSettings& s = run.context->settings;
  for (const OutputStreamState& ost : run.outputs)
    if (ost.frameNumber >= FrameLimit(s, ost.def->type)) return true;
  return false;
}

bool FileSizeLimitReached(const TranscodeRunState& run) {
  const TranscodeContext& c = *run.context;
  if (!c.settings.limitFileSize || c.outputs.empty()) return false;
  // The limit counts units of 1024 bytes and covers the first output file alone: 700 stops the
  // loop once more than 716800 bytes are written. It is tested between packets, so the file can
  // end somewhat above it.
  return c.outputs[0]->position > static_cast<int64_t>(c.settings.limitFileSize) * 1024;
}

// Keeps output time continuous when the source's clock jumps by more than 10 s either way. If 60 s
// was predicted and the packet says 5 s, delta is -55 s and tsOffset rises by 55 s, so the packet
// still lands at 60 s. Without a decoding time or a prediction there is nothing to compare.
void HandleTimestampJump(TranscodeRunState& run, InputStreamState& ist, const AVPacket* packet) {
  TranscodeContext& c = *run.context;
  if (packet->dts == AV_NOPTS_VALUE || ist.nextPts == AV_NOPTS_VALUE || c.settings.copyTs) return;
  const int64_t delta = av_rescale_q(packet->dts, ist.stream->time_base, AV_TIME_BASE_Q) - ist.nextPts;
  if (std::llabs(delta) <= kTimestampJump) return;
  InputFile& file = *c.inputs[ist.fileIndex];
  file.tsOffset -= delta;
  if (c.settings.verbose > 2)
    TranscoderPrint("timestamp discontinuity %lld, new offset= %lld\n", static_cast<long long>(delta),
                    static_cast<long long>(file.tsOffset));
  const InputFileState& fs = run.files[ist.fileIndex];
  // The file's streams share one offset, so every known prediction moves by the same delta.
  // Otherwise the next packet of a sister stream would look like a second jump and shift the
  // offset again.
  for (int i = fs.firstStream; i < fs.firstStream + fs.streamCount; ++i) {
    if (run.inputs[i].nextPts != AV_NOPTS_VALUE) run.inputs[i].nextPts += delta;
    run.inputs[i].isStart = true;
  }
}

ProgressSample CurrentProgress(const TranscodeRunState& run) {
  const TranscodeContext& c = *run.context;
  ProgressSample sample;
  for (const OutputStreamState& ost : run.outputs)
    if (ost.def->type == AVMEDIA_TYPE_VIDEO) {
      sample.hasVideo = true;
      sample.videoFrames = static_cast<int>(ost.frameNumber);
      break;
    }
  if (!c.outputs.empty()) sample.filePosition = c.outputs[0]->position;
  sample.videoBytes = c.stats.videoBytes;
  sample.audioBytes = c.stats.audioBytes;
  sample.headerBytes = c.stats.headerBytes;
  return sample;
}

// The last buffered bytes reach the file only here, so a full disk may show
// first at the close.
void CloseOutputFile(OutputFile& file) {
  AVFormatContext* oc = file.format.get();
  // Formats marked AVFMT_NOFILE manage their own output, so there is no handle to close here.
  if (oc->pb && !(oc->oformat->flags & AVFMT_NOFILE)) CheckWriteResult(file, avio_closep(&oc->pb));
}

// A stream that got no packet means a source that gave nothing, or an encoder
// that took nothing: an empty output is never a success, unless a frame limit
// of 0 asked for nothing.
void CheckEveryStreamWritten(const TranscodeRunState& run) {
  const TranscoderSettings& s = run.context->settings;
  // A limit of 0 for one type skips the check for all types, because such a limit can end the loop
  // before any stream gets a packet.
  for (const AVMediaType type : {AVMEDIA_TYPE_VIDEO, AVMEDIA_TYPE_AUDIO, AVMEDIA_TYPE_DATA})
    if (FrameLimit(s, type) == 0) return;
  for (const OutputStreamState& ost : run.outputs)
    if (ost.packetsWritten == 0)
      TranscoderFatal("A>Nothing was written to output stream #%d.%d of '%s'\n", ost.fileIndex, ost.streamIndex,
                      run.context->outputs[ost.fileIndex]->name.c_str());
}

// One turn: read a packet from the chosen file and route it. Returns false
// when the loop must end.
bool LoopTurn(TranscodeRunState& run) {
  TranscodeContext& c = *run.context;
  const TranscoderSettings& s = c.settings;
  // The choice comes first because its output time, that of the stream furthest behind among files
  // still being read, also decides whether the recording time is reached.
  const ReadChoice choice = ChooseFile(run);
  if (FrameLimitReached(run) || choice.file < 0) return false;
  if (s.recordingTime && choice.outputTime >= s.recordingTime / 1000000.0) return false;
  if (FileSizeLimitReached(run)) return false;

  AVPacket* packet = run.packet.get();
  AVFormatContext* ic = c.inputs[choice.file]->format.get();
  // A read error counts as the end of that file. The others are still read, unless "shortest" ends
  // the run with the first one to finish.
  if (av_read_frame(ic, packet) < 0) {
    run.files[choice.file].endOfFile = true;
    return !s.shortest && !TranscodeStopFlag;
  }
  if (s.dump) av_pkt_dump2(stdout, packet, s.hex, ic->streams[packet->stream_index]);
  const InputFileState& fs = run.files[choice.file];
  // A demuxer may add streams while reading. Those have no state in run.inputs, and their index
  // would point at the next file's streams, so their packets are dropped.
  if (packet->stream_index < fs.streamCount) {
    const int index = fs.firstStream + packet->stream_index;
    InputStreamState& ist = run.inputs[index];
    if (!ist.discard) {
      // The jump must be handled before decoding, since routing uses the corrected offset for this
      // very packet.
      HandleTimestampJump(run, ist, packet);
      if (DecodeAndRoutePacket(run, index, packet) < 0 && s.verbose >= 0)
        TranscoderPrint("A>Error while decoding stream #%d.%d\n", ist.fileIndex, ist.streamIndex);
    }
  }
  av_packet_unref(packet);
  // Even after a decoding error the window stays alive and a stop is seen.
  ReportProgress(CurrentProgress(run), s.verbose, false);
  PumpMessages();
  return !TranscodeStopFlag;
}

}  // namespace

int DecodeAndRoutePacket(TranscodeRunState& run, int inputIndex, const AVPacket* packet) {
  InputStreamState& ist = run.inputs[inputIndex];
  // libav takes a packet with no data as the signal to flush, so an empty one must not reach the
  // decoder. Flushing is asked for with a null packet.
  if (packet && packet->size <= 0) return 0;
  if (packet) CopyPacket(run, inputIndex, packet);
  if (!ist.decodingNeeded) {
    // The clock advances here only for streams without decoding; for the others the decoded frames
    // set it.
    if (packet) AdvanceCopiedStream(ist, packet);
    return 0;
  }
  const int sent = avcodec_send_packet(ist.decoder, packet);
  int status = sent < 0 && sent != AVERROR(EAGAIN) && sent != AVERROR_EOF ? -1 : 0;
  AVFrame* frame = run.decoded.get();
  // One packet can give no frame or several. Reading until the decoder wants more input, or
  // reports its end after a flush, leaves it ready to accept the next packet.
  for (;;) {
    const int rc = avcodec_receive_frame(ist.decoder, frame);
    if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) break;
    if (rc < 0) {
      status = -1;
      break;
    }
    // Both times must be set before routing, which reads them as the frame's start and end.
    ist.pts = FrameTimestamp(ist, frame);
    ist.nextPts = ist.pts + FrameDuration(ist, frame);
    if (ist.stream->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) {
      NoteAudioFormat(run, ist, frame);
      ApplyVolume(frame, run.context->settings.volume);
    }
    EmulateRate(ist);
    RouteFrame(run, inputIndex, PreprocessVideoFrame(run, ist, frame));
    av_frame_unref(frame);
  }
  return status;
}

void RunPacketLoop(TranscodeRunState& run) {
  // Set-up clears the flag at its start, so a stop requested during set-up is seen here before any
  // packet is read.
  if (TranscodeStopFlag) return;
  while (LoopTurn(run)) {
  }
}

// Ends the run in a fixed order: measure the sound, flush the decoders, empty the FIFOs, drain the
// encoders, write the trailers, report, close. Each step can still produce data for the next, so
// moving one forward would lose the tail of a stream.
void FinishTranscodeRun(TranscodeRunState& run) {
  TranscodeContext& c = *run.context;
  // The sound that the packets held; what a decoder hands out when flushed
  // is its delay, not the source's sound.
  double soundEnd = 0;
  for (const OutputStreamState& ost : run.outputs)
    if (ost.encodingNeeded && ost.def->type == AVMEDIA_TYPE_AUDIO) soundEnd = std::max(soundEnd, SoundEnd(ost));
  for (size_t i = 0; i < run.inputs.size(); ++i)
    if (run.inputs[i].decodingNeeded) DecodeAndRoutePacket(run, static_cast<int>(i), nullptr);
  for (OutputStreamState& ost : run.outputs)
    if (ost.encodingNeeded && ost.def->type == AVMEDIA_TYPE_AUDIO) FlushAudioFifo(run, ost);
  for (OutputStreamState& ost : run.outputs) {
    if (!ost.encodingNeeded) continue;
    if (ost.def->type == AVMEDIA_TYPE_AUDIO) {
      EncodeAndWrite(run, ost, nullptr);
    } else {
      FinishVideoOutput(run, ost, soundEnd);
      // The drain waits for the encoder thread's last write, so no packet can arrive once the
      // trailer is being written.
      SubmitPicture(run, ost, nullptr);
    }
  }
  for (auto& output : c.outputs) {
    AVFormatContext* oc = output->format.get();
    CheckWriteResult(*output, av_write_trailer(oc));
    // The position is taken again so that the last report includes the trailer.
    if (oc->pb) output->position = avio_tell(oc->pb);
  }
  ReportProgress(CurrentProgress(run), c.settings.verbose, true);
  for (auto& output : c.outputs) CloseOutputFile(*output);
  // Checked last, when the files are already complete and closed.
  CheckEveryStreamWritten(run);
}
