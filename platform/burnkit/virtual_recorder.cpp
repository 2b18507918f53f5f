/*
 * Simulates disc recorders whose settings, media queue and planned failures are read from INI
 * files. FindVirtualRecorders turns each drive file into a FoundDevice whose open callback builds
 * a VirtualRecorder. Its operations first look for an injected failure, then those that need a
 * disc load the current medium from the file, and those that change the disc save it back. Writing
 * goes through WritableMedium, which refuses unsuitable discs, and then Transfer, which moves the
 * sectors chunk by chunk. Because settings and medium are reread on each call, an edit to the file
 * reaches a drive that is already open.
 */
#include "platform/burnkit/virtual_recorder.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <thread>

#include "platform/sys/ini_file.h"

namespace fs = std::filesystem;

namespace burnkit {

namespace {

constexpr char kDriveSection[] = "Drive";
constexpr char kMediaSection[] = "Media";
constexpr char kFailureSection[] = "Failures";
constexpr char kEmptyTray[] = "none";

// Splits at commas without trimming, so "A, B" gives "A" and " B". Once maxFields - 1 fields are
// cut off, the rest of the text stays whole in the last field: with a limit of 4,
// "13,5,03/0C/00,Bad, very bad" ends in "Bad, very bad". Empty text gives one empty field.
std::vector<std::string> SplitList(const std::string& text, std::size_t maxFields = SIZE_MAX) {
  std::vector<std::string> fields;
  std::size_t start = 0;
  while (fields.size() + 1 < maxFields) {
    std::size_t comma = text.find(',', start);
    if (comma == std::string::npos) break;
    fields.push_back(text.substr(start, comma - start));
    start = comma + 1;
  }
  fields.push_back(text.substr(start));
  return fields;
}

// The cast to unsigned char is needed because toupper is undefined for negative values, which a
// plain char above 127 may have.
bool SameText(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::toupper(static_cast<unsigned char>(x)) ==
                  std::toupper(static_cast<unsigned char>(y));
         });
}

// An injected failure of the operation, or 0.
long InjectedFailure(const fs::path& file, const char* operation, Failure& failure) {
  std::string spec = GetPrivateProfileString(kFailureSection, operation, "", file);
  if (spec.empty()) return kExceptionNone;
  auto fields = SplitList(spec, 4);
  // A short entry is padded with empty fields so the indexing below stays in range; an empty
  // number then reads as 0.
  fields.resize(4);
  ScsiFailure scsi;
  unsigned key = 0, asc = 0, ascq = 0;
  // The sense triple is taken only if all three hexadecimal numbers parse. "03/0C/00" gives 3, 12
  // and 0, while "03/0C" leaves the default ScsiFailure.
  if (std::sscanf(fields[2].c_str(), "%x/%x/%x", &key, &asc, &ascq) == 3)
    scsi = {static_cast<std::uint8_t>(key), static_cast<std::uint8_t>(asc),
            static_cast<std::uint8_t>(ascq)};
  long exception = std::strtol(fields[0].c_str(), nullptr, 10);
  // A missing or zero exception number becomes kExceptionInternal, since 0 would tell the caller
  // that the operation succeeded.
  return Fail(failure, exception ? exception : kExceptionInternal, fields[3],
              std::strtol(fields[1].c_str(), nullptr, 10), scsi);
}

// One queue entry in parsed form. Capacity and used count sectors, and a new track starts at
// sector number used.
struct Medium {
  std::string type;
  std::uint32_t capacity = 0;
  bool erasable = false;
  std::uint32_t used = 0;
  bool closed = false;
};

// Nearly all drive state lives in the file and not in the object, so a second VirtualRecorder on
// the same file sees the same disc. The exception is underrunProtection_, which starts off in each
// new object.
class VirtualRecorder : public Drive {
 public:
  // At least one sector per chunk is enforced, because a chunk of 0 would keep Transfer from
  // making progress.
  VirtualRecorder(fs::path file, int cacheSize)
      : file_(std::move(file)), chunkSectors_(static_cast<std::uint32_t>(std::max(cacheSize, 1))) {}

