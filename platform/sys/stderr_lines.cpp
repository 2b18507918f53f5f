/*
 * Copies standard error into memory while still passing it on. The constructor puts a pipe in
 * place of descriptor 2 and starts a thread, Relay, which forwards the bytes to the saved
 * descriptor and hands them to Keep to be cut into lines. Stop puts the old descriptor back, wakes
 * the thread through a second pipe and joins it. The line store has no lock, so it may be read
 * after that join, which is why LastAfter stops first. A non-negative saved_ marks a running
 * capture.
 */
#include "platform/sys/stderr_lines.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace {

// Enough for the messages a stage writes after its last error.
constexpr size_t kLinesKept = 256;

// Setting -1 makes a second call on the same descriptor do nothing.
void CloseFd(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

// Repeats after short writes and signals; another error silently drops the rest.
void WriteAll(int fd, const char* bytes, size_t size) {
  while (size > 0) {
    const ssize_t written = write(fd, bytes, size);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;
    bytes += written;
    size -= static_cast<size_t>(written);
  }
}

}  // namespace

StderrLines::StderrLines() {
  int data[2], wake[2];
  if (pipe2(data, O_CLOEXEC) != 0) return;
  if (pipe2(wake, O_CLOEXEC) != 0) {
    close(data[0]);
    close(data[1]);
    return;
  }
  std::fflush(stderr);
  // A private copy of the old standard error, so that descriptor 2 can be pointed at the pipe and
  // later restored.
  saved_ = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
  if (saved_ < 0 || dup2(data[1], STDERR_FILENO) < 0) {
    CloseFd(saved_);
    for (int fd : {data[0], data[1], wake[0], wake[1]}) close(fd);
    return;
  }
  // Descriptor 2 is now this process's one write end, so a read of 0 can signal that no writer is
  // left.
  close(data[1]);
  readEnd_ = data[0];
  // The relay reads until the pipe is empty; a blocking read would hang there and miss the stop.
  fcntl(readEnd_, F_SETFL, O_NONBLOCK);
  wakeRead_ = wake[0];
  wakeWrite_ = wake[1];
  relay_ = std::thread(&StderrLines::Relay, this);
}

StderrLines::~StderrLines() { Stop(); }

void StderrLines::Stop() {
  // Covers a failed start as well as a second call.
  if (saved_ < 0) return;
  // Buffered text has to enter the pipe before descriptor 2 leaves it.
  std::fflush(stderr);
  dup2(saved_, STDERR_FILENO);
  // A child that inherited the pipe may keep it open: the relay is told to
  // finish instead of waiting for the pipe's end.
  const char stop = 0;
  WriteAll(wakeWrite_, &stop, 1);
  // Relay uses the descriptors and the line store, so both wait for the join.
  relay_.join();
  for (int* fd : {&saved_, &readEnd_, &wakeRead_, &wakeWrite_}) CloseFd(*fd);
  // An unfinished last line counts too.
  if (!partial_.empty()) lines_.push_back(std::move(partial_));
  partial_.clear();
}

void StderrLines::Relay() {
  char buffer[4096];
  pollfd fds[2] = {{readEnd_, POLLIN, 0}, {wakeRead_, POLLIN, 0}};
  for (;;) {
    if (poll(fds, 2, -1) < 0 && errno != EINTR) break;
    // Noted before the drain, so what was written ahead of the stop byte is still read in this
    // pass.
    const bool stopping = fds[1].revents != 0;
    bool ended = false;  // no writer is left
    // Drains what is there; after the stop that is all there will be.
    for (;;) {
      const ssize_t got = read(readEnd_, buffer, sizeof buffer);
      if (got < 0 && errno == EINTR) continue;
      ended = got == 0;
      if (got <= 0) break;
      WriteAll(saved_, buffer, static_cast<size_t>(got));
      Keep({buffer, static_cast<size_t>(got)});
    }
    if (stopping || ended) break;
  }
}

// Carries an unfinished line over to the next read: "ab" then "c\r\nd" keeps "abc" and leaves "d"
// in partial_. The empty piece between \r and \n is skipped.
void StderrLines::Keep(std::string_view bytes) {
  for (char c : bytes) {
    if (c != '\n' && c != '\r') {
      partial_ += c;
      continue;
    }
    if (partial_.empty()) continue;
    lines_.push_back(std::move(partial_));
    partial_.clear();
    if (lines_.size() > kLinesKept) lines_.pop_front();
  }
}

std::string StderrLines::LastAfter(std::string_view marker) {
  Stop();
  // Newest line first; within a line the first occurrence of the marker counts.
  for (auto line = lines_.rbegin(); line != lines_.rend(); ++line) {
    const size_t at = line->find(marker);
    if (at != std::string::npos) return line->substr(at + marker.size());
  }
  return {};
}
