// Opening a URL with the desktop's handler, as a link click or a button does:
//   if (OpenUrl(url) <= 32) show the reason for the code.
// Only http, https, mailto and file URLs are opened, by starting xdg-open with
// the URL as its one argument (no shell in between). Tests replace the
// spawner with SetUrlSpawner and see the exact argument vector.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

// Results above 32 mean the handler was started; these are the failure codes.
constexpr int SE_ERR_OOM = 0;          // out of memory or resources
constexpr int SE_ERR_FNF = 2;          // the opener program was not found
constexpr int SE_ERR_ACCESSDENIED = 5;  // the opener could not be run
constexpr int SE_ERR_NOASSOC = 31;     // no handler for this kind of URL
constexpr int kOpenUrlStarted = 42;

// Starts the program argv[0] with the arguments and does not wait for it.
// Returns 0 when it started, else an errno value.
using UrlSpawner = std::function<int(const std::vector<std::string>& argv)>;

// The show command is kept for the callers' sake; the desktop picks the
// handler's window state.
int OpenUrl(std::string_view url, int show_command = 5);

// True for the URLs OpenUrl hands on: an allowed scheme and no character that
// a URL may not hold or that a shell script could take as syntax.
bool IsOpenableUrl(std::string_view url);

// "file://" and the absolute path, percent-encoded.
std::string FileUrl(std::string_view absolute_path);

// Replaces the spawner (an empty one restores posix_spawn); returns the old.
UrlSpawner SetUrlSpawner(UrlSpawner spawner);
