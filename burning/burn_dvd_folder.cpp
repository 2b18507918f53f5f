#include "burning/burn_dvd_folder.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <memory>

#include "burning/dvd_file_tree.h"
#include "burning/recorders.h"
#include "platform/burnkit/kit.h"
#include "platform/sys/message_box.h"
#include "platform/sys/message_pump.h"

using namespace burnkit;

namespace {

constexpr int kCacheSize = 64;

struct BurnState {
  ProgressCallback callback = nullptr;
  std::string label;
  Burner* burner = nullptr;  // the burner of the write in progress
  std::int64_t lastPercent = 0;
};

BurnState& State() {
  static BurnState state;
  return state;
}

void Report(int percent, const std::string& text) {
  if (!State().callback) return;
  ProgressInfo info;
  info.percent = percent;
  std::snprintf(info.text, sizeof info.text, "%s", text.c_str());
  State().callback(&info, &info);
}

std::string KitText(const char* what, long exception, const Failure& failure) {
  char prefix[64];
  std::snprintf(prefix, sizeof prefix, ", exception %ld, status %ld, text '", exception,
                failure.status);
  return what + std::string(prefix) + failure.text + "'";
}

// The failure is shown, and written to standard error as one line, where the
// run that called the burn finds its reason.
void ShowError(const std::string& text) {
  std::string line = text;
  std::replace(line.begin(), line.end(), '\n', ' ');
  line.erase(0, line.find_first_not_of(' '));
  line.erase(line.find_last_not_of(' ') + 1);
  std::fprintf(stderr, "Burn error: %s\n", line.c_str());
  MessageBox(text, "Vantor Plyvex", MB_OK | MB_ICONERROR);
}

void ShowKitError(const char* what, long exception, const Failure& failure,
                  const char* ending = "") {
  ShowError(KitText(what, exception, failure) + ending);
}

bool AskForDisc(const char* question) {
  return MessageBox(question, "Vantor Plyvex", MB_OKCANCEL | MB_ICONQUESTION) == IDOK;
}

std::string WithSlash(std::string folder) {
  if (!folder.empty() && folder.back() != '/') folder += '/';
  return folder;
}

// Everything a burn holds, released whatever happened.
struct BurnResources {
  TreeItem folders[kFolderItemCount];
  TreeItem files[kFileItemCount];
  std::unique_ptr<DiscImage> image;
  std::unique_ptr<Burner> burner;