  long GetDeviceInformation(DeviceInformation& out, Failure& failure) override {
    if (long e = Injected("DeviceInformation", failure)) return e;
    // The cuts to 8, 16 and 4 characters match the fixed field widths of a SCSI INQUIRY reply.
    out.vendor = Setting("Vendor", "VPLYVEX").substr(0, 8);
    out.product = Setting("Product", "VIRTUAL DVD-RW").substr(0, 16);
    out.revision = Setting("Revision", "1.00").substr(0, 4);
    return kExceptionNone;
  }

  long GetCapabilities(ReadWriteCapabilities& out, Failure& failure) override {
    if (long e = Injected("Capabilities", failure)) return e;
    // DVD reading is derived from the write list: one writable DVD type of any kind turns on all
    // the DVD read flags. CD reading is reported regardless of the list.
    bool dvd = Writes("DVD-R") || Writes("DVD-RW") || Writes("DVD-RAM") || Writes("DVD+R") ||
               Writes("DVD+RW");
    out = {};
    out.cdRRead = out.cdRwRead = true;
    out.dvdRomRead = out.dvdRRead = out.dvdRamRead = dvd;
    out.cdRWrite = Writes("CD-R");
    out.cdRwWrite = Writes("CD-RW");
    out.testWrite = true;
    out.dvdRWrite = Writes("DVD-R") || Writes("DVD-RW");
    out.dvdRamWrite = Writes("DVD-RAM");
    return kExceptionNone;
  }

  long GetDvdPlusCapabilities(DvdPlusCapabilities& out, Failure& failure) override {
    if (long e = Injected("DvdPlusCapabilities", failure)) return e;
    out.dvdPlusRWrite = Writes("DVD+R");
    out.dvdPlusRwWrite = Writes("DVD+RW");
    out.dvdPlusRRead = out.dvdPlusRwRead = out.dvdPlusRWrite || out.dvdPlusRwWrite;
    return kExceptionNone;
  }

  long ProbeWriteModes(WriteModes& out, Failure& failure) override {
    if (long e = Injected("ProbeWriteModes", failure)) return e;
    out = {};
    out.trackAtOnce = Flag("TrackAtOnce", true);
    out.sessionAtOnce = true;
    return kExceptionNone;
  }

  long TestUnitReady(Failure& failure) override {
    if (long e = Injected("TestUnitReady", failure)) return e;
    Medium m;
    // LoadedMedium does the whole test. The parsed medium is dropped, but the call can still
    // advance the queue past an empty-tray entry.
    return LoadedMedium(m, failure);
  }

  long GetTrackInformation(TrackInformation& out, Failure& failure) override {
    if (long e = Injected("TrackInformation", failure)) return e;
    Medium m;
    if (long e = LoadedMedium(m, failure)) return e;
    out.nextWritableAddress = m.used;
    // The min keeps the unsigned subtraction from wrapping when the file claims more used sectors
    // than the capacity. With capacity 1000 and used 1200 the result is 0. A closed disc has no
    // free blocks, whatever is left on it.
    out.freeBlocks = m.closed ? 0 : m.capacity - std::min(m.used, m.capacity);
    return kExceptionNone;
  }

  long GetDiscInformation(DiscInformation& out, Failure& failure) override {
    if (long e = Injected("DiscInformation", failure)) return e;
    Medium m;
    if (long e = LoadedMedium(m, failure)) return e;
    out.erasable = m.erasable;
    out.capacity = m.capacity;
    // Closed is tested first, so a closed disc counts as complete even when its used count is 0.
    out.status = m.closed ? DiscStatus::kComplete
                 : m.used ? DiscStatus::kAppendable
                          : DiscStatus::kBlank;
    return kExceptionNone;
  }

  long GetBufferUnderrunProtection(bool& enabled, bool& supported, Failure& failure) override {
    if (long e = Injected("GetUnderrunProtection", failure)) return e;
    enabled = underrunProtection_;
    supported = Flag("UnderrunProtection", true);
    return kExceptionNone;
  }

