// A stage's fatal error. The transcoder, the multiplexer and the authoring end
// a stage, never the process: the stage entry catches this and returns its
// status, and the command-line programs exit with that status.
#pragma once

#include <stdexcept>
#include <string>

class FatalStageError : public std::runtime_error {
 public:
  explicit FatalStageError(const std::string& what, int status = 1)
      : std::runtime_error(what), status_(status) {}
  int status() const { return status_; }

 private:
  int status_;
};
