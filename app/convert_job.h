// One record per source file of a run, and the names of its intermediate
// files in the working folder.
#pragma once

#include <string>
#include <vector>

struct ConvertJob {
  std::string strSourceFile;  // as listed
  double dDuration = 0;       // seconds, from the media-file description
  std::string strVobFile;     // working folder + name + ".vob"
  std::string strAc3File;     // working folder + name + ".ac3"
  std::string strM2vFile;     // working folder + name + ".m2v"
  int bHasVideo = 0;
  int bHasAudio = 0;
  double dFrameRate = 0;
  std::string strBaseName;  // file name without folder and extension
  double dStartTime = 0;
  double dEndTime = 0;     // dStartTime + dDuration
  int bUseTimeRange = 0;   // 1 when the probe gave a duration
  bool bProbed = false;    // the transcoder's probe could read the file
};

// The file name between the last '/' and the last '.'; empty when the name has
// no extension (or the only '.' stands in a folder name).
void GetBaseName(std::string& path);

// Gives every job its own intermediate names in the folder (which ends with
// '/'): the base name, or the file name when that is empty, with "_2", "_3"...
// added while an earlier job took the name or a file of that name with any of
// the three extensions is already in the folder. A folder that cannot be
// looked into gives the names as they stand.
void AssignIntermediateNames(std::vector<ConvertJob>& jobs, const std::string& folder);
