// Messages of the authoring: every line goes to the process logger at the
// warning level, whatever its own prefix ("INFO: ", "WARN: ", "ERR:  ",
// "STAT: "), so that all of them reach standard error.
#pragma once

#include <string>

void AuthorLog(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The same for a line written once per sector: it may wait in the logger's
// buffer until the next message.
void AuthorLogBuffered(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Logs an "ERR:" line and ends the authoring run: throws FatalStageError,
// which WriteDVDVideo turns into its non-zero result.
[[noreturn]] void AuthorFatal(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Ends the authoring after a failed write, with the system's reason.
[[noreturn]] void AuthorWriteFailed(int error);

// A 90 kHz time as "%d.%03d" (seconds, milliseconds).
std::string FormatTicks(int ticks);
