/*
 * Finds the CD/DVD drives and offers those that can write DVDs for selection. EnumerateRecorders
 * starts the kit and has it call OnRecorderFound for the devices it finds; that fills the next
 * slot of ProbedDriveTable with the help of a temporary burner object. The writers are then copied
 * to RecorderTable, whose order is also the order of the list entries, so an entry's index selects
 * the drive to burn to. The tables are globals, and each enumeration rebuilds them.
 */
#include "burning/recorders.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "platform/burnkit/kit.h"

using namespace burnkit;

RecorderInfo ProbedDriveTable[kRecorderTableSize];
int ProbedDriveCount = 0;
RecorderInfo RecorderTable[kRecorderTableSize];
int RecorderCount = 0;
int SelectedRecorder = 0;

namespace {

constexpr int kCacheSize = 64;

void CopyText(char* to, std::size_t size, const std::string& from) {
  std::snprintf(to, size, "%s", from.c_str());
}

void ClearTables() {
  for (RecorderInfo& r : ProbedDriveTable) r = RecorderInfo{};
  for (RecorderInfo& r : RecorderTable) r = RecorderInfo{};
  ProbedDriveCount = 0;
  RecorderCount = 0;
}

// Vendor, product and writer flag from a burner object of the drive.
bool ReadDriveFacts(RecorderInfo& record) {
  std::unique_ptr<Burner> burner;
  Failure failure;
  if (CreateBurner(burner, failure, IgnoreBurnerEvent, nullptr,
                   {record.port, record.bus, record.target, record.lun}, kCacheSize))
    return false;
  DeviceInformation info;
  // Without an answer the names stay empty, but the drive still counts as found.
  if (burner->GetDeviceInformation(info, failure) == 0) {
    CopyText(record.vendor, sizeof record.vendor, info.vendor);
    CopyText(record.product, sizeof record.product, info.product);
  }
  ReadWriteCapabilities capabilities;
  DvdPlusCapabilities plus;
  bool dvd = false;
  // A failed query counts as no capability; one DVD writing format from either query makes the
  // drive a writer.
  if (burner->GetCapabilities(capabilities, failure) == 0)
    dvd = capabilities.dvdRWrite || capabilities.dvdRamWrite;
  if (burner->GetDvdPlusCapabilities(plus, failure) == 0)
    dvd = dvd || plus.dvdPlusRWrite || plus.dvdPlusRwWrite;
  record.writer = dvd ? 1 : 0;
  return true;
}

}  // namespace

int IgnoreBurnerEvent(int, void*, void*, void*) { return 0; }

int OnRecorderFound(int event, void*, void* first, void*) {
  if (event != kEventDeviceFound || ProbedDriveCount >= kRecorderTableSize) return 0;
  const auto* address = static_cast<const std::uint8_t*>(first);
  // The slot is filled before it is counted. When no burner can be made for the drive, the count
  // stays and the next device reuses the slot.
  RecorderInfo& record = ProbedDriveTable[ProbedDriveCount];
  record = RecorderInfo{};
  record.port = address[1];
  record.bus = address[2];
  record.target = address[3];
  record.lun = address[4];
  Failure failure;
  GetDeviceName({record.port, record.bus, record.target, record.lun}, record.drive, failure);
  if (ReadDriveFacts(record)) ++ProbedDriveCount;
  return 0;
}

void EnumerateRecorders(RecorderListView& view) {
  ClearTables();
  Failure failure;
  if (StartUp(failure) == 0) {
    FindDevices(kDeviceTypeCdDvd, 0, OnRecorderFound, nullptr, failure);
    ShutDown();
  }
  for (int i = 0; i < ProbedDriveCount; ++i) {
    const RecorderInfo& drive = ProbedDriveTable[i];
    // Readers are left out, so indexes can differ between the tables: with a reader at 0 and a
    // writer at 1, the writer becomes RecorderTable[0].
    if (drive.writer == 1) RecorderTable[RecorderCount++] = drive;
    std::fprintf(stderr, "%d %s %s\n", i, drive.vendor, drive.product);
  }
  // Also reached when the kit did not start, as the tables were cleared first.
  if (RecorderCount == 0) {
    view.DisableBurning();
    return;
  }
  for (int i = 0; i < RecorderCount; ++i) {
    const RecorderInfo& r = RecorderTable[i];
    view.InsertEntry(i, r.drive + " " + r.vendor + " " + r.product);
  }
  view.SelectEntry(0);
}
