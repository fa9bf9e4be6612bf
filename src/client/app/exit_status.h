// The exit statuses of kelvane, in one place.
#pragma once

namespace kelvane::app {

// Success, and also help or version output.
inline constexpr int kExitSuccess = 0;
// Every failure: an error printed by the entry point, a missing command, and under
// --exit-status a validation that retained an ERROR or FATAL message.
inline constexpr int kExitFailure = 1;
// A build-time tool called with the wrong arguments.
inline constexpr int kExitUsage = 2;
// `check`: a document could not be checked (after every other was), or none was named.
inline constexpr int kExitNotChecked = 2;

// A serving stopped by signal `signo`: 128 plus its number, as a shell reports such a stop.
constexpr int ExitStatusForSignal(int signo) { return 128 + signo; }

}  // namespace kelvane::app