  long SetBufferUnderrunProtection(bool on, Failure& failure) override {
    if (long e = Injected("SetUnderrunProtection", failure)) return e;
    // Only switching on needs the drive's support; switching off succeeds on any drive.
    if (on && !Flag("UnderrunProtection", true))
      return Fail(failure, kExceptionUnsupported, "The drive has no buffer underrun protection",
                  EOPNOTSUPP);
    underrunProtection_ = on;
    return kExceptionNone;
  }

  // The speeds are not stored and do not affect Transfer, whose pace comes from the Throttle
  // setting.
  long SetSpeeds(int, int, Failure& failure) override { return Injected("SetSpeeds", failure); }

  long Blank(BlankMode, const WriteControl&, Failure& failure) override {
    if (long e = Injected("Blank", failure)) return e;
    Medium m;
    if (long e = LoadedMedium(m, failure)) return e;
    // Only the erasable flag decides here, so a closed disc can be blanked and becomes writable
    // again. The blank mode makes no difference.
    if (!m.erasable)
      return Fail(failure, kExceptionIncompatibleMedium, "The " + m.type + " disc cannot be blanked",
                  EROFS, {0x05, 0x30, 0x05});
    m.used = 0;
    m.closed = false;
    SaveMedium(m);
    // The image is emptied along with the medium's counters. The existence check is needed because
    // resize_file throws when the file is absent, as it may be before the first write.
    if (fs::exists(ImageFile())) fs::resize_file(ImageFile(), 0);
    return kExceptionNone;
  }

  long PowerCalibration(Failure& failure) override {
    return Injected("PowerCalibration", failure);
  }

  // A test write runs the same medium checks and reads the whole image, but opens no image file
  // and leaves the medium entry as it was. A real write appends at the used position: with 1000
  // sectors used, an image of 500 fills sectors 1000 to 1499 and used becomes 1500.
  long WriteTrackAtOnce(const DiscImage& image, bool testWrite, const WriteControl& control,
                        Failure& failure) override {
    if (long e = Injected("WriteTrackAtOnce", failure)) return e;
    Medium m;
    if (long e = WritableMedium(image, m, failure)) return e;
    int fd = -1;
    if (!testWrite) {
      // The file is truncated only for a disc without used sectors. On a later track, truncation
      // would destroy the tracks before it.
      fd = ::open(ImageFile().c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | (m.used ? 0 : O_TRUNC),
                  0644);
      if (fd < 0)
        return Fail(failure, kExceptionWrite,
                    "Cannot write " + ImageFile().string() + ": " + std::strerror(errno), errno);
    }
    std::uint32_t start = m.used;
    std::uint64_t written = 0;
    long result = Transfer(image, fd, start, written, control, failure);
    if (fd >= 0) {
      // Delayed write errors can surface at close, so its result counts too, but it must not
      // replace an earlier failure from Transfer.
      if (::close(fd) != 0 && result == kExceptionNone)
        result = Fail(failure, kExceptionWrite, std::string("Cannot finish the image: ") +
                                                    std::strerror(errno), errno);
      // The used count is saved after a failed or cancelled write as well, so chunks already
      // written stay consumed, as on a real disc. WritableMedium has checked that the image fits,
      // which keeps the sum within the 32-bit capacity.
      m.used = start + static_cast<std::uint32_t>(written);
      SaveMedium(m);
    }
    return result;
  }

  long CloseDisc(Failure& failure) override {
    if (long e = Injected("CloseDisc", failure)) return e;
    Medium m;
    if (long e = LoadedMedium(m, failure)) return e;
    // A disc with nothing on it stays open, so closing it does not stop a later write.
    if (m.used) m.closed = true;
    SaveMedium(m);
    return kExceptionNone;
  }

