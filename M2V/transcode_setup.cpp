/*
 * Prepares a run over opened inputs and created outputs, and drives it from start to end. Streams
 * of all files are laid out in flat lists, each output stream is given a source, and copies,
 * picture plans, two-pass logs and codecs are set up before the headers are written. Sources must
 * be assigned first, because the later steps look up the input through sourceIndex. A step that
 * fails prints its message and set-up returns false, so no packet is read; a picture that cannot
 * be allocated is fatal instead.
 */
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

extern "C" {
#include <libavutil/time.h>
}

#include "M2V/progress.h"
#include "M2V/transcode_run.h"
#include "M2V/transcoder.h"
#include "M2V/transcoder_log.h"

namespace {

void MakeInputStates(TranscodeRunState& run) {
  TranscodeContext& c = *run.context;
  for (size_t f = 0; f < c.inputs.size(); ++f) {
    InputFile& file = *c.inputs[f];
    // The list's size before this file's streams are added is the index of its first one: files
    // with 2 and 1 streams start at 0 and 2.
    run.files.push_back({false, static_cast<int>(run.inputs.size()), static_cast<int>(file.format->nb_streams)});
    for (unsigned i = 0; i < file.format->nb_streams; ++i) {
      // A new state starts with discard set and stays so until an output takes the stream as its
      // source.
      InputStreamState ist;
      ist.fileIndex = static_cast<int>(f);
      ist.streamIndex = static_cast<int>(i);
      ist.stream = file.format->streams[i];
      ist.decoder = file.decoders[i].get();
      ist.rateEmulate = file.rateEmulate;
      // The clock for reading at the native rate starts here, during set-up.
      if (ist.rateEmulate) ist.rateEmulationStart = av_gettime();
      run.inputs.push_back(ist);
    }
  }
}

void MakeOutputStates(TranscodeRunState& run) {
  TranscodeContext& c = *run.context;
  for (size_t f = 0; f < c.outputs.size(); ++f)
    for (size_t i = 0; i < c.outputs[f]->streams.size(); ++i) {
      OutputStreamState ost;
      ost.fileIndex = static_cast<int>(f);
      ost.streamIndex = static_cast<int>(i);
      // This points into the output file's own stream list, which must therefore not grow during
      // the run.
      ost.def = &c.outputs[f]->streams[i];
      ost.format = c.outputs[f]->format.get();
      ost.encodingNeeded = ost.def->encoder != nullptr;
      ost.packet.reset(av_packet_alloc());
      run.outputs.push_back(std::move(ost));
    }
}

// Turns a file and stream number into an index in run.inputs, or -1 when either is out of range.
// With files of 2 and 1 streams, file 1 stream 0 is index 2.
int InputIndexOf(const TranscodeRunState& run, int file, int stream) {
  if (file < 0 || file >= static_cast<int>(run.files.size())) return -1;
  if (stream < 0 || stream >= run.files[file].streamCount) return -1;
  return run.files[file].firstStream + stream;
}

// The map at position i belongs to output stream i, counted across all output files, so the counts
// must agree. Each map must name an existing input stream of the output's type; one input may
// serve several outputs.
bool AssignSourcesFromMaps(TranscodeRunState& run) {
  const auto& maps = run.context->settings.streamMaps;
  if (maps.size() != run.outputs.size()) {
    TranscoderPrint("A>Number of stream maps must match number of output streams\n");
    return false;
  }
  for (size_t i = 0; i < maps.size(); ++i) {
    const int source = InputIndexOf(run, maps[i].fileIndex, maps[i].streamIndex);
    if (source < 0) {
      TranscoderPrint("A>Could not find input stream #%d.%d\n", maps[i].fileIndex, maps[i].streamIndex);
      return false;
    }
    OutputStreamState& ost = run.outputs[i];
    if (run.inputs[source].stream->codecpar->codec_type != ost.def->type) {
      TranscoderPrint("A>Codec type mismatch for mapping #%d.%d -> #%d.%d\n", maps[i].fileIndex, maps[i].streamIndex,
                      ost.fileIndex, ost.streamIndex);
      return false;
    }
    ost.sourceIndex = source;
    run.inputs[source].discard = false;
  }
  return true;
}

// Gives each output the first input of its type not yet taken or, when all are taken, the last
// one. Three sound outputs over two sound inputs thus get the first, the second and the second
// again.
bool AssignSourcesByType(TranscodeRunState& run) {
  for (OutputStreamState& ost : run.outputs) {
    int firstFree = -1, last = -1;
    for (size_t i = 0; i < run.inputs.size(); ++i) {
      if (run.inputs[i].stream->codecpar->codec_type != ost.def->type) continue;
      last = static_cast<int>(i);
      if (firstFree < 0 && run.inputs[i].discard) firstFree = static_cast<int>(i);
    }
    const int source = firstFree >= 0 ? firstFree : last;
    if (source < 0) {
      TranscoderPrint("A>Could not find input stream matching output stream #%d.%d\n", ost.fileIndex, ost.streamIndex);
      return false;
    }
    ost.sourceIndex = source;
    run.inputs[source].discard = false;
  }
  return true;
}

void SetUpStreamCopy(OutputStreamState& ost, const InputStreamState& ist) {
  AVStream* out = ost.def->stream;
  // Copying the parameters overwrites the whole structure, so a tag already chosen for the output
  // is saved here and put back afterwards.
  const uint32_t tag = out->codecpar->codec_tag;
  avcodec_parameters_copy(out->codecpar, ist.stream->codecpar);
  if (tag) out->codecpar->codec_tag = tag;
  out->time_base = ist.stream->time_base;
  // OutputTime needs this rate to place a copied video stream, which has no encoder to ask.
  out->avg_frame_rate = ist.stream->avg_frame_rate;
}

// Picks the least work that gives the encoder its picture. Equal size and pixel format without
// bands is Unchanged. A 720x576 source cropped by 8 rows at top and bottom for a 720x560 encoder
// in the same format is CropOnly. Padding, scaling or another pixel format means Rebuilt.
void SetUpPicturePlan(OutputStreamState& ost, const InputStreamState& ist) {
  const AVCodecContext* enc = ost.def->encoder.get();
  const PicturePlan& p = ost.def->plan;
  const int wi = ist.stream->codecpar->width, hi = ist.stream->codecpar->height;
  const bool samePixels = enc->pix_fmt == ist.stream->codecpar->format;
  const bool noBands = !(p.cropTop | p.cropBottom | p.cropLeft | p.cropRight | p.padTop | p.padBottom | p.padLeft |
                         p.padRight);
  if (enc->width == wi && enc->height == hi && noBands && samePixels)
    ost.pictureMode = PictureMode::Unchanged;
  else if (enc->width == wi - p.cropLeft - p.cropRight && enc->height == hi - p.cropTop - p.cropBottom &&
           !(p.padTop | p.padBottom | p.padLeft | p.padRight) && samePixels)
    ost.pictureMode = PictureMode::CropOnly;
  else
    ost.pictureMode = PictureMode::Rebuilt;
  // Only a rebuilt picture needs a buffer of its own.
  if (ost.pictureMode != PictureMode::Rebuilt) return;
  ost.picture.reset(av_frame_alloc());
  if (!NewOutputPicture(ost)) TranscoderFatal("A>Could not allocate a picture\n");
}

// Opens the statistics file of a two-pass encode, for writing in pass 1 and for reading whole in
// pass 2; other encodes return at once. The name is made of the prefix and the output stream's
// overall index, such as "m2v2pass-0.log", so both passes must list their streams in the same
// order.
bool OpenTwoPassLog(TranscodeRunState& run, OutputStreamState& ost, int overallIndex) {
  const TranscoderSettings& s = run.context->settings;
  AVCodecContext* enc = ost.def->encoder.get();
  if (!(enc->flags & (AV_CODEC_FLAG_PASS1 | AV_CODEC_FLAG_PASS2))) return true;
  const std::string prefix = s.passLogFile.empty() ? "m2v2pass" : s.passLogFile;
  const std::string name = prefix + "-" + std::to_string(overallIndex) + ".log";
  if (enc->flags & AV_CODEC_FLAG_PASS1) {
    ost.logFile.reset(std::fopen(name.c_str(), "w"));
    if (!ost.logFile) {
      TranscoderPrint("%s: %s\n", name.c_str(), std::strerror(errno));
      return false;
    }
    return true;
  }
  std::ifstream in(name, std::ios::binary);
  if (!in) {
    TranscoderPrint("%s: %s\n", name.c_str(), std::strerror(errno));
    return false;
  }
  std::ostringstream text;
  text << in.rdbuf();
  ost.statsIn = text.str();
  // The encoder gets a pointer to the text and not a copy, so the string must stay unchanged while
  // encoding. It has to be set before OpenEncoders runs.
  enc->stats_in = ost.statsIn.data();
  return true;
}

bool OpenEncoders(TranscodeRunState& run) {
  for (OutputStreamState& ost : run.outputs) {
    if (!ost.encodingNeeded) continue;
    AVCodecContext* enc = ost.def->encoder.get();
    const AVCodec* codec = avcodec_find_encoder(enc->codec_id);
    if (!codec) {
      TranscoderPrint("A>Unsupported codec for output stream #%d.%d\n", ost.fileIndex, ost.streamIndex);
      return false;
    }
    if (avcodec_open2(enc, codec, nullptr) < 0) {
      TranscoderPrint("A>Error while opening codec for output stream #%d.%d - maybe incorrect parameters such as "
                      "bit_rate, rate, width or height\n",
                      ost.fileIndex, ost.streamIndex);
      return false;
    }
    // Opening the encoder can fill in parameters and extradata, so they are copied to the stream
    // only now, ahead of the header that needs them.
    avcodec_parameters_from_context(ost.def->stream->codecpar, enc);
    run.context->stats.headerBytes += enc->extradata_size;
  }
  return true;
}

bool OpenDecoders(TranscodeRunState& run) {
  for (InputStreamState& ist : run.inputs) {
    if (!ist.decodingNeeded) continue;
    // A stream with no decoder context is reported the same way as one whose codec is not found.
    const AVCodec* codec = ist.decoder ? avcodec_find_decoder(ist.decoder->codec_id) : nullptr;
    if (!codec) {
      TranscoderPrint("A>Unsupported codec (id=%d) for input stream #%d.%d\n", ist.stream->codecpar->codec_id,
                      ist.fileIndex, ist.streamIndex);
      return false;
    }
    if (avcodec_open2(ist.decoder, codec, nullptr) < 0) {
      TranscoderPrint("A>Error while opening codec for input stream #%d.%d\n", ist.fileIndex, ist.streamIndex);
      return false;
    }
  }
  return true;
}

// Needs the opened encoder, which knows its frame size only then. The FIFO starts with room for
// two frames, 2048 samples per channel for a frame size of 1024, or 4096 samples when the encoder
// sets no size.
bool SetUpAudioFifo(OutputStreamState& ost) {
  const AVCodecContext* enc = ost.def->encoder.get();
  ost.fifo.reset(av_audio_fifo_alloc(enc->sample_fmt, enc->ch_layout.nb_channels,
                                     enc->frame_size > 0 ? enc->frame_size * 2 : 4096));
  ost.audioFrame.reset(av_frame_alloc());
  return ost.fifo && ost.audioFrame;
}

bool ApplyMetaDataMaps(TranscodeRunState& run) {
  TranscodeContext& c = *run.context;
  for (const MetaDataMap& map : c.settings.metaDataMaps) {
    if (map.outputIndex < 0 || map.outputIndex >= static_cast<int>(c.outputs.size())) {
      TranscoderPrint("A>Invalid output file index %d map_meta_data(%d,%d)\n", map.outputIndex, map.outputIndex,
                      map.inputIndex);
      return false;
    }
    if (map.inputIndex < 0 || map.inputIndex >= static_cast<int>(c.inputs.size())) {
      TranscoderPrint("A>Invalid input file index %d map_meta_data(%d,%d)\n", map.inputIndex, map.outputIndex,
                      map.inputIndex);
      return false;
    }
    // With flags of 0 an input's entry replaces an output entry of the same key. This has to
    // happen before the headers are written.
    av_dict_copy(&c.outputs[map.outputIndex]->format->metadata, c.inputs[map.inputIndex]->format->metadata, 0);
  }
  return true;
}

void PrintStreamMapping(const TranscodeRunState& run) {
  TranscodeContext& c = *run.context;
  for (size_t f = 0; f < c.outputs.size(); ++f)
    av_dump_format(c.outputs[f]->format.get(), static_cast<int>(f), c.outputs[f]->name.c_str(), 1);
  // A negative verbosity drops the mapping list but not the description of the outputs above.
  if (c.settings.verbose < 0) return;
  TranscoderPrint("Stream mapping:\n");
  for (const OutputStreamState& ost : run.outputs) {
    const InputStreamState& ist = run.inputs[ost.sourceIndex];
    TranscoderPrint("  Stream #%d.%d -> #%d.%d\n", ist.fileIndex, ist.streamIndex, ost.fileIndex, ost.streamIndex);
  }
}

void StartInputClocks(TranscodeRunState& run) {
  for (InputStreamState& ist : run.inputs) {
    const InputFile& file = *run.context->inputs[ist.fileIndex];
    ist.pts = 0;
    // The first prediction is the stream's own start time in microseconds, or 0 when it has none.
    ist.nextPts = ist.stream->start_time != AV_NOPTS_VALUE
                      ? av_rescale_q(ist.stream->start_time, ist.stream->time_base, AV_TIME_BASE_Q)
                      : 0;
    // With an offset on the file no prediction is made, so HandleTimestampJump has nothing to
    // compare the first packet with and leaves the offset as it is.
    if (file.tsOffset) ist.nextPts = AV_NOPTS_VALUE;
    ist.isStart = true;
  }
}

// The encoder of each video output gets a thread of its own. The file-size
// limit and "-vstats" read the encoder's progress from the loop, which a
// thread running ahead would change, so they keep the single thread. So does
// a video stream that shares its file: the loop writes the file's other
// packets, and a muxer takes packets from one thread only.
void StartVideoEncodeWorkers(TranscodeRunState& run) {
  const TranscoderSettings& s = run.context->settings;
  if (!VideoEncodeWorker::Available() || s.limitFileSize || s.vstats) return;
  for (OutputStreamState& ost : run.outputs)
    if (ost.encodingNeeded && ost.def->type == AVMEDIA_TYPE_VIDEO &&
        run.context->outputs[ost.fileIndex]->streams.size() == 1)
      ost.worker = std::make_unique<VideoEncodeWorker>(
          [&run, &ost](const AVFrame* picture) { EncodeAndWrite(run, ost, picture); });
}

}  // namespace

