// A kit tree of a hand-made VIDEO_TS folder, and its image written to a file.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/burnkit/disc_image.h"

namespace burntest {

struct KitTree {
  burnkit::TreeItem folders[3];  // root, VIDEO_TS, AUDIO_TS
  burnkit::TreeItem files[80];
  int fileCount = 0;
  ~KitTree() { burnkit::FreeTreeItems(files, 80); }
};

// Adds the named files of folder to VIDEO_TS in the given order.
void BuildKitTree(KitTree& tree, const std::filesystem::path& folder,
                  const std::vector<std::string>& names);

std::unique_ptr<burnkit::DiscImage> MakeImage(KitTree& tree, const std::string& label);

// Streams the image into a file.
void WriteImageFile(const burnkit::DiscImage& image, const std::filesystem::path& file);

// Where two image files differ once the time stamps of their ISO 9660 and UDF
// structures (and the descriptor checksums over them) are left out: empty
// when they are equal, else the first difference in words.
std::string DifferenceOutsideTimeStamps(const std::filesystem::path& a,
                                        const std::filesystem::path& b);

}  // namespace burntest
