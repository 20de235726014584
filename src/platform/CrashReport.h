#pragma once
// On a fatal signal (a crash in any thread, an abort) the process writes to
// its standard error which signal stopped it, in which thread, and the stack
// of that thread, then ends as it would have. A crash on a loaded show
// machine is rare and seldom repeats: this is what is left to find it by.
// Not installed under the sanitizers, which report crashes themselves.

namespace zevor {

// Once, early in main(), before other threads start. `program` (a literal)
// begins the report's first line.
void installCrashReport(const char* program);

}  // namespace zevor
