#include "platform/burnkit/libburn_drive.h"

#include <libburn/libburn.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <string_view>
#include <thread>
#include <unistd.h>

// libburn declares its C interface inside this namespace when read as C++.
using namespace burn;

namespace burnkit {

namespace {

constexpr auto kPollInterval = std::chrono::milliseconds(100);

// libburn's fifo between the image and the drive. Its threads nap for a
// fixed time whenever the fifo is full or empty, so a fifo of a few sectors
// caps the speed far below a DVD writer's 33 MB/s: it is sized in megabytes,
// the kit's cache size only sets how much of the image is read at a time.
constexpr int kFifoMegabytes = 16;
constexpr int kFifoChunks = kFifoMegabytes * (1 << 20) / kSectorSize;

// libburn's debug message that a drive's write thread is ending. The drive
// reports idle while that thread still winds the write down (closing and
// syncing a pseudo-drive's file), touching the disc and its sources.
constexpr int kWriteThreadEnded = 0x00020178;

constexpr char kStdioPrefix[] = "stdio:";

bool g_printFailures = false;

// libburn may install handlers of its own; whatever it does, the program's
// dispositions are put back.
class SignalDispositions {
 public:
  SignalDispositions() {
    for (int s = 1; s < NSIG; ++s) saved_[s].valid = ::sigaction(s, nullptr, &saved_[s].action) == 0;
  }
  ~SignalDispositions() {
    for (int s = 1; s < NSIG; ++s)
      if (saved_[s].valid) ::sigaction(s, &saved_[s].action, nullptr);
  }

 private:
  struct Saved {
    struct sigaction action {};
    bool valid = false;
  };
  std::array<Saved, NSIG> saved_{};
};

void ApplyMessageSeverities() {
  // Queued down to debug messages: the end of a write thread is one.
  char queue[] = "DEBUG";
  char printAll[] = "FAILURE";
  char printNone[] = "NEVER";
  char prefix[] = "libburn: ";
  burn_msgs_set_severities(queue, g_printFailures ? printAll : printNone, prefix);
}

void DiscardMessages() {
  char never[] = "NEVER";
  int code = 0, osErrno = 0;
  char text[BURN_MSGS_MESSAGE_LEN];
  char severity[80];
  burn_msgs_obtain(never, &code, text, &osErrno, severity);
}

int SeverityNumber(const char* name) {
  int number = 0;
  burn_text_to_sev(const_cast<char*>(name), &number, 0);
  return number;
}

// What libburn queued since the last look: its most recent failure and
// whether a write thread has ended.
struct QueuedMessages {
  std::string failureText;
  long status = 0;
  bool writeThreadEnded = false;

  void Collect() {
    static const int kSorry = SeverityNumber("SORRY");
    char all[] = "ALL";
    int code = 0, osErrno = 0;
    char text[BURN_MSGS_MESSAGE_LEN];
    char severity[80];
    while (burn_msgs_obtain(all, &code, text, &osErrno, severity) > 0) {
      if (code == kWriteThreadEnded) writeThreadEnded = true;
      if (SeverityNumber(severity) >= kSorry) {
        failureText = text;
        status = osErrno ? osErrno : code;
      }
    }
  }
};

// The most recent failure libburn queued, as the failure's text and status.
long LibburnFailure(Failure& failure, long exception, const std::string& fallback,
                    QueuedMessages messages = {}) {
  messages.Collect();
  return Fail(failure, exception, messages.failureText.empty() ? fallback : messages.failureText,
              messages.status);
}

bool IsOverwriteable(int profile) {
  switch (profile) {
    case 0x12: case 0x13: case 0x1A: case 0x43: case 0xFFFF: return true;
    default: return false;
  }
}

// The image as a libburn source; it is read by libburn's own thread.
struct ImageSource {
  const DiscImage* image;
  ImageReader reader;
  std::vector<std::uint8_t> buffer;
  std::size_t offset = 0;
  std::size_t filled = 0;
  Failure failure;  // filled before exception is set
  std::atomic<long> exception{kExceptionNone};
  std::atomic<std::uint64_t> delivered{0};  // bytes handed to libburn

  ImageSource(const DiscImage& image, int cacheSectors)
      : image(&image), reader(image), buffer(std::size_t(cacheSectors) * kSectorSize) {}

