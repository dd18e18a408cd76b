/*
 * Turns failures into an Outcome and prints it. A sys::Failure gives console text from its what
 * and hint, and a one-line detail from its file, line and cause; report sends each to its stream
 * and hands back the exit status, leaving it to the caller to end the program.
 */
#include "console/outcome.h"

#include <cerrno>
#include <cstdio>
#include <utility>

#include "sys/error.h"
#include "sys/file.h"
#include "sys/program.h"

namespace console {

Outcome failure(std::string message, std::string detail) {
  Outcome o;
  o.status = 255;
  o.message = std::move(message);
  o.detail = std::move(detail);
  return o;
}

Outcome failure(const sys::Failure& f, bool on_stderr) {
  std::string message = (on_stderr ? "" : "\n") + f.what + "\n";
  if (!f.hint.empty()) message += f.hint + "\n";
  // Without a what there is no console text, and the hint is dropped with it; report then has at
  // most the detail to print.
  Outcome o = failure(f.what.empty() ? "" : message, reason(f));
  o.message_on_stderr = on_stderr;
  return o;
}

std::string reason(const sys::Failure& f) {
  if (f.file.empty()) return "";
  const std::string where =
      f.line ? f.file + ":" + std::to_string(f.line) : f.file;
  return f.err ? reason(where, f.err) : where + ": " + f.why;
}

int report(const Outcome& o) {
  std::FILE* to = o.message_on_stderr ? stderr : stdout;
  if (!o.message.empty()) {
    std::fputs(o.message.c_str(), to);
    if (o.message.back() != '\n') std::fputs("\n", to);
  }
  // Flushed before the detail, so that the message comes first where both streams show on one
  // terminal.
  std::fflush(stdout);
  if (!o.detail.empty())
    std::fprintf(stderr, "varniko: %s\n", o.detail.c_str());
  return o.status;
}

std::string reason(const std::string& what, int err) {
  return what + ": " + sys::error_text(err);
}

std::string list_reason(const std::string& file, int err,
                        const char* startup_list) {
  // A list that is not there is named as the hints name it.
  std::string detail = reason(err == ENOENT ? startup_list : file, err);
  std::string folder = sys::startup_folder();
  if (err == ENOENT && !folder.empty())
    detail += "; to start from the startup list: " +
              sys::copy_command(sys::join(folder, startup_list), ".");
  return detail;
}

}  // namespace console
