#include "console/fatal.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "sys/error.h"
#include "sys/file.h"
#include "sys/program.h"

namespace console {

std::string reason(const std::string& what, int err) {
  return what + ": " + sys::error_text(err);
}

std::string list_reason(const std::string& file, int err,
                        const char* startup_list) {
  std::string detail = reason(file, err);
  std::string folder = sys::startup_folder();
  if (err == ENOENT && !folder.empty())
    detail += "; to start from the startup list: " +
              sys::copy_command(sys::join(folder, startup_list), ".");
  return detail;
}

void fatal(const char* message, const char* detail) {
  if (message) {
    std::fputs(message, stdout);
    // End the line so that the shell's prompt starts on a fresh one.
    std::size_t n = std::strlen(message);
    if (n == 0 || message[n - 1] != '\n') std::fputs("\n", stdout);
  }
  std::fflush(stdout);
  if (detail) std::fprintf(stderr, "varniko: %s\n", detail);
  std::exit(255);  // the exit handler restores the terminal
}

}  // namespace console
