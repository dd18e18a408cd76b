// What an operation ends with. Each operation returns its outcome to the
// one place, the entry point, that prints it and sets the exit status.
#pragma once

#include <string>
#include <vector>

namespace console {

struct Outcome {
  int status = 0;       // the exit status: 0 when the work is done
  std::string message;  // a failure's console text, for standard output
  std::string detail;   // what failed and the system's reason
  std::string result;   // what was done, in one line
  // What the redraw of the menu would wipe, said under it on a smart
  // terminal, in order (console::show_result).
  std::vector<std::string> notes;
  // The message goes to standard error, where standard output is kept for
  // the action's own output (a table of --show).
  bool message_on_stderr = false;
  bool ok() const { return status == 0; }
};

// A failure: status 255, its console text and its detail.
Outcome failure(std::string message, std::string detail = "");

// Prints a failure as the program ends with it: message on standard
// output, a line end after it so that the shell's prompt starts on a
// fresh line, then "varniko: " and the detail on standard error.
// Returns its status.
int report(const Outcome& o);

// "what: the system's reason for err", the detail of a failure.
std::string reason(const std::string& what, int err);

// The same for a list that cannot be opened; when it is missing and the
// startup lists are installed, with the command that copies in the
// startup list of that name (NAMESF.NEW, NAMESL.NEW).
std::string list_reason(const std::string& file, int err,
                        const char* startup_list);

}  // namespace console
