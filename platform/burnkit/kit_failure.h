// What every kit operation reports: 0 or an exception number, and with a
// failure the kit's text, the system status (an errno-like number) and the
// SCSI sense of the drive when a drive command failed.
#pragma once

#include <cstdint>
#include <string>

namespace burnkit {

enum KitException : long {
  kExceptionNone = 0,
  kExceptionInternal = 1,
  kExceptionInvalidParameter = 2,
  kExceptionFileNotFound = 3,
  kExceptionFileRead = 4,
  kExceptionDeviceNotFound = 5,
  kExceptionDeviceBusy = 6,
  kExceptionScsiCommand = 7,
  kExceptionMediumNotPresent = 8,
  kExceptionIncompatibleMedium = 9,
  kExceptionNotEnoughSpace = 10,
  kExceptionUnsupported = 11,
  kExceptionImageLayout = 12,
  kExceptionWrite = 13,
  kExceptionCancelled = 14,
};

struct ScsiFailure {
  std::uint8_t senseKey = 0;
  std::uint8_t additionalSenseCode = 0;
  std::uint8_t additionalSenseQualifier = 0;
};

struct Failure {
  std::string text;
  long status = 0;
  ScsiFailure scsi;
};

// Fills the failure and returns the exception, for one-line error returns.
inline long Fail(Failure& failure, long exception, std::string text, long status = 0,
                 ScsiFailure scsi = {}) {
  failure.text = std::move(text);
  failure.status = status;
  failure.scsi = scsi;
  return exception;
}

}  // namespace burnkit
