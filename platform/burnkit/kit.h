// The burning kit: start-up and shut-down, the device search, burner objects
// for a drive address and the drive operations of a burn. Every operation
// returns 0 or a KitException and fills a Failure.
//
// Drives come from two backends: virtual recorders (drive files in a folder,
// always searched) and real drives through libburn (also libburn's
// "stdio:PATH" pseudo-drives when they are named in the settings).
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/burnkit/disc_image.h"
#include "platform/burnkit/drive.h"
#include "platform/burnkit/kit_failure.h"
#include "platform/burnkit/tree_items.h"

namespace burnkit {

// The kit's event callback: event number, context, two parameters.
using BurnerEventCallback = int (*)(int event, void* context, void* first, void* second);

constexpr int kEventDeviceFound = 10;  // first: the 5-byte address (type, port, bus, target, LUN)
constexpr int kEventBlankProgress = 11;  // first, second: std::int64_t total and done steps
constexpr int kEventWriteProgress = 12;  // first, second: std::int64_t total and written blocks
constexpr int kDeviceTypeCdDvd = 5;

// Where the kit looks for drives. Host adapters 64 and 65 hold the virtual
// recorders and the pseudo-drives (target = their index); real drives keep
// the SCSI address libburn gives them, or sit on adapter 66 without one.
struct KitSettings {
  std::filesystem::path virtualRecorderFolder;
  bool realDrives = true;
  std::vector<std::string> pseudoDrives;  // "stdio:/path/file"
};

// From the environment: VP_VIRTUAL_RECORDERS (the folder; default
// "virtual-recorders" in the configuration folder), VP_REAL_DRIVES ("0"
// leaves real drives out), VP_PSEUDO_DRIVES (';'-separated "stdio:" drives).
KitSettings DefaultKitSettings();
// Takes effect at the next start-up.
void SetKitSettings(const KitSettings& settings);

long StartUp(Failure& failure);
void ShutDown();

// The process-wide setting: 1 lets libburn print its failures on standard
// error, 0 keeps it silent.
void SetProcessSetting(int value);
int GetProcessSetting();

// Calls back with kEventDeviceFound once per CD/DVD drive before returning.
long FindDevices(int deviceType, int flag, BurnerEventCallback callback, void* context,
                 Failure& failure);

// The device path of a drive (or the name of a virtual recorder).
long GetDeviceName(const DeviceAddress& address, std::string& name, Failure& failure);

class Burner {
 public:
  Burner(std::unique_ptr<Drive> drive, BurnerEventCallback callback, void* context);
  ~Burner();

  long GetDeviceInformation(DeviceInformation& out, Failure& failure);
  long GetCapabilities(ReadWriteCapabilities& out, Failure& failure);
  long GetDvdPlusCapabilities(DvdPlusCapabilities& out, Failure& failure);
  long ProbeWriteModes(WriteModes& out, Failure& failure);
  long TestUnitReady(Failure& failure);
  long GetTrackInformation(int track, TrackInformation& out, Failure& failure);
  long GetDiscInformation(DiscInformation& out, Failure& failure);
  long GetBufferUnderrunProtection(bool& enabled, bool& supported, Failure& failure);
  long SetBufferUnderrunProtection(bool on, Failure& failure);
  long SetSpeeds(int readKBps, int writeKBps, Failure& failure);
  // Reports kEventBlankProgress while a real drive blanks; it cannot be cancelled.
  long Blank(BlankMode mode, Failure& failure);
  long PowerCalibration(Failure& failure);
  // Reports kEventWriteProgress on the calling thread; fails with
  // kExceptionCancelled, status untouched, after Cancel, and with
  // kExceptionFileRead, before any sector, when a file of the image changed.
  long WriteTrackAtOnce(const DiscImage& image, bool testWrite, Failure& failure);
  long CloseDisc(Failure& failure);
  long Eject(Failure& failure);
  // Safe from inside the progress callback and from another thread.
  void Cancel();

 private:
  std::unique_ptr<Drive> drive_;
  BurnerEventCallback callback_;
  void* context_;
  WriteControl Control(int event);

  std::atomic<bool> cancel_{false};
};

long CreateBurner(std::unique_ptr<Burner>& burner, Failure& failure, BurnerEventCallback callback,
                  void* context, const DeviceAddress& address, int cacheSize);

}  // namespace burnkit
