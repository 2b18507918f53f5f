// The lines written to standard error while a stage runs, by any thread of
// the process, so that its caller can say what the stage last complained
// about. Every byte still reaches the standard error it had before.
#pragma once

#include <deque>
#include <string>
#include <string_view>
#include <thread>

class StderrLines {
 public:
  // Starts listening; without a pipe nothing is kept and nothing changes.
  StderrLines();
  ~StderrLines();
  StderrLines(const StderrLines&) = delete;
  StderrLines& operator=(const StderrLines&) = delete;

  // Gives standard error back; the lines kept so far stay.
  void Stop();
  // The text after the marker of the last line that holds it (stops first);
  // empty when no line does.
  std::string LastAfter(std::string_view marker);

 private:
  void Relay();
  void Keep(std::string_view bytes);

  int saved_ = -1;     // standard error before
  int readEnd_ = -1;   // what is written to standard error now
  int wakeRead_ = -1;  // Stop tells the relay to finish through this pipe
  int wakeWrite_ = -1;
  std::thread relay_;
  std::string partial_;
  std::deque<std::string> lines_;
};
