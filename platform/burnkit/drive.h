// What a recorder backend gives the kit: the drives it finds, and a drive
// object per burner that carries out the drive operations.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/burnkit/disc_image.h"
#include "platform/burnkit/kit_failure.h"

namespace burnkit {

struct DeviceInformation {
  std::string vendor;
  std::string product;
  std::string revision;
};

// Ten flags; the ninth and tenth are the DVD write capabilities.
struct ReadWriteCapabilities {
  bool cdRRead = false, cdRwRead = false, dvdRomRead = false, dvdRRead = false,
       dvdRamRead = false, cdRWrite = false, cdRwWrite = false, testWrite = false,
       dvdRWrite = false, dvdRamWrite = false;
};

// Four flags; the third and fourth are the DVD+ write capabilities.
struct DvdPlusCapabilities {
  bool dvdPlusRRead = false, dvdPlusRwRead = false, dvdPlusRWrite = false,
       dvdPlusRwWrite = false;
};

struct WriteModes {
  bool trackAtOnce = false, sessionAtOnce = false, raw = false, packet = false;
};

struct TrackInformation {
  std::uint32_t nextWritableAddress = 0;  // 0 on a blank disc
  std::uint32_t freeBlocks = 0;
};

enum class DiscStatus { kBlank, kAppendable, kComplete };

struct DiscInformation {
  bool erasable = false;
  DiscStatus status = DiscStatus::kBlank;
  std::uint32_t capacity = 0;  // sectors the disc holds once blank; 0 when the drive cannot tell
};

// The speed value that asks for the drive's largest speed.
constexpr int kMaximumSpeed = 0xFFFF;

enum class BlankMode { kMinimal = 0, kFull = 1 };

// Progress (total and written sectors) is reported on the calling thread;
// cancel is polled after every report.
struct WriteControl {
  std::function<void(std::uint64_t total, std::uint64_t written)> progress;
  const std::atomic<bool>* cancel = nullptr;
};

class Drive {
 public:
  virtual ~Drive() = default;
  virtual long GetDeviceInformation(DeviceInformation& out, Failure& failure) = 0;
  virtual long GetCapabilities(ReadWriteCapabilities& out, Failure& failure) = 0;
  virtual long GetDvdPlusCapabilities(DvdPlusCapabilities& out, Failure& failure) = 0;
  virtual long ProbeWriteModes(WriteModes& out, Failure& failure) = 0;
  virtual long TestUnitReady(Failure& failure) = 0;
  virtual long GetTrackInformation(TrackInformation& out, Failure& failure) = 0;
  virtual long GetDiscInformation(DiscInformation& out, Failure& failure) = 0;
  virtual long GetBufferUnderrunProtection(bool& enabled, bool& supported, Failure& failure) = 0;
  virtual long SetBufferUnderrunProtection(bool on, Failure& failure) = 0;
  virtual long SetSpeeds(int readKBps, int writeKBps, Failure& failure) = 0;
  // Reports progress (steps done of a total) while the drive blanks.
  virtual long Blank(BlankMode mode, const WriteControl& control, Failure& failure) = 0;
  virtual long PowerCalibration(Failure& failure) = 0;
  virtual long WriteTrackAtOnce(const DiscImage& image, bool testWrite,
                                const WriteControl& control, Failure& failure) = 0;
  virtual long CloseDisc(Failure& failure) = 0;
  virtual long Eject(Failure& failure) = 0;
};

// SCSI-style address: host adapter (port), bus, target, LUN.
struct DeviceAddress {
  int port = 0, bus = 0, target = 0, lun = 0;
  bool operator==(const DeviceAddress&) const = default;
};

struct FoundDevice {
  DeviceAddress address;
  std::string name;  // the device path ("/dev/sr0") or the virtual drive's name
  // Makes the drive object of a burner; cacheSize is its write cache in sectors.
  std::function<long(int cacheSize, std::unique_ptr<Drive>&, Failure&)> open;
};

// The cancelled result: the status is left as the caller preset it.
inline long Cancelled(Failure& failure) {
  failure.text = "The write was cancelled";
  return kExceptionCancelled;
}

}  // namespace burnkit
