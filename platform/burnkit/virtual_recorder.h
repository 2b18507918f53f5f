// Virtual recorders: drives described by INI files ("*.drive") in a folder.
// A drive file names the drive, its capabilities, a queue of media and
// failures to inject; the kit keeps the media state in the same file, and a
// write puts the disc's sectors into the drive's image file.
//
//   [Drive]
//   Vendor=VPLYVEX
//   Product=VIRTUAL DVD-RW
//   Revision=1.00
//   Write=DVD-R,DVD-RW,DVD+R,DVD+RW,DVD-RAM   media types it writes (also CD-R, CD-RW)
//   TrackAtOnce=1
//   UnderrunProtection=1
//   Throttle=0                   write speed limit in bytes per second, 0 none
//   Image=writer.img             the disc's content, beside the drive file by default
//   Device=/dev/sr7              the name it reports (default "virtual:<file stem>")
//   [Media]
//   Current=0                    the medium in the tray (index into the queue)
//   Medium0=DVD-RW,2298496,1,0,0 type, capacity in sectors, erasable, used sectors, closed
//   Medium1=none                 an empty tray; the next medium is put in once a
//                                unit-ready test has found the tray empty
//   [Failures]
//   WriteTrackAtOnce=13,5,03/0C/00,Write error   exception, status, sense, text
//
// Failure keys are the operation names: CreateBurner, DeviceInformation,
// Capabilities, DvdPlusCapabilities, ProbeWriteModes, TestUnitReady,
// TrackInformation, DiscInformation, GetUnderrunProtection,
// SetUnderrunProtection, SetSpeeds, Blank, PowerCalibration,
// WriteTrackAtOnce, CloseDisc, Eject.
#pragma once

#include <filesystem>
#include <vector>

#include "platform/burnkit/drive.h"

namespace burnkit {

constexpr int kVirtualRecorderPort = 64;

// The drives of the folder in file-name order, at targets 0, 1, 2, ...
std::vector<FoundDevice> FindVirtualRecorders(const std::filesystem::path& folder);

}  // namespace burnkit
