// A DVD-Video checker over libdvdread: opens a folder or an image, reads the
// video-manager and title-set IFOs and walks every VOBU through its
// navigation pack. Each fault is one line in faults.
#pragma once

#include <string>
#include <vector>

namespace dvdcheck {

struct CheckResult {
  std::vector<std::string> faults;
  int titles = 0;
  int vobus = 0;
};

CheckResult CheckDvdVideo(const std::string& path);

}  // namespace dvdcheck
