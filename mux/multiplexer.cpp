/*
 * Starts a multiplex run from a command line or from file names and turns its outcome into a
 * status number. Both entries end in RunMultiplexJob; MultiplexFiles first composes the argument
 * list that a command line would have supplied.
 */
#include "mux/multiplexer.h"

#include <exception>

#include "platform/sys/fatal_error.h"
#include "platform/sys/logging.h"

namespace {

int RunMultiplexJob(int argc, char** argv, const char* extraSectorFile, bool literalOutputName) {
  try {
    CCommandLineMuxJob job(argc, argv);
    CSegmentedFileOutput output(job.outputPattern, literalOutputName);
    // Declared last, so it is destroyed first: its destructor still uses the output.
    CMuxEngine engine(job, output, extraSectorFile);
    engine.RunMultiplex();
    return 0;
  } catch (const FatalStageError& e) {
    return e.status();
  } catch (const std::exception& e) {
    LogError("INTERNAL ERROR: %s", e.what());
    return 1;
  }
}

}  // namespace

int MultiplexMain(int argc, char** argv, const char* extraSectorFile) {
  return RunMultiplexJob(argc, argv, extraSectorFile, false);
}

int MultiplexFiles(const char* videoFile, const char* audioFile, const char* extraSectorFile, const char* outputFile) {
  if (!videoFile || !outputFile) return -1;
  CMuxArgumentList arguments;
  // Profile 8 is the authoring DVD row of the engine's profile table.
  for (const char* entry : {"-f", "8", "-o", outputFile}) arguments.Append(entry);
  // A file name that looks like an option must stay a file name.
  const bool dashed = videoFile[0] == '-' || (audioFile && audioFile[0] == '-');
  if (dashed) arguments.Append("--");
  arguments.Append(videoFile);
  if (audioFile) arguments.Append(audioFile);
  return RunMultiplexJob(arguments.Count(), arguments.Slots(), extraSectorFile, true);
}
