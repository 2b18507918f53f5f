// Opening a file that a stage reads from start to end. Only regular files are
// taken: opening a FIFO waits for a writer and a device may never end, so both
// are refused at once instead.
#pragma once

#include <string>

inline constexpr char kNotRegularFile[] = "not a regular file";

// The descriptor (close-on-exec, blocking reads), or -1 with the reason in
// problem: the system's error text, or kNotRegularFile.
int OpenRegularInput(const std::string& path, std::string& problem);