  static int Read(burn_source* source, unsigned char* out, int size) {
    auto* self = static_cast<ImageSource*>(source->data);
    int done = 0;
    while (done < size) {
      if (self->offset == self->filled) {
        long sectors = self->reader.Read(self->buffer.data(),
                                         static_cast<std::uint32_t>(self->buffer.size() / kSectorSize),
                                         self->failure);
        if (sectors < 0) {
          self->exception = kExceptionFileRead;
          return -1;
        }
        if (sectors == 0) return done;
        self->offset = 0;
        self->filled = static_cast<std::size_t>(sectors) * kSectorSize;
      }
      std::size_t take = std::min<std::size_t>(size - done, self->filled - self->offset);
      std::memcpy(out + done, self->buffer.data() + self->offset, take);
      self->offset += take;
      done += static_cast<int>(take);
    }
    self->delivered += static_cast<std::uint64_t>(done);
    return done;
  }
  static off_t Size(burn_source* source) {
    auto* self = static_cast<ImageSource*>(source->data);
    return static_cast<off_t>(self->image->SectorCount()) * kSectorSize;
  }
  static int SetSize(burn_source*, off_t) { return 1; }
  static void Free(burn_source* source) { delete static_cast<ImageSource*>(source->data); }
};

// What a write hands to libburn's threads: the image source, the fifo that
// reads it in a thread of its own, and the disc, session and track. Freed
// only once the write thread has ended; freeing the fifo ends its thread
// before the image source goes.
class WriteJob {
 public:
  WriteJob(const DiscImage& image, int cacheSectors)
      : state_(new ImageSource(image, cacheSectors)),
        // libburn frees the source with free().
        source_(static_cast<burn_source*>(std::calloc(1, sizeof(burn_source)))) {
    source_->refcount = 1;
    source_->read = &ImageSource::Read;
    source_->get_size = &ImageSource::Size;
    source_->set_size = &ImageSource::SetSize;
    source_->free_data = &ImageSource::Free;
    source_->data = state_;
    fifo_ = burn_fifo_source_new(source_, kSectorSize, kFifoChunks, 0);
    disc_ = burn_disc_create();
    session_ = burn_session_create();
    track_ = burn_track_create();
    burn_disc_add_session(disc_, session_, BURN_POS_END);
    burn_track_define_data(track_, 0, 0, 1, BURN_MODE1);
    burn_track_set_source(track_, fifo_);
    burn_session_add_track(session_, track_, BURN_POS_END);
  }
  ~WriteJob() {
    burn_track_free(track_);
    burn_session_free(session_);
    burn_disc_free(disc_);
    burn_source_free(fifo_);
    burn_source_free(source_);  // frees state_ through ImageSource::Free
  }
  WriteJob(const WriteJob&) = delete;
  WriteJob& operator=(const WriteJob&) = delete;

  burn_disc* Disc() const { return disc_; }
  const ImageSource& Source() const { return *state_; }

 private:
  ImageSource* state_;
  burn_source* source_;
  burn_source* fifo_ = nullptr;
  burn_disc* disc_ = nullptr;
  burn_session* session_ = nullptr;
  burn_track* track_ = nullptr;
};

// A pseudo-drive that is a regular file keeps whatever lay past the image
// from an earlier, larger disc: it is cut where the image ends.
long EndFileAtImage(const std::string& path, std::uint64_t bytes, Failure& failure) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK);
  struct stat status {};
  long result = kExceptionNone;
  if (fd >= 0 && ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) &&
      static_cast<std::uint64_t>(status.st_size) > bytes &&
      ::ftruncate(fd, static_cast<off_t>(bytes)) != 0)
    result = Fail(failure, kExceptionWrite,
                  "Cannot cut " + path + " to the image's size: " + std::strerror(errno), errno);
  if (fd >= 0) ::close(fd);
  return result;
}

class LibburnDrive : public Drive {
 public:
  LibburnDrive(const std::string& adr, burn_drive_info* info, int cacheSectors)
      : adr_(adr), info_(info), drive_(info->drive), cacheSectors_(std::max(cacheSectors, 16)) {}
  ~LibburnDrive() override {
    if (!released_) burn_drive_release(drive_, 0);
    burn_drive_info_free(info_);
  }

  long GetDeviceInformation(DeviceInformation& out, Failure&) override {
    out.vendor = info_->vendor;
    out.product = info_->product;
    out.revision = info_->revision;
    return kExceptionNone;
  }

  long GetCapabilities(ReadWriteCapabilities& out, Failure&) override {
    out = {};
    out.cdRRead = info_->read_cdr;
    out.cdRwRead = info_->read_cdrw;
    out.dvdRomRead = info_->read_dvdrom;
    out.dvdRRead = info_->read_dvdr;
    out.dvdRamRead = info_->read_dvdram;
    out.cdRWrite = info_->write_cdr;
    out.cdRwWrite = info_->write_cdrw;
    out.testWrite = info_->write_simulate;
    // A pseudo-drive writes the disc into a file and takes any DVD image,
    // although libburn names no media it writes.
    out.dvdRWrite = info_->write_dvdr || IsPseudoDrive();
    out.dvdRamWrite = info_->write_dvdram;
    return kExceptionNone;
  }

