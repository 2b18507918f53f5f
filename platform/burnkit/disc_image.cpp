/*
 * Plans a disc image from a folder tree, then plays it back sector by sector. CreateUdfImage runs
 * ImageLayout, which lists the folders and files, gives them their places and only then writes the
 * descriptor sectors into DiscImage. File contents stay in the source files, which the image lists
 * with size and modification time; the ISO 9660 and UDF directories both point at that one copy of
 * the data. ImageReader moves position_ forward through the plan, giving out stored sectors, zeros
 * or file data. It keeps a reference to the image, which therefore has to outlive it.
 */
#include "platform/burnkit/disc_image.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <limits>
#include <set>

#include "platform/burnkit/disc_names.h"
#include "platform/burnkit/iso9660_descriptors.h"
#include "platform/burnkit/udf_descriptors.h"

namespace burnkit {

namespace {

// Fixed places of the volume structures.
constexpr std::uint32_t kIsoPrimary = 16;
constexpr std::uint32_t kIsoTerminator = 17;
constexpr std::uint32_t kRecognition = 18;  // BEA01, NSR02, TEA01
constexpr std::uint32_t kIsoTables = 21;    // path tables and directories up to 31
constexpr std::uint32_t kMainSequence = 32;
constexpr std::uint32_t kReserveSequence = 48;
constexpr std::uint32_t kSequenceSectors = 16;
constexpr std::uint32_t kIntegrity = 64;
constexpr std::uint32_t kAnchor = 256;
// UDF block numbers count from this sector, while ISO 9660 extents count from sector 0: block 5 is
// sector 262.
constexpr std::uint32_t kPartitionStart = 257;
constexpr std::uint32_t kFirstUniqueId = 16;

std::uint32_t SectorsFor(std::uint64_t bytes) {
  return static_cast<std::uint32_t>((bytes + kSectorSize - 1) / kSectorSize);
}

struct Directory {
  Directory(TreeItem* item, std::size_t parent, std::string isoName)
      : item(item), parent(parent), isoName(std::move(isoName)) {}
  TreeItem* item = nullptr;
  std::size_t parent = 0;  // index in the directory list; the root is its own parent
  std::string isoName;
  std::vector<TreeItem*> entries;  // children in ISO 9660 order
  std::uint32_t isoExtent = 0;
  std::uint32_t isoSectors = 0;
  std::uint32_t entryBlock = 0;
  std::uint32_t dataBlock = 0;
  std::uint32_t dataSize = 0;
  std::uint64_t uniqueId = 0;
  std::uint16_t subdirectories = 0;
};

struct File {
  TreeItem* item = nullptr;
  std::uint32_t entryBlock = 0;
  std::uint32_t dataBlock = 0;
  std::uint64_t uniqueId = 0;
};

}  // namespace

const std::uint8_t* DiscImage::Structure(std::uint32_t sector) const {
  auto it = structures_.find(sector);
  return it == structures_.end() ? nullptr : it->second.data();
}

std::uint8_t* DiscImage::NewStructure(std::uint32_t sector) {
  // A second call for the same sector clears what it held. Map nodes do not move, so the pointer
  // stays good while other sectors are added.
  Sector& s = structures_[sector];
  s.fill(0);
  return s.data();
}

// Plans where everything goes, then writes the structures.
class ImageLayout {
 public:
  ImageLayout(TreeItem& root, TreeItem& videoTs, const std::string& label)
      : root_(root), videoTs_(videoTs), label_(label), recorded_(std::time(nullptr)) {}

  // The order matters: placing needs the collected lists, the ISO 9660 records quote file extents
  // set by PlacePartition, and WriteVolume puts an anchor in the last sector, so sectorCount_
  // comes first. A failure returns before any structure is written.
  long Build(DiscImage& image, Failure& failure) {
    if (long e = CollectDirectories(failure)) return e;
    CollectFiles();
    if (long e = PlacePartition(failure)) return e;
    if (long e = PlaceIsoDirectories(failure)) return e;
    image.sectorCount_ = kPartitionStart + partitionLength_ + 1;
    WriteVolume(image);
    WriteDirectories(image);
    WriteFiles(image);
    return kExceptionNone;
  }

 private:
  static std::string IsoName(const TreeItem& item) {
    return IsoFileIdentifier(item.name, item.isFolder);
  }