  long Eject(Failure& failure) override {
    if (long e = Injected("Eject", failure)) return e;
    // Ejecting moves to the next queue entry. The old entry keeps its used and closed values, so
    // setting Current back brings the same disc state back.
    WritePrivateProfileString(kMediaSection, "Current", std::to_string(CurrentIndex() + 1), file_);
    return kExceptionNone;
  }

 private:
  std::string Setting(const char* key, const char* fallback) const {
    return GetPrivateProfileString(kDriveSection, key, fallback, file_);
  }
  bool Flag(const char* key, bool fallback) const {
    return GetPrivateProfileInt(kDriveSection, key, fallback ? 1 : 0, file_) != 0;
  }
  // Compares whole list items, so "DVD-R" does not match "DVD-RW". The items are not trimmed, so
  // the Write list must have no spaces around its commas.
  bool Writes(const std::string& type) const {
    auto types = SplitList(Setting("Write", "DVD-R,DVD-RW,DVD+R,DVD+RW"));
    return std::any_of(types.begin(), types.end(),
                       [&](const std::string& t) { return SameText(t, type); });
  }
  fs::path ImageFile() const {
    std::string name = Setting("Image", "");
    fs::path folder = file_.parent_path();
    // By default "a.drive" gets "a.img" beside it. A relative Image name is resolved against the
    // drive file's folder, while an absolute one replaces that folder, as the path operator /
    // defines.
    return name.empty() ? folder / (file_.stem().string() + ".img") : folder / name;
  }

  long Injected(const char* operation, Failure& failure) const {
    return InjectedFailure(file_, operation, failure);
  }

  int CurrentIndex() const { return GetPrivateProfileInt(kMediaSection, "Current", 0, file_); }
  std::string MediumKey() const { return "Medium" + std::to_string(CurrentIndex()); }

  // The medium in the tray; an empty-tray entry is passed over once it has
  // been seen, as if the user put the next disc in.
  long LoadedMedium(Medium& m, Failure& failure) {
    // Both a missing entry and "none" mean no disc, but only "none" advances Current. With
    // Medium1=none and Current=1, the first call fails and stores 2, and the next call loads
    // Medium2. Past the end of the queue the index stays put and each call fails.
    std::string entry = GetPrivateProfileString(kMediaSection, MediumKey(), "", file_);
    if (entry.empty() || SameText(entry, kEmptyTray)) {
      if (!entry.empty())
        WritePrivateProfileString(kMediaSection, "Current", std::to_string(CurrentIndex() + 1),
                                  file_);
      return Fail(failure, kExceptionMediumNotPresent, "Medium not present", ENOMEDIUM,
                  {0x02, 0x3A, 0x00});
    }
    auto fields = SplitList(entry);
    // Trailing fields may be left out of an entry: they become empty and read as 0 or false.
    fields.resize(5);
    m.type = fields[0];
    m.capacity = static_cast<std::uint32_t>(std::strtoul(fields[1].c_str(), nullptr, 10));
    m.erasable = std::atoi(fields[2].c_str()) != 0;
    m.used = static_cast<std::uint32_t>(std::strtoul(fields[3].c_str(), nullptr, 10));
    m.closed = std::atoi(fields[4].c_str()) != 0;
    return kExceptionNone;
  }

  // Writes the fields in the order LoadedMedium parses them, so the two must change together. The
  // key comes from the current index, so the medium must be saved before that index moves.
  void SaveMedium(const Medium& m) const {
    std::ostringstream entry;
    entry << m.type << ',' << m.capacity << ',' << m.erasable << ',' << m.used << ',' << m.closed;
    WritePrivateProfileString(kMediaSection, MediumKey(), entry.str(), file_);
  }

