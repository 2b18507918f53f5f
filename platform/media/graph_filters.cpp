/*
 * Records which pins each filter has and which pins are joined; a link is a pair of plain
 * pointers.
 */
#include "platform/media/graph_filters.h"

HRESULT Pin::QueryDirection(PIN_DIRECTION* direction) const {
  if (!direction) return E_POINTER;
  *direction = direction_;
  return S_OK;
}

HRESULT Pin::ConnectedTo(Pin** peer) const {
  if (!peer) return E_POINTER;
  *peer = peer_;
  return peer_ ? S_OK : VFW_E_NOT_CONNECTED;
}

void Pin::Connect(Pin& output, Pin& input) {
  output.peer_ = &input;
  input.peer_ = &output;
}

Pin& BaseFilter::AddPin(PIN_DIRECTION direction) {
  // Each pin has its own allocation, so references and peer pointers stay valid when the vector
  // grows.
  pins_.push_back(std::make_unique<Pin>(direction));
  return *pins_.back();
}

HRESULT BaseFilter::EnumPins(std::vector<Pin*>* pins) const {
  if (!pins) return E_POINTER;
  pins->clear();
  for (const auto& pin : pins_) pins->push_back(pin.get());
  return S_OK;
}
