/*
 * Opens capture devices as inputs, with parameters derived from what the outputs need.
 * OpenGrabDevices first merges the demands of all output streams into one GrabRequest, then opens
 * each needed device from a small table, probes it and adds it to the context as an input file.
 * The outputs and their encoder contexts must therefore be set up beforehand. The lookup functions
 * and SetDeviceParameters work independently of that sequence.
 */
#include "M2V/grab_devices.h"

#include <algorithm>
#include <string>

extern "C" {
#include <libavdevice/avdevice.h>
#include <libavutil/avstring.h>
}

#include "M2V/transcoder.h"
#include "M2V/transcoder_log.h"

namespace {

// What the outputs ask of the devices.
struct GrabRequest {
  bool video = false, audio = false;
  int width = 0, height = 0;
  // A numerator of 0 means that no output has named a rate.
  AVRational rate = {0, 1};
  int sampleRate = 0, channels = 0;
};

struct GrabDevice {
  AVMediaType type;
  const char* format;  // libavdevice's name
  // Points to the setting that holds the user's choice of device; when that is empty,
  // defaultDevice is used.
  std::string TranscoderSettings::*device;
  const char* defaultDevice;
  const char* missing;  // the device cannot be opened
  const char* probe;    // it opened but tells nothing of its stream
};

constexpr GrabDevice kGrabDevices[] = {
    {AVMEDIA_TYPE_VIDEO, "video4linux2", &TranscoderSettings::videoDevice, "/dev/video0",
     "A>Could not find video grab device\n", "A>Could not find video grab parameters\n"},
    {AVMEDIA_TYPE_AUDIO, "alsa", &TranscoderSettings::audioDevice, "default", "A>Could not find audio grab device\n",
     "A>Could not find audio grab device\n"},
};

// Each maximum is taken on its own, so the result may match no single output: 640x480 and 320x576
// together ask for 640x576.
GrabRequest CollectFromOutputs(const TranscodeContext& c) {
  GrabRequest r;
  for (const auto& file : c.outputs)
    for (const OutputStreamDef& os : file->streams) {
      const AVCodecContext* enc = os.encoder.get();
      if (os.type == AVMEDIA_TYPE_VIDEO) {
        r.video = true;
        // A stream without an encoder context still calls for the device but has no say in its
        // parameters.
        if (!enc) continue;
        r.width = std::max(r.width, enc->width);
        r.height = std::max(r.height, enc->height);
        // Rates are compared as fractions, so 30000/1001 wins over 25/1. The first usable rate is
        // taken without a comparison.
        if (enc->framerate.num && (!r.rate.num || av_cmp_q(enc->framerate, r.rate) > 0)) r.rate = enc->framerate;
      } else if (os.type == AVMEDIA_TYPE_AUDIO) {
        r.audio = true;
        if (!enc) continue;
        r.sampleRate = std::max(r.sampleRate, enc->sample_rate);
        r.channels = std::max(r.channels, enc->ch_layout.nb_channels);
      }
    }
  return r;
}

// Values no output asked for are left out, which leaves the choice to the device. The caller owns
// the returned dictionary and must free it.
AVDictionary* DeviceOptions(const TranscoderSettings& s, const GrabRequest& r, AVMediaType type) {
  AVDictionary* options = nullptr;
  if (type == AVMEDIA_TYPE_VIDEO) {
    if (r.width > 0 && r.height > 0)
      av_dict_set(&options, "video_size", (std::to_string(r.width) + "x" + std::to_string(r.height)).c_str(), 0);
    if (r.rate.num)
      av_dict_set(&options, "framerate", (std::to_string(r.rate.num) + "/" + std::to_string(r.rate.den)).c_str(), 0);
    SetDeviceParameters(s, &options);
  } else {
    if (r.sampleRate > 0) av_dict_set_int(&options, "sample_rate", r.sampleRate, 0);
    if (r.channels > 0) av_dict_set_int(&options, "channels", r.channels, 0);
  }
  return options;
}

void OpenGrabDevice(TranscodeContext& c, const GrabDevice& device, const GrabRequest& request) {
  const std::string& chosen = c.settings.*device.device;
  const std::string name = chosen.empty() ? device.defaultDevice : chosen;
  AVDictionary* options = DeviceOptions(c.settings, request, device.type);
  InputFormatPtr ic;
  const AVInputFormat* format = av_find_input_format(device.format);
  const int rc = format ? OpenInputContext(c.settings, name, format, &options, &ic) : AVERROR_DEMUXER_NOT_FOUND;
  // Frees whatever entries are left in the dictionary, on success and failure alike, before the
  // result is examined.
  av_dict_free(&options);
  if (rc < 0) TranscoderFatal("%s", device.missing);
  // The probe gives the stream's parameters and the clock's start, on which
  // the outputs begin.
  if (avformat_find_stream_info(ic.get(), nullptr) < 0) TranscoderFatal("%s", device.probe);
  // Ownership of the opened context moves to the input list here, so ic must not be used
  // afterwards.
  AddInputFile(c, std::move(ic), name, FileIdentity{}, 0);
}

}  // namespace

// A format's name may list several, as "video4linux2,v4l2" does.
const AVInputFormat* FindGrabFormat(const char* name) {
  // Passing null starts each iteration at its first device. Video formats are searched first, so
  // they win if a name occurs in both lists.
  for (const auto next : {av_input_video_device_next, av_input_audio_device_next})
    for (const AVInputFormat* f = next(nullptr); f; f = next(f))
      if (av_match_name(name, f->name)) return f;
  return nullptr;
}

bool IsCaptureFormat(const AVInputFormat* format) {
  // A format without a private class has no category to examine and counts as no capture format.
  return format->priv_class && AV_IS_INPUT_DEVICE(format->priv_class->category);
}

// The dictionary may still be null on entry, since av_dict_set_int allocates it when the first
// entry is added.
void SetDeviceParameters(const TranscoderSettings& s, AVDictionary** options) {
  av_dict_set_int(options, "channel", s.videoChannel, 0);
  // A camera has no television standard and refuses any: the device keeps
  // its own unless one was asked for.
  const ProcessTranscoderSettings& process = ProcessSettings();
  if (process.tvStandardGiven) av_dict_set(options, "standard", process.tvStandard.c_str(), 0);
}

void OpenGrabDevices(TranscodeContext& c) {
  const GrabRequest request = CollectFromOutputs(c);
  if (!request.video && !request.audio) TranscoderFatal("A>Output file must have at least one audio or video stream\n");
  // The table's order puts video first, so with both kinds wanted the video device is opened and
  // added before the sound device.
  for (const GrabDevice& device : kGrabDevices)
    if (device.type == AVMEDIA_TYPE_VIDEO ? request.video : request.audio) OpenGrabDevice(c, device, request);
}
