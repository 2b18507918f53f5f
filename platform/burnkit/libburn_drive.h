// Real drives (and libburn's "stdio:PATH" pseudo-drives) through libburn.
#pragma once

#include <string>
#include <vector>

#include "platform/burnkit/drive.h"

namespace burnkit {

constexpr int kPseudoDrivePort = 65;
constexpr int kUnaddressedDrivePort = 66;

// Starts libburn without letting it touch the program's signal handling.
long StartLibburn(Failure& failure);
void StopLibburn();

// printFailures: libburn prints its failure messages on standard error.
void SetLibburnMessages(bool printFailures);

// The real drives (when wanted) and the named pseudo-drives.
std::vector<FoundDevice> FindLibburnDrives(bool realDrives,
                                           const std::vector<std::string>& pseudoDrives);

}  // namespace burnkit
