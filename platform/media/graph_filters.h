// The filters of a playback graph and their pins: a source with one output
// pin per audio and video stream, and for each stream that has a decoder, a
// decoder and a renderer joined to it. A pin left unconnected is a stream the
// graph could not render.
#pragma once

#include <memory>
#include <vector>

#include "platform/media/media_types.h"

class Pin {
 public:
  explicit Pin(PIN_DIRECTION direction) : direction_(direction) {}

  HRESULT QueryDirection(PIN_DIRECTION* direction) const;
  // The pin at the other end; VFW_E_NOT_CONNECTED when there is none.
  HRESULT ConnectedTo(Pin** peer) const;

  static void Connect(Pin& output, Pin& input);

 private:
  PIN_DIRECTION direction_;
  Pin* peer_ = nullptr;
};

class BaseFilter {
 public:
  Pin& AddPin(PIN_DIRECTION direction);
  HRESULT EnumPins(std::vector<Pin*>* pins) const;

 private:
  std::vector<std::unique_ptr<Pin>> pins_;
};
