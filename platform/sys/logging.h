// The process-wide logger shared by the multiplexer, the authoring, the
// media readers and the main window. One line per message on standard error.
#pragma once

#include <cstdarg>
#include <string>

enum LogLevel { LOG_DEBUG = 1, LOG_INFO = 2, LOG_WARN = 3, LOG_ERROR = 4 };

constexpr int kLogMessageLimit = 1023;  // characters kept of one message

using LogHandler = void (*)(int level, const char* text);
using LogSuppressionTest = int (*)(int level);

void LogMessage(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));
void LogMessageV(int level, const char* format, va_list args);
// For a line written very often (one per sector): with the standard error
// handler it may wait in a buffer until the next other message, a full buffer
// or FlushLog, so that it costs no system call of its own.
void LogMessageBufferedV(int level, const char* format, va_list args);
void FlushLog();

void LogDebug(const char* format, ...) __attribute__((format(printf, 1, 2)));
void LogInfo(const char* format, ...) __attribute__((format(printf, 1, 2)));
void LogWarning(const char* format, ...) __attribute__((format(printf, 1, 2)));
void LogError(const char* format, ...) __attribute__((format(printf, 1, 2)));
// What a line of the level holds before its message on standard error.
const std::string& LogLineHead(int level);

// Logs at level 4, then ends the current stage: it throws FatalStageError,
// which the stage entry turns into its exit status 1.
[[noreturn]] void LogErrorAndExit(const char* format, ...) __attribute__((format(printf, 1, 2)));

// threshold = 3 - verbosity; returns the previous threshold.
int SetLogVerbosity(int verbosity);

int IsLogSuppressed(int level);
void StderrLogHandler(int level, const char* text);