  long GetDvdPlusCapabilities(DvdPlusCapabilities& out, Failure&) override {
    int count = 0;
    int profiles[64];
    char current[64];
    out = {};
    if (burn_drive_get_all_profiles(drive_, &count, profiles, current) > 0) {
      for (int i = 0; i < count; ++i) {
        if (profiles[i] == 0x1B || profiles[i] == 0x2B) out.dvdPlusRWrite = true;
        if (profiles[i] == 0x1A) out.dvdPlusRwWrite = true;
      }
    }
    out.dvdPlusRRead = out.dvdPlusRWrite;
    out.dvdPlusRwRead = out.dvdPlusRwWrite;
    return kExceptionNone;
  }

  long ProbeWriteModes(WriteModes& out, Failure&) override {
    out = {};
    out.trackAtOnce = (info_->tao_block_types & BURN_BLOCK_MODE1) != 0 || IsPseudoDrive();
    out.sessionAtOnce = info_->sao_block_types != 0;
    out.raw = info_->raw_block_types != 0;
    out.packet = info_->packet_block_types != 0;
    return kExceptionNone;
  }

  long TestUnitReady(Failure& failure) override {
    switch (burn_disc_get_status(drive_)) {
      case BURN_DISC_EMPTY:
        return Fail(failure, kExceptionMediumNotPresent, "Medium not present", ENOMEDIUM,
                    {0x02, 0x3A, 0x00});
      case BURN_DISC_UNREADY:
      case BURN_DISC_UNGRABBED:
        return Fail(failure, kExceptionDeviceBusy, "The drive is not ready", EBUSY,
                    {0x02, 0x04, 0x00});
      case BURN_DISC_UNSUITABLE:
        return Fail(failure, kExceptionIncompatibleMedium, "The medium is not suitable",
                    EMEDIUMTYPE, {0x05, 0x30, 0x00});
      default:
        return kExceptionNone;
    }
  }

  long GetTrackInformation(TrackInformation& out, Failure& failure) override {
    if (long e = TestUnitReady(failure)) return e;
    out = {};
    out.freeBlocks = static_cast<std::uint32_t>(burn_disc_available_space(drive_, nullptr) / kSectorSize);
    enum burn_disc_status status = burn_disc_get_status(drive_);
    if (status == BURN_DISC_APPENDABLE) {
      int lba = 0, nwa = 0;
      if (burn_disc_track_lba_nwa(drive_, nullptr, 0, &lba, &nwa) > 0)
        out.nextWritableAddress = static_cast<std::uint32_t>(nwa);
    } else if (status == BURN_DISC_FULL) {
      int capacity = 0;
      burn_get_read_capacity(drive_, &capacity, 0);
      out.nextWritableAddress = static_cast<std::uint32_t>(std::max(capacity, 1));
      out.freeBlocks = 0;
    }
    return kExceptionNone;
  }

  long GetDiscInformation(DiscInformation& out, Failure& failure) override {
    if (long e = TestUnitReady(failure)) return e;
    out.erasable = burn_disc_erasable(drive_) != 0;
    switch (burn_disc_get_status(drive_)) {
      case BURN_DISC_APPENDABLE: out.status = DiscStatus::kAppendable; break;
      case BURN_DISC_FULL: out.status = DiscStatus::kComplete; break;
      default: out.status = DiscStatus::kBlank; break;
    }
    // What a used sequential disc holds after blanking is known only then.
    out.capacity = out.status == DiscStatus::kBlank || IsOverwriteable(Profile())
                       ? static_cast<std::uint32_t>(burn_disc_available_space(drive_, nullptr) / kSectorSize)
                       : 0;
    return kExceptionNone;
  }

  long GetBufferUnderrunProtection(bool& enabled, bool& supported, Failure&) override {
    burn_write_opts* opts = burn_write_opts_new(drive_);
    supported = burn_write_opts_set_underrun_proof(opts, 1) == 1;
    burn_write_opts_free(opts);
    enabled = underrunProof_;
    return kExceptionNone;
  }

  long SetBufferUnderrunProtection(bool on, Failure&) override {
    underrunProof_ = on;
    return kExceptionNone;
  }

