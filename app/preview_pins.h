// The pin search of the preview: an output pin left unconnected is a stream
// the graph could not render.
#pragma once

#include "platform/media/graph_filters.h"
#include "platform/media/playback_graph.h"

// The first output (or input) pin of the filter that is not connected:
// S_OK with it in pin, E_FAIL when every such pin is connected.
HRESULT GetUnconnectedPin(const BaseFilter& filter, PIN_DIRECTION direction, Pin** pin);

// The first unconnected output pin of the graph's filters in their order;
// null when there is none.
Pin* FindUnconnectedOutputPin(const media::PlaybackGraph& graph);
