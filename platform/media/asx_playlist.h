// Windows Media playlists (".asx"): an XML file whose <ref href="..."> entries
// name the media to play. The media layer plays only local files, so a
// playlist stands for the first local file it references.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// True when the path's extension is ".asx", in any case.
bool IsAsxPlaylist(const std::filesystem::path& path);

// The references of a playlist's text in their order, as written (entities
// decoded).
std::vector<std::string> AsxReferences(std::string_view text);

// The first reference that is a local file that exists: a plain or relative
// path (relative to the playlist's folder; '\' counts as '/') or a "file:" URL.
// Network references and nested playlists are skipped. Empty when there is
// none or the playlist cannot be read.
std::optional<std::filesystem::path> ResolveAsxPlaylist(const std::filesystem::path& playlist);
