// The one way a failed operation ends the program.
#pragma once

#include <string>

namespace console {

// "what: the system's reason for err", the detail of a failure.
std::string reason(const std::string& what, int err);

// The same for a list that cannot be opened; when it is missing and the
// startup lists are installed, with the command that copies in the
// startup list of that name (NAMESF.NEW, NAMESL.NEW).
std::string list_reason(const std::string& file, int err,
                        const char* startup_list);

// Prints message on standard output and, when given, "varniko: " and the
// detail (what failed and the system's reason) on standard error, then
// restores the terminal and exits with status 255.
[[noreturn]] void fatal(const char* message, const char* detail = nullptr);

}  // namespace console
