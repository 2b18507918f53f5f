// Rewrites the navigation pack at the start of every VOBU of a domain in
// place with its presentation control (PCI) and data search (DSI) packets.
#pragma once

#include <array>
#include <string>

#include "authoring/model.h"
#include "authoring/vob_writer.h"

using NavigationSector = std::array<uint8_t, 2048>;

// The navigation pack of VOBU v of object.
NavigationSector BuildNavigationPack(const VideoObjectSet& set, const VideoObject& object, int v);

void FixNavPacks(const std::string& baseName, const VideoObjectSet& set, AuthorProgressCallback progress);