  long CollectDirectories(Failure& failure) {
    directories_.emplace_back(&root_, 0, std::string(1, '\0'));
    // The loop goes by index because emplace_back lengthens the list being walked and can move its
    // elements. Appending at the end gives the order a path table requires: by depth, then parent,
    // then name.
    for (std::size_t i = 0; i < directories_.size(); ++i) {
      std::vector<TreeItem*> entries = directories_[i].item->children;
      std::stable_sort(entries.begin(), entries.end(), [](TreeItem* a, TreeItem* b) {
        return IsoName(*a) < IsoName(*b);
      });
      // Cut names can collide: longname1.txt and longname2.txt both become LONGNAME.TXT;1. The UDF
      // set is needed too, since a folder "a" and a file "a" are A and A.;1 in ISO 9660 but both A
      // in UDF.
      std::set<std::string> isoNames, udfNames;
      for (TreeItem* child : entries) {
        if (!isoNames.insert(IsoName(*child)).second || !udfNames.insert(UpperCaseName(child->name)).second)
          return Fail(failure, kExceptionInvalidParameter,
                      "Two items of one folder have the disc name " + IsoName(*child));
        if (child->isFolder) {
          directories_.emplace_back(child, i, IsoName(*child));
          ++directories_[i].subdirectories;
        }
      }
      directories_[i].entries = std::move(entries);
    }
    return kExceptionNone;
  }

  // Data order: the DVD-Video files first, in DVD order, then every other file.
  void CollectFiles() {
    for (const Directory& d : directories_)
      for (TreeItem* child : d.item->children)
        if (!child->isFolder) files_.push_back({child});
    // Only files directly in videoTs_ get a DVD key. The others share the largest key with
    // unrecognised names, and the stable sort keeps them in the order they were collected.
    auto key = [this](const File& f) {
      return f.item->parent == &videoTs_ ? DvdOrderKey(UpperCaseName(f.item->name))
                                         : std::numeric_limits<std::uint32_t>::max();
    };
    std::stable_sort(files_.begin(), files_.end(),
                     [&](const File& a, const File& b) { return key(a) < key(b); });
  }

  // Holds just the name and the kind, as PlacePartition has to size a directory before the blocks
  // are known. WriteUdfDirectory starts from the same value and adds the block and unique id.
  udf::FileIdentifier Identifier(const TreeItem& item) const {
    udf::FileIdentifier id;
    id.name = udf::EncodeCs0(UpperCaseName(item.name));
    id.isDirectory = item.isFolder;
    return id;
  }

  // Blocks run in this order: descriptors, each directory's entry followed by its data, all file
  // entries, all file data. If the root's data takes one sector, its entry is block 2, its data
  // block 3 and the next entry block 4.
  long PlacePartition(Failure& failure) {
    std::uint64_t block = 2;  // file set descriptor and its terminator first
    std::uint64_t uniqueId = kFirstUniqueId;
    for (Directory& d : directories_) {
      d.uniqueId = d.item == &root_ ? 0 : uniqueId++;
      std::size_t size = udf::FileIdentifierSize({});  // the parent entry
      for (TreeItem* child : d.entries) size += udf::FileIdentifierSize(Identifier(*child));
      d.dataSize = static_cast<std::uint32_t>(size);
      d.entryBlock = static_cast<std::uint32_t>(block++);
      d.dataBlock = static_cast<std::uint32_t>(block);
      block += SectorsFor(size);
    }
    for (File& f : files_) {
      f.uniqueId = uniqueId++;
      f.entryBlock = static_cast<std::uint32_t>(block++);
    }
    for (File& f : files_) {
      // An ISO 9660 directory record has 32 bits for the size, so a file may have at most
      // 4294967295 bytes.
      if (f.item->size > std::numeric_limits<std::uint32_t>::max())
        return Fail(failure, kExceptionImageLayout,
                    "The file " + f.item->path.string() + " is too large for ISO 9660");
      // An empty file gets a block number but takes no block, so the next file starts at the same
      // one.
      f.dataBlock = static_cast<std::uint32_t>(block);
      block += SectorsFor(f.item->size);
    }
    // The sum is the sector count that Build will set. As block only grows and is kept in 64 bits,
    // a total that passes here also proves that the block numbers narrowed above lost nothing.
    if (block + kPartitionStart + 1 > std::numeric_limits<std::uint32_t>::max())
      return Fail(failure, kExceptionImageLayout, "The files are too large for one image");
    partitionLength_ = static_cast<std::uint32_t>(block);
    nextUniqueId_ = uniqueId;
    return kExceptionNone;
  }

