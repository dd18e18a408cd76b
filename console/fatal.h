// The one way a failed operation ends the program.
#pragma once

namespace console {

// Prints message on standard output and, when given, "varniko: " and the
// detail (what failed and the system's reason) on standard error, then
// restores the terminal and exits with status 255.
[[noreturn]] void fatal(const char* message, const char* detail = nullptr);

}  // namespace console