  ~BurnResources() {
    FreeTreeItems(files, kFileItemCount);
    if (image) DestroyUdfImage(folders[0], image);
    burner.reset();
    State().burner = nullptr;
  }
};

// Step 1: the tree of the folder, or of its VIDEO_TS folder.
bool BuildTree(std::string& folder, BurnResources& r) {
  std::string failure;
  int result = BuildDVDFileTree(folder, r.folders, r.files, failure);
  if (result == kTreeFileMissing) {
    // The folder is taken by the name it has, whatever its case.
    std::filesystem::path videoTs = FindDvdFile(folder, "VIDEO_TS");
    if (!videoTs.empty()) {
      FreeTreeItems(r.files, kFileItemCount);
      folder = videoTs.string() + "/";
      result = BuildDVDFileTree(folder, r.folders, r.files, failure);
    }
  }
  if (result != kTreeComplete) ShowError(failure);
  return result == kTreeComplete;
}

// An erasable disc with data is blanked before the write.
bool WillBlank(const TrackInformation& track, const DiscInformation& disc) {
  return track.nextWritableAddress != 0 && disc.erasable;
}

// The sectors the write has on the disc, once blanked when it will be; 0
// when the drive cannot tell, and the write itself checks again.
std::uint32_t Room(const TrackInformation& track, const DiscInformation& disc) {
  return WillBlank(track, disc) ? disc.capacity : track.freeBlocks;
}

// The size limit of the tree counts only the files: the image's own
// structures make a folder at the limit too large for a DVD+R. The disc's
// real room is compared before anything is blanked or written.
bool AskForLargerDisc(std::uint32_t needed, std::uint32_t room) {
  char question[256];
  std::snprintf(question, sizeof question,
                "The DVD movie needs %u sectors but the disc in the writer holds %u. Please "
                "insert a larger blank or rewritable disc, and then press 'OK'.",
                needed, room);
  return AskForDisc(question);
}

// Step 6: waits for a disc that is blank or erasable and holds the image.
bool WaitForSuitableDisc(Burner& burner, Failure& f, std::uint32_t needed,
                         TrackInformation& track, DiscInformation& disc) {
  for (;;) {
    if (burner.TestUnitReady(f) != 0) {
      if (!AskForDisc("No disc in the writer,please insert a blank disc to the writer,and then "
                      "press 'OK'"))
        return false;
      continue;
    }
    if (long e = burner.GetTrackInformation(255, track, f)) {
      std::printf("\n\nDVDVideoTrackAtOnceFromTree:main(): "
                  "StarBurn_CdvdBurnerGrabber_GetTrackInformation() failed, exception %ld, "
                  "status %ld, text '%s'\n",
                  e, f.status, f.text.c_str());
      std::fflush(stdout);
      return false;
    }
    if (long e = burner.GetDiscInformation(disc, f)) {
      ShowKitError("Get disc information failed", e, f, "\n");
      return false;
    }
    if (track.nextWritableAddress != 0 && !disc.erasable) {
      if (!AskForDisc("Disc is not empty or rewritable,please insert an empty disc or a "
                      "rewitable disc,and then press 'OK'"))
        return false;
      continue;
    }
    std::uint32_t room = Room(track, disc);
    if (room == 0 || needed <= room) return true;
    if (!AskForLargerDisc(needed, room)) return false;
  }
}

bool SwitchOnUnderrunProtection(Burner& burner, Failure& f) {
  bool enabled = false, supported = false;
  if (long e = burner.GetBufferUnderrunProtection(enabled, supported, f)) {
    ShowKitError("Getting buffer underrun protection failed", e, f, "\n");
    return false;
  }
  if (!supported) return true;
  if (long e = burner.SetBufferUnderrunProtection(true, f)) {
    ShowKitError("Setting buffer underrun protection failed", e, f, "\n");
    return false;
  }
  return true;
}

// Steps 3 to 5: the burner of the address, able to write track-at-once.
bool OpenBurner(BurnResources& r, const DeviceAddress& address, Failure& f) {
  if (long e = CreateBurner(r.burner, f, OnBurnProgress, nullptr, address, kCacheSize)) {
    ShowKitError("Construct DVD burner failed", e, f);
    return false;
  }
  State().burner = r.burner.get();
  DeviceInformation info;
  r.burner->GetDeviceInformation(info, f);
  WriteModes modes;
  if (long e = r.burner->ProbeWriteModes(modes, f)) {
    ShowKitError("Probe supported write modes failed", e, f, "\n");
    return false;
  }
  if (!modes.trackAtOnce) {
    ShowError("Track-At-Once is unsupported!!!");
    return false;
  }
  return true;
}

// Steps 7 to 10 on the disc found suitable.
bool PrepareDisc(Burner& burner, const TrackInformation& track, const DiscInformation& disc,
                 int testFlag, Failure& f) {
  if (!SwitchOnUnderrunProtection(burner, f)) return false;
  if (long e = burner.SetSpeeds(kMaximumSpeed, kMaximumSpeed, f))
    ShowKitError("Setting maximum supported DVD speed failed", e, f, "\n");
  if (WillBlank(track, disc)) {
    Report(0, "Blanking...");
    if (long e = burner.Blank(BlankMode::kFull, f)) {
      ShowKitError("\n\nBlank disc failed", e, f, "\n");
      return false;
    }
    Report(0, "Burning...");
  }
  if (testFlag == 0) burner.PowerCalibration(f);
  return true;
}

// Steps 11 to 13; true only when the disc was written, closed and ejected.
bool WriteCloseAndEject(Burner& burner, const DiscImage& image, int testFlag, Failure& f) {
  State().lastPercent = 0;
  // A cancel is known by the preset status, whatever an earlier call that
  // was let pass left in it.
  f.status = kBurnStatusPreset;
  if (long e = burner.WriteTrackAtOnce(image, testFlag != 0, f)) {
    if (!(e == kExceptionCancelled && f.status == kBurnStatusPreset))
      ShowKitError("Writting failed", e, f, "\n");
    return false;
  }
  long closeFailure = testFlag == 0 ? burner.CloseDisc(f) : 0;
  if (closeFailure) ShowKitError("Closing disc failed", closeFailure, f, "\n");
  if (long e = burner.Eject(f)) {
    ShowKitError("Ejecting the disc failed", e, f, "\n");
    return false;
  }
  // An unclosed disc is not a success.
  if (closeFailure) return false;
  f.status = 0;
  return true;
}

// Steps 3 to 13 on a made image; the status word is f.status.
bool BurnImage(BurnResources& r, const DeviceAddress& address, int testFlag, Failure& f) {
  if (!OpenBurner(r, address, f)) return false;
  TrackInformation track;
  DiscInformation disc;
  return WaitForSuitableDisc(*r.burner, f, r.image->SectorCount(), track, disc) &&
         PrepareDisc(*r.burner, track, disc, testFlag, f) &&
         WriteCloseAndEject(*r.burner, *r.image, testFlag, f);
}

}  // namespace