  std::uint32_t Extent(const File& f) const {
    return f.item->size ? kPartitionStart + f.dataBlock : 0;
  }

  // The first two records, named by the bytes 0 and 1, are the directory itself and its parent.
  // While PlaceIsoDirectories is at work, directories not yet placed show extent and size 0 here;
  // it uses only the record lengths, and WriteIsoDirectory asks again once the numbers are final.
  std::vector<iso9660::DirectoryRecord> Records(std::size_t index) const {
    const Directory& d = directories_[index];
    const Directory& parent = directories_[d.parent];
    std::vector<iso9660::DirectoryRecord> records{
        {std::string(1, '\0'), d.isoExtent, d.isoSectors * kSectorSize, true},
        {std::string(1, '\1'), parent.isoExtent, parent.isoSectors * kSectorSize, true}};
    for (TreeItem* child : d.entries) {
      if (child->isFolder) {
        const Directory& sub = DirectoryOf(child);
        records.push_back({IsoName(*child), sub.isoExtent, sub.isoSectors * kSectorSize, true});
      } else {
        const File& f = FileOf(child);
        records.push_back({IsoName(*child), Extent(f), static_cast<std::uint32_t>(f.item->size),
                           false});
      }
    }
    return records;
  }

  // Records never cross a sector boundary.
  static std::uint32_t RecordSectors(const std::vector<iso9660::DirectoryRecord>& records) {
    // With 2010 bytes used, a record of 38 still fits and one of 40 opens a new sector.
    // WriteIsoDirectory repeats this test and must break at the same records, or it would run into
    // the next directory's sectors.
    std::uint32_t sectors = 1;
    std::size_t used = 0;
    for (const auto& r : records) {
      std::size_t size = iso9660::DirectoryRecordSize(r);
      if (used + size > kSectorSize) {
        ++sectors;
        used = 0;
      }
      used += size;
    }
    return sectors;
  }

  // Records name their parent by a number from 1, so the list index is raised by one; the root
  // names itself as 1.
  std::vector<std::uint8_t> PathTable(bool bigEndian) const {
    std::vector<std::uint8_t> table;
    for (const Directory& d : directories_)
      iso9660::AppendPathTableRecord(table, bigEndian, d.isoName, d.isoExtent,
                                     static_cast<std::uint16_t>(d.parent + 1));
    return table;
  }

  long PlaceIsoDirectories(Failure& failure) {
    pathTableSize_ = static_cast<std::uint32_t>(PathTable(false).size());
    std::uint32_t sector = kIsoTables;
    littleTable_ = sector;
    sector += SectorsFor(pathTableSize_);
    bigTable_ = sector;
    sector += SectorsFor(pathTableSize_);
    for (std::size_t i = 0; i < directories_.size(); ++i) {
      directories_[i].isoExtent = sector;
      directories_[i].isoSectors = RecordSectors(Records(i));
      sector += directories_[i].isoSectors;
    }
    // Tables and directories share the 11 sectors from 21 to 31. The two tables take at least one
    // each and so does every directory, so no more than nine directories fit. With one-sector
    // tables and directories, root, AUDIO_TS and VIDEO_TS lie at 23, 24 and 25.
    if (sector > kMainSequence)
      return Fail(failure, kExceptionImageLayout,
                  "The folder tree has too many entries for the ISO 9660 directories");
    return kExceptionNone;
  }

  udf::VolumeFacts UdfFacts() const {
    udf::VolumeFacts f;
    f.label = label_;
    f.recorded = recorded_;
    f.volumeSetId = static_cast<std::uint32_t>(recorded_);
    f.partitionStart = kPartitionStart;
    f.partitionLength = partitionLength_;
    f.integritySector = kIntegrity;
    f.nextUniqueId = nextUniqueId_;
    f.fileCount = static_cast<std::uint32_t>(files_.size());
    f.directoryCount = static_cast<std::uint32_t>(directories_.size());
    return f;
  }

