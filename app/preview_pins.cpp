/*
 * Searches filters, then each filter's pins, in enumeration order and stops at the first match; a
 * filter whose pins cannot be enumerated is passed over like one with no free pin.
 */
#include "app/preview_pins.h"

#include <vector>

#include "platform/sys/logging.h"

HRESULT GetUnconnectedPin(const BaseFilter& filter, PIN_DIRECTION direction, Pin** pin) {
  *pin = nullptr;
  std::vector<Pin*> pins;
  const HRESULT enumerated = filter.EnumPins(&pins);
  LogWarning("HRESULT hr=%d, %s", enumerated, "pFilter->EnumPins(&pEnum) in GetUnconnectedPin");
  if (FAILED(enumerated)) return enumerated;
  for (Pin* candidate : pins) {
    PIN_DIRECTION its;
    if (FAILED(candidate->QueryDirection(&its)) || its != direction) continue;
    Pin* peer = nullptr;
    const HRESULT connected = candidate->ConnectedTo(&peer);
    LogWarning("HRESULT hr=%d, %s", connected, "pPin->ConnectedTo(&pTmp) in GetUnconnectedPin");
    // A failed ConnectedTo is the sign of a free pin, so any error from it counts as unconnected.
    if (FAILED(connected)) {
      *pin = candidate;
      return S_OK;
    }
  }
  return E_FAIL;
}

Pin* FindUnconnectedOutputPin(const media::PlaybackGraph& graph) {
  std::vector<BaseFilter*> filters;
  if (FAILED(graph.EnumFilters(&filters))) return nullptr;
  for (const BaseFilter* filter : filters) {
    Pin* pin = nullptr;
    if (GetUnconnectedPin(*filter, PINDIR_OUTPUT, &pin) == S_OK) return pin;
  }
  return nullptr;
}
