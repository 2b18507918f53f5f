// The DVD-Video folder and image the burning benchmarks write: a video
// manager, one title set of title VOBs of the given size, and the kit's tree.
#pragma once

#include <filesystem>
#include <memory>

#include "platform/burnkit/kit.h"

struct BenchImage {
  burnkit::TreeItem folders[3];
  burnkit::TreeItem files[80];
  std::unique_ptr<burnkit::DiscImage> image;
  ~BenchImage() { burnkit::FreeTreeItems(files, 80); }
  double Megabytes() const;
};

// Writes folder/VIDEO_TS with titleVobs VOBs of vobSize bytes and makes the
// image of it; exits with status 2 when that fails.
void MakeBenchImage(BenchImage& bench, const std::filesystem::path& folder, int titleVobs,
                    std::uint64_t vobSize);