  long SetSpeeds(int readKBps, int writeKBps, Failure&) override {
    auto speed = [](int kbps) { return kbps == kMaximumSpeed ? 0 : kbps; };
    burn_drive_set_speed(drive_, speed(readKBps), speed(writeKBps));
    return kExceptionNone;
  }

  long Blank(BlankMode mode, const WriteControl& control, Failure& failure) override {
    if (IsOverwriteable(Profile())) return kExceptionNone;  // written over in place
    if (!burn_disc_erasable(drive_))
      return Fail(failure, kExceptionIncompatibleMedium, "The disc cannot be blanked", EROFS,
                  {0x05, 0x30, 0x05});
    DiscardMessages();
    burn_disc_erase(drive_, mode == BlankMode::kMinimal ? 1 : 0);
    WaitUntilIdle(control);
    if (burn_disc_get_status(drive_) != BURN_DISC_BLANK)
      return LibburnFailure(failure, kExceptionScsiCommand, "Blanking the disc failed");
    return kExceptionNone;
  }

  long PowerCalibration(Failure&) override { return kExceptionNone; }  // done by the write

  long WriteTrackAtOnce(const DiscImage& image, bool testWrite, const WriteControl& control,
                        Failure& failure) override {
    std::uint64_t bytes = std::uint64_t{image.SectorCount()} * kSectorSize;
    burn_write_opts* opts = burn_write_opts_new(drive_);
    burn_write_opts_set_write_type(opts, BURN_WRITE_TAO, BURN_BLOCK_MODE1);
    burn_write_opts_set_multi(opts, 0);
    burn_write_opts_set_simulate(opts, testWrite ? 1 : 0);
    burn_write_opts_set_underrun_proof(opts, underrunProof_ ? 1 : 0);
    burn_write_opts_set_perform_opc(opts, 1);
    off_t space = burn_disc_available_space(drive_, opts);
    if (space >= 0 && bytes > static_cast<std::uint64_t>(space)) {
      burn_write_opts_free(opts);
      return Fail(failure, kExceptionNotEnoughSpace,
                  "The image of " + std::to_string(image.SectorCount()) +
                      " sectors does not fit in the " + std::to_string(space / kSectorSize) +
                      " free sectors of the disc",
                  ENOSPC);
    }
    long result = Write(image, opts, control, failure);
    burn_write_opts_free(opts);
    return result;
  }

  long CloseDisc(Failure&) override { return kExceptionNone; }  // the write closes the disc

  long Eject(Failure&) override {
    burn_drive_release(drive_, 1);
    released_ = true;
    return kExceptionNone;
  }

 private:
  bool IsPseudoDrive() const { return burn_drive_get_drive_role(drive_) != 1; }

  std::string PseudoDrivePath() const {
    std::string_view prefix = kStdioPrefix;
    return adr_.starts_with(prefix) ? adr_.substr(prefix.size()) : adr_;
  }

  int Profile() const {
    int profile = 0;
    char name[80];
    burn_disc_get_profile(drive_, &profile, name);
    return profile;
  }

  // Blanking: libburn counts 0x10000 steps.
  void WaitUntilIdle(const WriteControl& control) {
    burn_progress progress{};
    while (burn_drive_get_status(drive_, &progress) != BURN_DRIVE_IDLE) {
      if (control.progress)
        control.progress(static_cast<std::uint64_t>(std::max(progress.sectors, 1)),
                         static_cast<std::uint64_t>(std::max(progress.sector, 0)));
      std::this_thread::sleep_for(kPollInterval);
    }
  }

  long Write(const DiscImage& image, burn_write_opts* opts, const WriteControl& control,
             Failure& failure) {
    std::uint64_t bytes = std::uint64_t{image.SectorCount()} * kSectorSize;
    WriteJob job(image, cacheSectors_);
    const ImageSource& source = job.Source();
    DiscardMessages();
    {
      SignalDispositions keep;
      burn_disc_write(opts, job.Disc());
    }
    // An accepted write leaves the drive spawning its thread; a refused one
    // leaves it idle and starts none.
    bool started = burn_drive_get_status(drive_, nullptr) != BURN_DRIVE_IDLE;
    bool cancelled = Follow(image, control, source.exception);
    QueuedMessages messages;
    if (started) WaitForWriteThread(messages);
    bool wroteWell = burn_drive_wrote_well(drive_) == 1;
    // libburn can refuse a write without a failure of its own (a drive still
    // busy with an earlier one): only a write that took the whole image went well.
    bool whole = source.delivered == bytes;

    if (cancelled) return Cancelled(failure);
    if (long exception = source.exception) {
      failure = source.failure;
      return exception;
    }
    if (!wroteWell || !whole)
      return LibburnFailure(failure, kExceptionWrite, "The write failed", messages);
    if (burn_drive_get_drive_role(drive_) == 2)
      if (long e = EndFileAtImage(PseudoDrivePath(), bytes, failure)) return e;
    if (control.progress) control.progress(image.SectorCount(), image.SectorCount());
    return kExceptionNone;
  }