void SetBurnCallbackAndLabel(ProgressCallback callback, const char* label) {
  State().callback = callback;
  State().label = label ? label : "";
}

int DVDVideoTrackAtOnceFromTree(std::string& folder, int port, int bus, int target, int lun,
                                int testFlag) {
  Failure f;
  f.status = kBurnStatusPreset;
  BurnResources r;
  folder = WithSlash(folder);
  if (!BuildTree(folder, r)) return kBurnStatusPreset;
  std::string label = State().label;
  if (long e = CreateUdfImage(r.folders[0], r.folders[1], r.folders[2], r.image, label, f)) {
    ShowKitError("Create UDF system failed", e, f);
    return f.status ? static_cast<int>(f.status) : kBurnStatusPreset;
  }
  if (BurnImage(r, {port, bus, target, lun}, testFlag, f)) return 0;
  return f.status ? static_cast<int>(f.status) : kBurnStatusPreset;
}

int BurnDVDFolder(int recorderIndex, int oversize, const std::string& folder,
                  ProgressCallback callback, const std::string& discLabel) {
  std::string source = folder;
  if (recorderIndex < 0 || recorderIndex >= RecorderCount) return kBurnStatusPreset;
  SetBurnCallbackAndLabel(callback, discLabel.c_str());
  Failure failure;
  if (long e = StartUp(failure)) {
    ShowKitError("Starting the burning kit failed", e, failure);
    return kBurnStatusPreset;
  }
  if (oversize) SetOversizeAllowed(oversize);
  SetProcessSetting(1);
  const RecorderInfo& r = RecorderTable[recorderIndex];
  int status = DVDVideoTrackAtOnceFromTree(source, r.port, r.bus, r.target, r.lun, 0);
  ShutDown();
  return status;
}

int OnBurnProgress(int event, void*, void* first, void* second) {
  if (event == kEventWriteProgress) {
    std::int64_t total = *static_cast<const std::int64_t*>(first);
    std::int64_t written = *static_cast<const std::int64_t*>(second);
    if (total != 0) {
      std::int64_t percent = written * 100 / total;
      if (percent != State().lastPercent) {
        State().lastPercent = percent;
        if (percent != 0) {
          char text[64];
          std::snprintf(text, sizeof text, "Writing data,finished %" PRId64 "%% ", percent);
          Report(static_cast<int>(percent), text);
        }
      }
    }
  }
  PumpMessages();
  return 0;
}

void CancelBurn() {
  if (State().burner) State().burner->Cancel();
}