  void WriteVolume(DiscImage& image) const {
    iso9660::VolumeFacts iso;
    iso.label = IsoVolumeLabel(label_);
    iso.totalSectors = image.sectorCount_;
    iso.pathTableSize = pathTableSize_;
    iso.littleEndianPathTable = littleTable_;
    iso.bigEndianPathTable = bigTable_;
    iso.rootExtent = directories_[0].isoExtent;
    iso.rootSize = directories_[0].isoSectors * kSectorSize;
    iso.recorded = recorded_;
    iso9660::WritePrimaryVolume(image.NewStructure(kIsoPrimary), iso);
    iso9660::WriteSetTerminator(image.NewStructure(kIsoTerminator));
    const char* recognition[] = {"BEA01", "NSR02", "TEA01"};
    for (std::uint32_t i = 0; i < 3; ++i)
      udf::WriteVolumeStructure(image.NewStructure(kRecognition + i), recognition[i]);
    WriteSectors(image, littleTable_, PathTable(false));
    WriteSectors(image, bigTable_, PathTable(true));

    udf::VolumeFacts facts = UdfFacts();
    // The reserve sequence is written anew, not copied, because each descriptor is given the
    // sector it lies in.
    for (std::uint32_t start : {kMainSequence, kReserveSequence}) {
      udf::WritePrimaryVolume(image.NewStructure(start), start, facts);
      udf::WriteImplementationUseVolume(image.NewStructure(start + 1), start + 1, facts);
      udf::WritePartition(image.NewStructure(start + 2), start + 2, facts);
      udf::WriteLogicalVolume(image.NewStructure(start + 3), start + 3, facts);
      udf::WriteUnallocatedSpace(image.NewStructure(start + 4), start + 4);
      udf::WriteTerminating(image.NewStructure(start + 5), start + 5);
    }
    udf::WriteLogicalVolumeIntegrity(image.NewStructure(kIntegrity), kIntegrity, facts);
    udf::WriteTerminating(image.NewStructure(kIntegrity + 1), kIntegrity + 1);
    // The second anchor is the last sector of the image, the one ImageReader holds back until the
    // files are checked.
    for (std::uint32_t at : {kAnchor, image.sectorCount_ - 1})
      udf::WriteAnchor(image.NewStructure(at), at, kMainSequence, kReserveSequence,
                       kSequenceSectors);
    // The second argument here is a partition block, 0 and then 1, not an image sector.
    udf::WriteFileSet(image.NewStructure(kPartitionStart), 0, directories_[0].entryBlock, facts);
    udf::WriteTerminating(image.NewStructure(kPartitionStart + 1), 1);
  }

  static void WriteSectors(DiscImage& image, std::uint32_t first,
                           const std::vector<std::uint8_t>& bytes) {
    for (std::size_t offset = 0; offset < bytes.size(); offset += kSectorSize) {
      // A short last piece is followed by zeros, since NewStructure clears the sector: 3000 bytes
      // fill one sector and 952 bytes of the next.
      std::size_t size = std::min<std::size_t>(kSectorSize, bytes.size() - offset);
      std::memcpy(image.NewStructure(first + static_cast<std::uint32_t>(offset / kSectorSize)),
                  bytes.data() + offset, size);
    }
  }

  void WriteIsoDirectory(DiscImage& image, std::size_t index) const {
    const Directory& d = directories_[index];
    std::uint32_t sector = d.isoExtent;
    std::uint8_t* at = image.NewStructure(sector);
    std::size_t used = 0;
    for (const auto& r : Records(index)) {
      if (used + iso9660::DirectoryRecordSize(r) > kSectorSize) {
        at = image.NewStructure(++sector);
        used = 0;
      }
      used += iso9660::PutDirectoryRecord(at + used, r, recorded_);
    }
  }

