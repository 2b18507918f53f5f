// Capture through libavdevice: the devices a run records from when it has no
// input file, and the capture formats "-grab" names.
#pragma once

extern "C" {
#include <libavformat/avformat.h>
}

#include "M2V/transcode_context.h"

// A capture format of libavdevice by name; null when there is none.
const AVInputFormat* FindGrabFormat(const char* name);
// Whether the format is one of libavdevice's capture formats.
bool IsCaptureFormat(const AVInputFormat* format);

// The video channel ("-vc") and television standard ("-tvstd") for a
// capture device.
void SetDeviceParameters(const TranscoderSettings& settings, AVDictionary** options);

// Without an input file: the video device when an output has video, the sound
// device when one has sound, at the largest size, rate and channel count the
// outputs ask for. A device that cannot be opened ends the transcode.
void OpenGrabDevices(TranscodeContext& context);
