// The UDF 1.02 image with an ISO 9660 bridge, made from a tree of folder and
// file items. The image is a layout, not a file: its structures are a few
// dozen sectors kept in memory, and ImageReader streams the whole image
// sector by sector, reading the files' data while the disc is written.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/burnkit/kit_failure.h"
#include "platform/burnkit/tree_items.h"

namespace burnkit {

constexpr std::uint32_t kSectorSize = 2048;

struct ImageFile {
  std::filesystem::path path;
  std::uint64_t size = 0;
  std::int64_t modified = 0;  // as TreeItem::modified
  std::uint32_t firstSector = 0;
  std::uint32_t sectorCount = 0;
};

class DiscImage {
 public:
  std::uint32_t SectorCount() const { return sectorCount_; }
  // File data in disc order (ascending sectors).
  const std::vector<ImageFile>& Files() const { return files_; }
  // The structure written at a sector, or nullptr when the sector holds
  // zeros or file data.
  const std::uint8_t* Structure(std::uint32_t sector) const;

 private:
  friend class ImageLayout;
  using Sector = std::array<std::uint8_t, kSectorSize>;
  std::uint8_t* NewStructure(std::uint32_t sector);

  std::uint32_t sectorCount_ = 0;
  std::vector<ImageFile> files_;
  std::map<std::uint32_t, Sector> structures_;
};

// Makes the image of the tree under root. The files under videoTs are laid
// out in DVD order; audioTs is the (usually empty) AUDIO_TS folder, which must
// be a child of root like videoTs.
long CreateUdfImage(TreeItem& root, TreeItem& videoTs, TreeItem& audioTs,
                    std::unique_ptr<DiscImage>& image, const std::string& label,
                    Failure& failure);

void DestroyUdfImage(TreeItem& root, std::unique_ptr<DiscImage>& image);

// Fails with kExceptionFileRead when a file of the image is gone or its size
// or modification time is no longer what the image was made with.
long CheckImageFiles(const DiscImage& image, Failure& failure);

// Streams an image from its first sector to its last.
class ImageReader {
 public:
  explicit ImageReader(const DiscImage& image);
  ~ImageReader();
  ImageReader(const ImageReader&) = delete;
  ImageReader& operator=(const ImageReader&) = delete;

  // Fills up to count sectors and returns how many it filled, 0 at the end,
  // or -1 with the failure when a file cannot be read or has changed. The
  // last sector comes only after CheckImageFiles has passed.
  long Read(std::uint8_t* out, std::uint32_t count, Failure& failure);

  // Writes up to count sectors into the file fd at the byte offset, the
  // files' data copied inside the kernel where it can be. Returns 0 with the
  // sectors written in copied, or the exception (kExceptionFileRead,
  // kExceptionWrite) with the failure.
  long CopyTo(int fd, std::uint64_t offset, std::uint32_t count, std::uint32_t& copied,
              Failure& failure);

 private:
  // The next stretch from the current position: file data (up to limit
  // sectors of one file), or one sector of structure or zeros.
  struct Run {
    const ImageFile* file;
    std::uint32_t sectors;
  };
  Run NextRun(std::uint32_t limit);
  void FillSector(std::uint8_t* out) const;
  long ReadAll(const ImageFile& file, std::uint8_t* out, std::size_t size, std::uint64_t offset,
               Failure& failure);
  long ReadFileData(const ImageFile& file, std::uint8_t* out, std::uint32_t count,
                    Failure& failure);
  long CopyFileData(const ImageFile& file, int fd, std::uint64_t offset, std::uint32_t count,
                    Failure& failure);
  bool Prepare(const ImageFile& file, Failure& failure);
  long CheckBeforeLastSector(Failure& failure) const;

  const DiscImage& image_;
  std::uint32_t position_ = 0;
  std::size_t nextFile_ = 0;
  int fd_ = -1;
  std::size_t openFile_ = SIZE_MAX;
};

}  // namespace burnkit