  static void WaitForWriteThread(QueuedMessages& messages) {
    for (messages.Collect(); !messages.writeThreadEnded; messages.Collect())
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }

  // Reports progress until the drive is idle again; true when cancelled. The
  // drive is also stopped when the image cannot be read any more, so that it
  // does not pad the track and close the disc as if the write went well.
  bool Follow(const DiscImage& image, const WriteControl& control,
              const std::atomic<long>& sourceFailure) {
    auto cancelled = [&] { return control.cancel && control.cancel->load(); };
    bool stopped = false;
    burn_progress progress{};
    // The write starts in a thread of libburn; wait until it is under way.
    while (burn_drive_get_status(drive_, &progress) == BURN_DRIVE_SPAWNING)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    while (burn_drive_get_status(drive_, &progress) != BURN_DRIVE_IDLE) {
      if (control.progress && progress.sectors > 0)
        control.progress(image.SectorCount(), static_cast<std::uint64_t>(std::max(progress.sector, 0)));
      if (!stopped && (cancelled() || sourceFailure.load())) {
        burn_drive_cancel(drive_);
        stopped = true;
      }
      std::this_thread::sleep_for(kPollInterval);
    }
    return cancelled();
  }

  std::string adr_;
  burn_drive_info* info_;
  burn_drive* drive_;
  int cacheSectors_;
  bool underrunProof_ = false;
  bool released_ = false;
};

long OpenLibburnDrive(const std::string& adr, int cacheSize, std::unique_ptr<Drive>& drive,
                      Failure& failure) {
  DiscardMessages();
  burn_drive_info* info = nullptr;
  std::string address = adr;
  if (burn_drive_scan_and_grab(&info, address.data(), 1) <= 0 || !info)
    return LibburnFailure(failure, kExceptionDeviceNotFound, "Cannot open the drive " + adr);
  drive = std::make_unique<LibburnDrive>(adr, info, cacheSize);
  return kExceptionNone;
}

FoundDevice Device(const std::string& adr, DeviceAddress address) {
  FoundDevice device;
  device.address = address;
  device.name = adr;
  device.open = [adr](int cacheSize, std::unique_ptr<Drive>& drive, Failure& failure) {
    return OpenLibburnDrive(adr, cacheSize, drive, failure);
  };
  return device;
}

}  // namespace

long StartLibburn(Failure& failure) {
  SignalDispositions keep;
  if (!burn_initialize())
    return Fail(failure, kExceptionInternal, "The drive library could not be started");
  ApplyMessageSeverities();
  return kExceptionNone;
}

void StopLibburn() {
  SignalDispositions keep;
  burn_finish();
}

void SetLibburnMessages(bool printFailures) {
  g_printFailures = printFailures;
  ApplyMessageSeverities();
}

std::vector<FoundDevice> FindLibburnDrives(bool realDrives,
                                           const std::vector<std::string>& pseudoDrives) {
  std::vector<FoundDevice> devices;
  if (realDrives) {
    burn_drive_info* infos = nullptr;
    unsigned int count = 0;
    int scanned;
    while ((scanned = burn_drive_scan(&infos, &count)) == 0) {
    }
    if (scanned > 0) {
      for (unsigned int i = 0; i < count; ++i) {
        char adr[BURN_DRIVE_ADR_LEN] = {};
        bool named = burn_drive_get_adr(&infos[i], adr) > 0;
        // The scan locks every drive; only the burner objects hold one later.
        burn_drive_info_forget(&infos[i], 0);
        if (!named) continue;
        int bus = 0, host = 0, channel = 0, target = 0, lun = 0;
        DeviceAddress address{kUnaddressedDrivePort, 0, static_cast<int>(i), 0};
        if (burn_drive_obtain_scsi_adr(adr, &bus, &host, &channel, &target, &lun) > 0)
          address = {host, channel, target, lun};
        devices.push_back(Device(adr, address));
      }
      burn_drive_info_free(infos);
    }
  }
  for (std::size_t i = 0; i < pseudoDrives.size(); ++i)
    devices.push_back(Device(pseudoDrives[i], {kPseudoDrivePort, 0, static_cast<int>(i), 0}));
  return devices;
}

}  // namespace burnkit
