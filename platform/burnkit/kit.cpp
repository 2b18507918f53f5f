/*
 * Keeps the process-wide state of the burning kit and connects callers with the drives of two
 * backends. A counted start-up brings up libburn when the settings need it; the first search or
 * address lookup then fills a device list that serves later ones until it is reset. Creating a
 * burner looks its address up in that list and opens a drive, which the burner then owns. The
 * burner forwards its operations to the drive, adding progress events and a cancel flag where the
 * operation takes them.
 */
#include "platform/burnkit/kit.h"

#include <cstdlib>
#include <optional>

#include "platform/burnkit/libburn_drive.h"
#include "platform/burnkit/virtual_recorder.h"
#include "platform/sys/program_folder.h"

namespace burnkit {

namespace {

struct KitState {
  std::optional<KitSettings> settings;
  int starts = 0;
  bool libburnStarted = false;
  int processSetting = 0;
  std::optional<std::vector<FoundDevice>> devices;  // found once per start-up
};

KitState& State() {
  static KitState state;
  return state;
}

// The environment is read at the first use without explicit settings, and the result is kept, so
// later changes to the variables go unnoticed.
const KitSettings& Settings() {
  KitState& s = State();
  if (!s.settings) s.settings = DefaultKitSettings();
  return *s.settings;
}

std::vector<std::string> SplitPaths(const std::string& text) {
  std::vector<std::string> paths;
  std::size_t start = 0;
  // Using <= lets the last piece, which has no ';' after it, go through the same path. Empty
  // pieces are dropped: "a;;b" gives "a" and "b", and an empty text gives no paths.
  while (start <= text.size()) {
    std::size_t end = text.find(';', start);
    if (end == std::string::npos) end = text.size();
    if (end > start) paths.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return paths;
}

bool UsesLibburn(const KitSettings& settings) {
  // Pseudo-drives are libburn drives too, so turning real drives off is not enough to do without
  // the library.
  return settings.realDrives || !settings.pseudoDrives.empty();
}

const std::vector<FoundDevice>& Devices() {
  KitState& s = State();
  if (!s.devices) {
    s.devices = FindVirtualRecorders(Settings().virtualRecorderFolder);
    // A lookup can come before start-up; libburn must not be scanned then, and the list holds
    // virtual recorders alone.
    if (s.libburnStarted)
      for (FoundDevice& d : FindLibburnDrives(Settings().realDrives, Settings().pseudoDrives))
        s.devices->push_back(std::move(d));
  }
  return *s.devices;
}

// The pointer leads into the cached list and dies when StartUp or ShutDown resets it. If two
// devices share an address, the first one found wins.
const FoundDevice* DeviceAt(const DeviceAddress& address) {
  for (const FoundDevice& d : Devices())
    if (d.address == address) return &d;
  return nullptr;
}

long NoDevice(Failure& failure, const DeviceAddress& a) {
  return Fail(failure, kExceptionDeviceNotFound,
              "No drive at " + std::to_string(a.port) + ":" + std::to_string(a.bus) + ":" +
                  std::to_string(a.target) + ":" + std::to_string(a.lun),
              ENODEV);
}

}  // namespace

KitSettings DefaultKitSettings() {
  KitSettings settings;
  const char* folder = std::getenv("VP_VIRTUAL_RECORDERS");
  // A variable that is set but empty counts as unset here.
  settings.virtualRecorderFolder =
      folder && *folder ? std::filesystem::path(folder) : GetConfigFolder() / "virtual-recorders";
  const char* real = std::getenv("VP_REAL_DRIVES");
  // Just the exact text "0" turns real drives off; an empty value or "false" leaves them on. The
  // null test comes first because a string cannot be built from a null pointer.
  settings.realDrives = !(real && std::string(real) == "0");
  if (const char* pseudo = std::getenv("VP_PSEUDO_DRIVES")) settings.pseudoDrives = SplitPaths(pseudo);
  return settings;
}

void SetKitSettings(const KitSettings& settings) { State().settings = settings; }

// Calls nest: the first does the work, later ones raise the count and succeed, and each needs its
// own ShutDown.
long StartUp(Failure& failure) {
  KitState& s = State();
  if (s.starts++ > 0) return kExceptionNone;
  // Drops a list that a lookup before start-up may have cached without the libburn drives.
  s.devices.reset();
  if (UsesLibburn(Settings())) {
    if (long e = StartLibburn(failure)) {
      // Takes back the count raised above, so that the next call tries again instead of reporting
      // success.
      s.starts = 0;
      return e;
    }
    s.libburnStarted = true;
    // Applies a setting made before libburn was running, which SetProcessSetting could just store.
    SetLibburnMessages(s.processSetting == 1);
  }
  return kExceptionNone;
}

// The call that brings the count to 0 does the work. Burners on libburn drives must be destroyed
// before it, since their drive's destructor still calls the library.
void ShutDown() {
  KitState& s = State();
  // The test for 0 comes first, so a surplus call cannot push the count below zero and upset the
  // next start-up.
  if (s.starts == 0 || --s.starts > 0) return;
  s.devices.reset();
  if (s.libburnStarted) StopLibburn();
  s.libburnStarted = false;
}

void SetProcessSetting(int value) {
  State().processSetting = value;
  if (State().libburnStarted) SetLibburnMessages(value == 1);
}

int GetProcessSetting() { return State().processSetting; }

// Another device type is no error: the call succeeds without an event. The callback's return value
// is ignored, so it cannot end the search early, and it must not shut the kit down, because the
// loop walks the cached list.
long FindDevices(int deviceType, int, BurnerEventCallback callback, void* context,
                 Failure& failure) {
  if (State().starts == 0) return Fail(failure, kExceptionInternal, "The kit is not started");
  if (deviceType != kDeviceTypeCdDvd) return kExceptionNone;
  for (const FoundDevice& d : Devices()) {
    // A drive at 64:0:2:0 is reported as the bytes 5, 64, 0, 2, 0. The array lives for one turn of
    // the loop, so the callback has to copy what it wants to keep.
    std::uint8_t address[5] = {static_cast<std::uint8_t>(deviceType),
                               static_cast<std::uint8_t>(d.address.port),
                               static_cast<std::uint8_t>(d.address.bus),
                               static_cast<std::uint8_t>(d.address.target),
                               static_cast<std::uint8_t>(d.address.lun)};
    if (callback) callback(kEventDeviceFound, context, address, nullptr);
  }
  return kExceptionNone;
}

long GetDeviceName(const DeviceAddress& address, std::string& name, Failure& failure) {
  const FoundDevice* device = DeviceAt(address);
  if (!device) return NoDevice(failure, address);
  name = device->name;
  return kExceptionNone;
}

long CreateBurner(std::unique_ptr<Burner>& burner, Failure& failure, BurnerEventCallback callback,
                  void* context, const DeviceAddress& address, int cacheSize) {
  if (State().starts == 0) return Fail(failure, kExceptionInternal, "The kit is not started");
  if (cacheSize <= 0)
    return Fail(failure, kExceptionInvalidParameter, "The write cache must not be empty", EINVAL);
  const FoundDevice* device = DeviceAt(address);
  if (!device) return NoDevice(failure, address);
  std::unique_ptr<Drive> drive;
  // The caller's burner is replaced only after the drive has opened; on a failure it keeps its old
  // value.
  if (long e = device->open(cacheSize, drive, failure)) return e;
  burner = std::make_unique<Burner>(std::move(drive), callback, context);
  return kExceptionNone;
}

// The drive must not be null, since the operations use it unchecked; the callback may be null,
// which drops the progress events.
Burner::Burner(std::unique_ptr<Drive> drive, BurnerEventCallback callback, void* context)
    : drive_(std::move(drive)), callback_(callback), context_(context) {}

Burner::~Burner() = default;

long Burner::GetDeviceInformation(DeviceInformation& out, Failure& failure) {
  return drive_->GetDeviceInformation(out, failure);
}
long Burner::GetCapabilities(ReadWriteCapabilities& out, Failure& failure) {
  return drive_->GetCapabilities(out, failure);
}
long Burner::GetDvdPlusCapabilities(DvdPlusCapabilities& out, Failure& failure) {
  return drive_->GetDvdPlusCapabilities(out, failure);
}
long Burner::ProbeWriteModes(WriteModes& out, Failure& failure) {
  return drive_->ProbeWriteModes(out, failure);
}
long Burner::TestUnitReady(Failure& failure) { return drive_->TestUnitReady(failure); }
long Burner::GetTrackInformation(int track, TrackInformation& out, Failure& failure) {
  // Track 255 is the next, not yet written, track: the only one asked for.
  if (track != 255)
    return Fail(failure, kExceptionInvalidParameter, "Only track 255 can be asked for", EINVAL);
  return drive_->GetTrackInformation(out, failure);
}
long Burner::GetDiscInformation(DiscInformation& out, Failure& failure) {
  return drive_->GetDiscInformation(out, failure);
}
long Burner::GetBufferUnderrunProtection(bool& enabled, bool& supported, Failure& failure) {
  return drive_->GetBufferUnderrunProtection(enabled, supported, failure);
}
long Burner::SetBufferUnderrunProtection(bool on, Failure& failure) {
  return drive_->SetBufferUnderrunProtection(on, failure);
}
long Burner::SetSpeeds(int readKBps, int writeKBps, Failure& failure) {
  return drive_->SetSpeeds(readKBps, writeKBps, failure);
}
// The control carries the cancel flag as well, though libburn's Blank does not read it. A Cancel
// during blanking stays set and stops the write that follows.
long Burner::Blank(BlankMode mode, Failure& failure) {
  return drive_->Blank(mode, Control(kEventBlankProgress), failure);
}
long Burner::PowerCalibration(Failure& failure) { return drive_->PowerCalibration(failure); }
long Burner::CloseDisc(Failure& failure) { return drive_->CloseDisc(failure); }
long Burner::Eject(Failure& failure) { return drive_->Eject(failure); }

// The control points into this burner, through both the flag and the captured this, so it must not
// outlive the burner.
WriteControl Burner::Control(int event) {
  WriteControl control;
  control.cancel = &cancel_;
  control.progress = [this, event](std::uint64_t total, std::uint64_t done) {
    // Signed copies, as the event's parameters are pointers to std::int64_t. They are valid during
    // the callback alone, and changing them does not affect the drive's counts.
    auto t = static_cast<std::int64_t>(total);
    auto d = static_cast<std::int64_t>(done);
    if (callback_) callback_(event, context_, &t, &d);
  };
  return control;
}

long Burner::WriteTrackAtOnce(const DiscImage& image, bool testWrite, Failure& failure) {
  // A cancel that came before the write (while a question was open) holds.
  if (cancel_) return Cancelled(failure);
  // A file that changed since the image was made is found before the first
  // sector reaches a disc that may be write-once.
  if (long e = CheckImageFiles(image, failure)) return e;
  return drive_->WriteTrackAtOnce(image, testWrite, Control(kEventWriteProgress), failure);
}

// Raises the flag without waiting for the drive to stop. Nothing lowers it again, so a cancelled
// burner refuses later writes and a new attempt needs a new burner.
void Burner::Cancel() { cancel_ = true; }

}  // namespace burnkit