  // Loads the medium and checks it in a fixed order: closed, then type, then space. The first
  // obstacle is the one reported, so a closed disc that is also full gives "The disc is closed".
  long WritableMedium(const DiscImage& image, Medium& m, Failure& failure) {
    if (long e = LoadedMedium(m, failure)) return e;
    if (m.closed)
      return Fail(failure, kExceptionIncompatibleMedium, "The disc is closed", EROFS,
                  {0x05, 0x21, 0x00});
    if (!Writes(m.type))
      return Fail(failure, kExceptionIncompatibleMedium, "The drive cannot write " + m.type + " discs",
                  EMEDIUMTYPE, {0x05, 0x30, 0x05});
    std::uint32_t free = m.capacity - std::min(m.used, m.capacity);
    if (image.SectorCount() > free)
      return Fail(failure, kExceptionNotEnoughSpace,
                  "The image of " + std::to_string(image.SectorCount()) +
                      " sectors does not fit in the " + std::to_string(free) +
                      " free sectors of the disc",
                  ENOSPC);
    return kExceptionNone;
  }

  // Moves the image in chunks and keeps written up to date after each one, so the caller knows how
  // far it got even when this returns a failure.
  long Transfer(const DiscImage& image, int fd, std::uint32_t start, std::uint64_t& written,
                const WriteControl& control, Failure& failure) {
    const std::uint64_t total = image.SectorCount();
    const auto throttle = static_cast<std::uint64_t>(
        std::max(0, GetPrivateProfileInt(kDriveSection, "Throttle", 0, file_)));
    const auto began = std::chrono::steady_clock::now();
    ImageReader reader(image);
    // Only a test write needs this buffer; a real write hands the descriptor to the reader.
    std::vector<std::uint8_t> buffer(fd < 0 ? std::size_t{chunkSectors_} * kSectorSize : 0);
    while (written < total) {
      std::uint32_t sectors = 0;
      if (fd >= 0) {
        // The 64-bit type of written makes the whole byte offset 64-bit, so images beyond 4 GB do
        // not wrap.
        if (long e = reader.CopyTo(fd, (start + written) * kSectorSize, chunkSectors_, sectors,
                                   failure))
          return e;
      } else {
        long read = reader.Read(buffer.data(), chunkSectors_, failure);  // a test write
        if (read < 0) return kExceptionFileRead;
        sectors = static_cast<std::uint32_t>(read);
      }
      written += sectors;
      if (throttle)
        std::this_thread::sleep_until(
            began + std::chrono::microseconds(written * kSectorSize * 1000000 / throttle));
      if (control.progress) control.progress(total, written);
      // The cancel flag is looked at between chunks, so a chunk in progress is finished and
      // counted first.
      if (control.cancel && control.cancel->load()) return Cancelled(failure);
    }
    return kExceptionNone;
  }

  fs::path file_;
  std::uint32_t chunkSectors_;
  bool underrunProtection_ = false;
};

}  // namespace

// A folder that cannot be opened gives an empty list, because the iterator then equals the end
// iterator.
std::vector<FoundDevice> FindVirtualRecorders(const fs::path& folder) {
  std::vector<fs::path> files;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(folder, error))
    if (entry.path().extension() == ".drive" && entry.is_regular_file(error))
      files.push_back(entry.path());
  // Directory order is unspecified, and the target number is the index in this list, so sorting
  // keeps addresses stable. Adding a file still shifts the numbers of those sorted after it.
  std::sort(files.begin(), files.end());
  std::vector<FoundDevice> devices;
  for (std::size_t i = 0; i < files.size(); ++i) {
    fs::path file = files[i];
    FoundDevice device;
    device.address = {kVirtualRecorderPort, 0, static_cast<int>(i), 0};
    device.name = GetPrivateProfileString(kDriveSection, "Device",
                                          "virtual:" + file.stem().string(), file);
    // The path is captured by value because the callback outlives this loop. A CreateBurner
    // failure therefore shows up on opening, while the device is still listed.
    device.open = [file](int cacheSize, std::unique_ptr<Drive>& drive, Failure& failure) -> long {
      if (long e = InjectedFailure(file, "CreateBurner", failure)) return e;
      drive = std::make_unique<VirtualRecorder>(file, cacheSize);
      return kExceptionNone;
    };
    devices.push_back(std::move(device));
  }
  return devices;
}

}  // namespace burnkit
