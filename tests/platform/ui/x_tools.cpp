/*
 * Starts external programs without a shell, collects their standard output and turns their exit
 * into a ToolRun, which the click helpers reduce to success or failure.
 */
#include "tests/platform/ui/x_tools.h"

#include <QWidget>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

#include "platform/ui/window.h"

extern char** environ;

ToolRun RunTool(std::vector<std::string> argv) {
  ToolRun run;
  int out[2];
  if (pipe(out) != 0) return run;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  std::vector<char*> args;
  for (std::string& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  pid_t pid = 0;
  const int error = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent must drop its copy of the write end before reading; otherwise read would never see
  // the end of the output and the loop would hang.
  close(out[1]);
  char buffer[256];
  for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) run.output.append(buffer, static_cast<std::size_t>(n));
  close(out[0]);
  if (error != 0) {
    std::fprintf(stderr, "cannot run %s: install it (see deps/test-ui.txt)\n", argv[0].c_str());
    return run;
  }
  int status = 0;
  waitpid(pid, &status, 0);
  // A tool killed by a signal has no exit status and is reported as -1.
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

bool ClickWithXdotool(Window& window, QPoint local) {
  // xdotool moves the pointer in screen coordinates, so the window's local point is mapped first.
  const QPoint p = window.Widget()->mapToGlobal(local);
  return RunTool({"xdotool", "mousemove", "--sync", std::to_string(p.x()), std::to_string(p.y()), "click", "1"})
             .status == 0;
}

bool ClickWithXdotool(Window& window) { return ClickWithXdotool(window, window.Widget()->rect().center()); }

int Fail(const char* what) {
  std::fprintf(stderr, "FAILED: %s\n", what);
  return 1;
}