  void WriteUdfDirectory(DiscImage& image, const Directory& d) const {
    udf::FileEntryFacts entry;
    entry.isDirectory = true;
    entry.size = d.dataSize;
    entry.firstBlock = d.dataBlock;
    // One link is the folder's name in its parent or, for the root, its own parent entry; each
    // subfolder's parent entry adds another. A root with two subfolders has 3.
    entry.linkCount = static_cast<std::uint16_t>(1 + d.subdirectories);
    entry.uniqueId = d.uniqueId;
    entry.recorded = recorded_;
    udf::WriteFileEntry(image.NewStructure(kPartitionStart + d.entryBlock), d.entryBlock, entry);

    const Directory& parent = directories_[d.parent];
    // The parent entry comes first, then the children as PlacePartition sized them; the bytes have
    // to fit the blocks reserved from dataSize.
    std::vector<std::uint8_t> data;
    udf::FileIdentifier up;
    up.isDirectory = up.isParent = true;
    up.entryBlock = parent.entryBlock;
    up.uniqueId = static_cast<std::uint32_t>(parent.uniqueId);
    udf::AppendFileIdentifier(data, d.dataBlock, up);
    for (TreeItem* child : d.entries) {
      udf::FileIdentifier id = Identifier(*child);
      if (child->isFolder) {
        id.entryBlock = DirectoryOf(child).entryBlock;
        id.uniqueId = static_cast<std::uint32_t>(DirectoryOf(child).uniqueId);
      } else {
        id.entryBlock = FileOf(child).entryBlock;
        id.uniqueId = static_cast<std::uint32_t>(FileOf(child).uniqueId);
      }
      udf::AppendFileIdentifier(data, d.dataBlock, id);
    }
    WriteSectors(image, kPartitionStart + d.dataBlock, data);
  }

  void WriteDirectories(DiscImage& image) const {
    for (std::size_t i = 0; i < directories_.size(); ++i) {
      WriteIsoDirectory(image, i);
      WriteUdfDirectory(image, directories_[i]);
    }
  }

  // files_ is in ascending data order, and NextRun relies on the image's list keeping it. Empty
  // files are listed as well, with sector 0 and count 0, so that CheckImageFiles covers them.
  void WriteFiles(DiscImage& image) const {
    for (const File& f : files_) {
      udf::FileEntryFacts entry;
      entry.size = f.item->size;
      entry.firstBlock = f.dataBlock;
      entry.uniqueId = f.uniqueId;
      entry.recorded = recorded_;
      udf::WriteFileEntry(image.NewStructure(kPartitionStart + f.entryBlock), f.entryBlock, entry);
      image.files_.push_back(
          {f.item->path, f.item->size, f.item->modified, Extent(f), SectorsFor(f.item->size)});
    }
  }

  // The item has to be one that CollectDirectories listed, as there is no result for a missing
  // one; FileOf likewise needs one from CollectFiles.
  const Directory& DirectoryOf(const TreeItem* item) const {
    return *std::find_if(directories_.begin(), directories_.end(),
                         [&](const Directory& d) { return d.item == item; });
  }
  const File& FileOf(const TreeItem* item) const {
    return *std::find_if(files_.begin(), files_.end(),
                         [&](const File& f) { return f.item == item; });
  }

