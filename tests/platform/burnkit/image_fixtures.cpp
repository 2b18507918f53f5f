/*
 * Builds item trees and disc images for the tests, writes images to files and compares two such
 * files while ignoring when they were made. BuildKitTree fills the tree that MakeImage turns into
 * an image, and WriteImageFile reads it out sector by sector. For a comparison both files are
 * loaded whole, their ISO dates and UDF times are set to zero, and the first byte that still
 * differs is reported.
 */
#include "tests/platform/burnkit/image_fixtures.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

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
    // The folders hold the numbers 1 to 3, so files count from 4. A failed assertion leaves only
    // this function, and the calling test goes on.
    ASSERT_EQ(MakeFileItem(tree.files[i], i + 4, name, folder / name, &tree.folders[1], failure), 0)
        << failure.text;
  }
}

// A failure is recorded but does not stop the test, so callers check the pointer before using it.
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
  // Read returns the number of sectors delivered, 0 at the end and a negative value on failure,
  // which the assertion below tells apart.
  while ((n = reader.Read(buffer.data(), 256, failure)) > 0)
    out.write(reinterpret_cast<const char*>(buffer.data()), n * kSectorSize);
  ASSERT_EQ(n, 0) << failure.text;
}

namespace {

using Bytes = std::vector<std::uint8_t>;

struct Field {
  std::size_t offset, size;
};

// UDF descriptors by tag identifier, with the fields that hold the time the
// image was made (the volume set identifier begins with it in hexadecimal).
struct TimedDescriptor {
  std::uint16_t tag;
  std::vector<Field> fields;
};
const TimedDescriptor kTimedDescriptors[] = {
    {1, {{73, 8}, {376, 12}}},  // primary volume: set identifier, recording time
    {9, {{16, 12}}},            // logical volume integrity: recording time
    {256, {{16, 12}}},          // file set: recording time
    {261, {{72, 36}}},          // file entry: access, modification, attribute times
};
// The CRC covers the descriptor's body and the checksum covers the tag with that CRC, so a
// different time changes both.
const Field kTagChecksum{4, 1}, kTagCrc{8, 2};
// The volume descriptor holds four dates of 17 bytes each, 68 in all. The root directory record is
// embedded at byte 156, with its 7-byte date at byte 18 of the record.
const Field kIsoVolumeDates{813, 68}, kIsoRootRecordDate{156 + 18, 7};
constexpr std::size_t kIsoRecordDate = 18;
constexpr std::size_t kSector = 2048;

std::uint32_t Le32(const std::uint8_t* p) {
  // The top byte is made unsigned before the shift, so values from 0x80 up do not run into the
  // sign bit of an int.
  return p[0] | p[1] << 8 | p[2] << 16 | std::uint32_t{p[3]} << 24;
}

void Clear(Bytes& image, std::size_t at, Field f) {
  std::fill_n(image.begin() + static_cast<std::ptrdiff_t>(at + f.offset), f.size, 0);
}

// The checksum is the sum, modulo 256, of the other 15 bytes of the tag. A sector of zeros would
// pass that test, so the identifier must also be nonzero.
bool IsUdfTag(const std::uint8_t* d) {
  std::uint8_t sum = 0;
  for (int i = 0; i < 16; ++i)
    if (i != 4) sum = static_cast<std::uint8_t>(sum + d[i]);
  return sum == d[4] && (d[0] | d[1]) != 0;
}

void ClearUdfTimes(Bytes& image) {
  for (std::size_t at = 0; at + kSector <= image.size(); at += kSector) {
    if (!IsUdfTag(&image[at])) continue;
    std::uint16_t tag = static_cast<std::uint16_t>(image[at] | image[at + 1] << 8);
    Clear(image, at, kTagChecksum);
    Clear(image, at, kTagCrc);
    for (const TimedDescriptor& d : kTimedDescriptors)
      if (d.tag == tag)
        for (Field f : d.fields) Clear(image, at, f);
  }
}

// The primary volume's dates and every directory record's date, the
// directories found through the little-endian path table.
void ClearIsoTimes(Bytes& image) {
  // ISO 9660 puts the primary volume descriptor in sector 16. Byte 132 holds the size of the path
  // table and byte 140 its sector.
  const std::size_t volume = 16 * kSector;
  Clear(image, volume, kIsoVolumeDates);
  Clear(image, volume, kIsoRootRecordDate);
  std::size_t table = Le32(&image[volume + 140]) * kSector;
  std::size_t tableEnd = table + Le32(&image[volume + 132]);
  // An entry is 8 bytes plus the name, padded to an even length: the root's one-byte name gives
  // 10, VIDEO_TS gives 16.
  for (std::size_t p = table; p < tableEnd; p += 8 + image[p] + (image[p] & 1)) {
    std::size_t extent = Le32(&image[p + 2]) * kSector;
    // A directory's first record describes the directory itself, so its length field gives the
    // size of the whole listing.
    std::size_t end = extent + Le32(&image[extent + 10]);
    for (std::size_t r = extent; r < end;) {
      // Records do not cross sector borders. A length of 0 means the rest of the sector is
      // padding, and without this jump the loop would never advance.
      if (image[r] == 0) {
        r = (r / kSector + 1) * kSector;
        continue;
      }
      Clear(image, r, {kIsoRecordDate, 7});
      r += image[r];
    }
  }
}

Bytes ReadWithoutTimes(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  Bytes image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // A file this short has no complete sector 16 to read the volume from, so it is compared as it
  // is.
  if (image.size() < 17 * kSector) return image;
  ClearIsoTimes(image);
  ClearUdfTimes(image);
  return image;
}

}  // namespace

std::string DifferenceOutsideTimeStamps(const std::filesystem::path& a,
                                        const std::filesystem::path& b) {
  Bytes x = ReadWithoutTimes(a), y = ReadWithoutTimes(b);
  if (x.size() != y.size())
    return "sizes " + std::to_string(x.size()) + " and " + std::to_string(y.size());
  auto [p, q] = std::mismatch(x.begin(), x.end(), y.begin());
  if (p == x.end()) return "";
  auto at = static_cast<std::size_t>(p - x.begin());
  // Offset 43010, for example, is reported as byte 2 of sector 21.
  return "byte " + std::to_string(at % kSector) + " of sector " + std::to_string(at / kSector);
}

}  // namespace burntest
