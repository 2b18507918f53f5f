#include "tests/platform/burnkit/image_fixtures.h"

#include <gtest/gtest.h>

#include <fstream>

namespace burntest {

using namespace burnkit;

void BuildKitTree(KitTree& tree, const std::filesystem::path& folder,
                  const std::vector<std::string>& names) {
  Failure failure;
  ASSERT_EQ(MakeFolderItem(tree.folders[0], 1, "", nullptr, failure), 0);
  ASSERT_EQ(MakeFolderItem(tree.folders[1], 2, "VIDEO_TS", &tree.folders[0], failure), 0);
  ASSERT_EQ(MakeFolderItem(tree.folders[2], 3, "AUDIO_TS", &tree.folders[0], failure), 0);
  for (const std::string& name : names) {
    int i = tree.fileCount++;
    ASSERT_EQ(MakeFileItem(tree.files[i], i + 4, name, folder / name, &tree.folders[1], failure), 0)
        << failure.text;
  }
}

std::unique_ptr<DiscImage> MakeImage(KitTree& tree, const std::string& label) {
  std::unique_ptr<DiscImage> image;
  Failure failure;
  EXPECT_EQ(CreateUdfImage(tree.folders[0], tree.folders[1], tree.folders[2], image, label, failure),
            0)
      << failure.text;
  return image;
}

void WriteImageFile(const DiscImage& image, const std::filesystem::path& file) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  ImageReader reader(image);
  std::vector<std::uint8_t> buffer(kSectorSize * 256);
  Failure failure;
  long n;
  while ((n = reader.Read(buffer.data(), 256, failure)) > 0)
    out.write(reinterpret_cast<const char*>(buffer.data()), n * kSectorSize);
  ASSERT_EQ(n, 0) << failure.text;
}

}  // namespace burntest
