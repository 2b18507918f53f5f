#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

// Bytes free for an unprivileged user on the file system holding the folder.
std::optional<std::uint64_t> GetFreeSpace(const std::filesystem::path& folder);