  TreeItem& root_;
  TreeItem& videoTs_;
  std::string label_;
  std::time_t recorded_;
  std::vector<Directory> directories_;
  std::vector<File> files_;
  std::uint32_t partitionLength_ = 0;
  std::uint64_t nextUniqueId_ = 0;
  std::uint32_t pathTableSize_ = 0;
  std::uint32_t littleTable_ = 0;
  std::uint32_t bigTable_ = 0;
};

// audioTs is only checked here; its folder is laid out through root like the others. The new image
// replaces the caller's only on success, so a failed call leaves an earlier one in place.
long CreateUdfImage(TreeItem& root, TreeItem& videoTs, TreeItem& audioTs,
                    std::unique_ptr<DiscImage>& image, const std::string& label,
                    Failure& failure) {
  if (!root.isFolder || root.parent || videoTs.parent != &root || audioTs.parent != &root)
    return Fail(failure, kExceptionInvalidParameter,
                "The image needs a root folder holding VIDEO_TS and AUDIO_TS");
  auto made = std::make_unique<DiscImage>();
  if (long e = ImageLayout(root, videoTs, label).Build(*made, failure)) return e;
  image = std::move(made);
  return kExceptionNone;
}

void DestroyUdfImage(TreeItem&, std::unique_ptr<DiscImage>& image) { image.reset(); }

ImageReader::ImageReader(const DiscImage& image) : image_(image) {}

ImageReader::~ImageReader() {
  if (fd_ >= 0) ::close(fd_);
}

namespace {

long FileChanged(Failure& failure, const ImageFile& file) {
  return Fail(failure, kExceptionFileRead,
              "The file " + file.path.string() + " changed after the image was made", ESTALE);
}

// To be called straight after the failing call, while errno still holds its error.
long CannotRead(Failure& failure, const ImageFile& file) {
  return Fail(failure, kExceptionFileRead,
              "Cannot read " + file.path.string() + ": " + std::strerror(errno), errno);
}

// Size alone would miss a file rewritten to the same length, so the modification time has to match
// too.
bool Unchanged(const ImageFile& file, const struct stat& status) {
  return static_cast<std::uint64_t>(status.st_size) == file.size &&
         ModificationTime(status) == file.modified;
}

long WriteAll(int fd, const std::uint8_t* data, std::size_t size, std::uint64_t offset,
              Failure& failure) {
  // pwrite may take fewer bytes than asked, so the loop goes on from where it stopped. The
  // explicit offset leaves the descriptor's own position alone.
  while (size) {
    ssize_t n = ::pwrite(fd, data, size, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0)
      return Fail(failure, kExceptionWrite, std::string("Write error: ") + std::strerror(errno),
                  errno, {0x03, 0x0C, 0x00});
    data += n;
    size -= static_cast<std::size_t>(n);
    offset += static_cast<std::uint64_t>(n);
  }
  return kExceptionNone;
}

}  // namespace

long CheckImageFiles(const DiscImage& image, Failure& failure) {
  for (const ImageFile& file : image.Files()) {
    struct stat status {};
    // This asks about the path, not a descriptor the reader may have open, so a file deleted after
    // it was read still fails the check.
    if (::stat(file.path.c_str(), &status) != 0) return CannotRead(failure, file);
    if (!Unchanged(file, status)) return FileChanged(failure, file);
  }
  return kExceptionNone;
}

// Opens the file of the run once, checking that it is as it was.
bool ImageReader::Prepare(const ImageFile& file, Failure& failure) {
  // openFile_ is set only after the checks below pass. After a failure it still differs from
  // nextFile_, so the next call opens and checks the file again.
  if (openFile_ == nextFile_) return true;
  if (fd_ >= 0) ::close(fd_);
  // A file turned into a FIFO since the image was made fails as changed.
  fd_ = ::open(file.path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  struct stat st {};
  if (fd_ < 0 || ::fstat(fd_, &st) != 0) {
    CannotRead(failure, file);
    return false;
  }
  if (!Unchanged(file, st)) {
    FileChanged(failure, file);
    return false;
  }
  ::posix_fadvise(fd_, 0, 0, POSIX_FADV_SEQUENTIAL);
  openFile_ = nextFile_;
  return true;
}

ImageReader::Run ImageReader::NextRun(std::uint32_t limit) {
  const auto& files = image_.Files();
  // The list is ascending and position_ only grows, so nextFile_ never goes back. An empty file,
  // with 0 for both sector and count, is passed at once.
  while (nextFile_ < files.size() &&
         position_ >= files[nextFile_].firstSector + files[nextFile_].sectorCount)
    ++nextFile_;
  if (nextFile_ < files.size() && files[nextFile_].sectorCount &&
      position_ >= files[nextFile_].firstSector) {
    const ImageFile& file = files[nextFile_];
    // A run stops at the file's end: for a file of 10 sectors at sector 300, position 305 and
    // limit 32 give 5.
    return {&file, std::min(limit, file.firstSector + file.sectorCount - position_)};
  }
  return {nullptr, 1};
}

void ImageReader::FillSector(std::uint8_t* out) const {
  // A sector missing from the map lies in a gap, such as 0 to 15, and reads as zeros.
  if (const std::uint8_t* structure = image_.Structure(position_))
    std::memcpy(out, structure, kSectorSize);
  else
    std::memset(out, 0, kSectorSize);
}

// Reads size bytes of the open file from offset.
long ImageReader::ReadAll(const ImageFile& file, std::uint8_t* out, std::size_t size,
                          std::uint64_t offset, Failure& failure) {
  std::size_t got = 0;
  while (got < size) {
    ssize_t n = ::pread(fd_, out + got, size - got, static_cast<off_t>(offset + got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return CannotRead(failure, file);
    // End of file before size bytes means that the file has shrunk since Prepare checked it, so it
    // counts as changed.
    if (n == 0) return FileChanged(failure, file);
    got += static_cast<std::size_t>(n);
  }
  return kExceptionNone;
}

long ImageReader::ReadFileData(const ImageFile& file, std::uint8_t* out, std::uint32_t count,
                               Failure& failure) {
  if (!Prepare(file, failure)) return -1;
  // NextRun keeps count within the file's sectors, so offset is below file.size and the
  // subtraction cannot wrap. A file of 5000 bytes read whole gives want 5000, and 1144 zeros
  // complete its three sectors.
  std::uint64_t offset = std::uint64_t{position_ - file.firstSector} * kSectorSize;
  std::size_t want = static_cast<std::size_t>(
      std::min<std::uint64_t>(std::uint64_t{count} * kSectorSize, file.size - offset));
  if (ReadAll(file, out, want, offset, failure)) return -1;
  std::memset(out + want, 0, std::size_t{count} * kSectorSize - want);
  return count;
}

long ImageReader::CopyFileData(const ImageFile& file, int fd, std::uint64_t offset,
                               std::uint32_t count, Failure& failure) {
  if (!Prepare(file, failure)) return kExceptionFileRead;
  auto from = static_cast<off_t>(std::uint64_t{position_ - file.firstSector} * kSectorSize);
  auto to = static_cast<off_t>(offset);
  std::uint64_t want = std::min<std::uint64_t>(std::uint64_t{count} * kSectorSize,
                                               file.size - static_cast<std::uint64_t>(from));
  std::uint64_t got = 0;
  // copy_file_range moves from and to forward itself and may copy less than asked. An error ends
  // the loop without failing the call: from then marks the first byte not yet copied, and ReadAll
  // goes on there.
  while (got < want) {
    ssize_t n = ::copy_file_range(fd_, &from, fd, &to, want - got, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;  // not between these two files
    if (n == 0) return FileChanged(failure, file);
    got += static_cast<std::uint64_t>(n);
  }
  // What the kernel could not copy goes through memory; the last sector of a
  // file is padded with zeros.
  std::vector<std::uint8_t> rest(std::uint64_t{count} * kSectorSize - got, 0);
  // For a file of 5000 bytes, rest is just the 1144 zeros if the kernel copied everything, and all
  // 6144 bytes if it copied nothing.
  if (got < want)
    if (long e = ReadAll(file, rest.data(), want - got, static_cast<std::uint64_t>(from), failure))
      return e;
  return WriteAll(fd, rest.data(), rest.size(), offset + got, failure);
}

// A file that changed after its data went out, even one that grew while it
// was read, would leave a disc unlike the folder: the last sector, without
// which the disc is unreadable as UDF, waits for the files to be checked.
long ImageReader::CheckBeforeLastSector(Failure& failure) const {
  // The last sector is an anchor behind the partition, and no file run reaches into it, so the
  // loops in Read and CopyTo stand at exactly this position before giving it out.
  return position_ + 1 == image_.SectorCount() ? CheckImageFiles(image_, failure)
                                                : kExceptionNone;
}

long ImageReader::Read(std::uint8_t* out, std::uint32_t count, Failure& failure) {
  std::uint32_t done = 0;
  while (done < count && position_ < image_.SectorCount()) {
    if (CheckBeforeLastSector(failure)) return -1;
    Run run = NextRun(count - done);
    std::uint8_t* at = out + std::size_t{done} * kSectorSize;
    if (!run.file) FillSector(at);
    else if (ReadFileData(*run.file, at, run.sectors, failure) < 0) return -1;
    // Moves on only after the run is complete, so after a failure position_ is still at the run
    // that failed.
    position_ += run.sectors;
    done += run.sectors;
  }
  return done;
}

long ImageReader::CopyTo(int fd, std::uint64_t offset, std::uint32_t count,
                         std::uint32_t& copied, Failure& failure) {
  // Cleared first and raised after each run, so on failure it tells how many sectors were
  // completed before the failing run.
  copied = 0;
  while (copied < count && position_ < image_.SectorCount()) {
    if (long e = CheckBeforeLastSector(failure)) return e;
    Run run = NextRun(count - copied);
    // offset belongs to the first sector of this call, wherever position_ stands in the image.
    std::uint64_t at = offset + std::uint64_t{copied} * kSectorSize;
    long e;
    if (run.file) {
      e = CopyFileData(*run.file, fd, at, run.sectors, failure);
    } else {
      std::uint8_t sector[kSectorSize];
      FillSector(sector);
      e = WriteAll(fd, sector, kSectorSize, at, failure);
    }
    if (e) return e;
    position_ += run.sectors;
    copied += run.sectors;
  }
  return kExceptionNone;
}

}  // namespace burnkit