bool SetUpTranscodeRun(TranscodeRunState& run) {
  // Cleared before any other work, so that a stop requested during the rest of set-up still
  // counts.
  TranscodeStopFlag = 0;
  MakeInputStates(run);
  MakeOutputStates(run);
  const bool mapped = run.context->settings.streamMaps.empty() ? AssignSourcesByType(run) : AssignSourcesFromMaps(run);
  if (!mapped) return false;

  for (size_t i = 0; i < run.outputs.size(); ++i) {
    OutputStreamState& ost = run.outputs[i];
    InputStreamState& ist = run.inputs[ost.sourceIndex];
    if (!ost.encodingNeeded) {
      SetUpStreamCopy(ost, ist);
      continue;
    }
    // Set for each encoded output, so an input that is only copied never has its decoder opened.
    ist.decodingNeeded = true;
    if (ost.def->type == AVMEDIA_TYPE_AUDIO) {
      // This is the starting point for NoteAudioFormat, which reports a change once a decoded
      // frame differs from it.
      ist.sampleRate = ist.stream->codecpar->sample_rate;
      ist.channels = ist.stream->codecpar->ch_layout.nb_channels;
    } else {
      SetUpPicturePlan(ost, ist);
    }
    if (!OpenTwoPassLog(run, ost, static_cast<int>(i))) return false;
  }
  PrintStreamMapping(run);
  if (!OpenEncoders(run) || !OpenDecoders(run)) return false;
  for (OutputStreamState& ost : run.outputs)
    if (ost.encodingNeeded && ost.def->type == AVMEDIA_TYPE_AUDIO && !SetUpAudioFifo(ost)) {
      TranscoderPrint("A>Could not allocate the audio FIFO\n");
      return false;
    }
  StartInputClocks(run);
  if (!ApplyMetaDataMaps(run)) return false;
  // The headers come after the encoders and metadata, because they record both.
  for (size_t f = 0; f < run.context->outputs.size(); ++f) {
    OutputFile& file = *run.context->outputs[f];
    if (avformat_write_header(file.format.get(), nullptr) < 0) {
      TranscoderPrint("A>Could not write header for output file #%d (incorrect codec parameters ?)\n",
                      static_cast<int>(f));
      return false;
    }
    // The header's bytes count towards the file's position before the first packet.
    if (file.format->pb) file.position = avio_tell(file.format->pb);
  }
  // The threads start last, when no later step of set-up can fail.
  StartVideoEncodeWorkers(run);
  return true;
}

// Returns 1 when set-up fails and 0 once the run has finished. A stop request also gives 0: it
// merely ends the loop, and the files are still completed and closed.
int RunTranscode(TranscodeContext& context) {
  TranscodeRunState run;
  run.context = &context;
  run.packet.reset(av_packet_alloc());
  run.encoded.reset(av_packet_alloc());
  run.decoded.reset(av_frame_alloc());
  if (!SetUpTranscodeRun(run)) return 1;
  RunPacketLoop(run);
  FinishTranscodeRun(run);
  return 0;
}
