// What an operation ends with. Each operation returns its outcome to the
// one place, the entry point, that prints it and sets the exit status.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "sys/error.h"

namespace console {

// What a note under the result tells of, in the order the rows take them
// when there is no room for all: what may mean a wrong file first, the
// reminder of the old tables last.
enum class NoteKind {
  short_shell,       // SHELL.VOL shorter than the game's
  lines_cut,         // names longer than their record
  never_drawn,       // lines no draw can give
  past_room,         // names past the most a table is drawn from
  letters_replaced,  // letters the list's code page lacks
  backup,            // the old tables kept in rookies.bak
  other,
};

struct Note {
  // Not explicit: a note of its text alone is one of no listed kind.
  Note(std::string text_, NoteKind kind_ = NoteKind::other, bool said_ = false)
      : text(std::move(text_)), kind(kind_), said(said_) {}
  std::string text;
  NoteKind kind;
  // Already on standard error in its own words; the others are said
  // there as they are, so that every note stands there too.
  bool said;
};

struct Outcome {
  int status = 0;       // the exit status: 0 when the work is done
  std::string message;  // a failure's console text, for standard output
  std::string detail;   // what failed and the system's reason
  std::string result;   // what was done, in one line
  // What the redraw of the menu would wipe, said under it on a smart
  // terminal (console::show_result) and on standard error.
  std::vector<Note> notes;
  // The message goes to standard error, where standard output is kept for
  // the action's own output (a table of --show).
  bool message_on_stderr = false;
  bool ok() const { return status == 0; }
};

// A failure: status 255, its console text and its detail.
Outcome failure(std::string message, std::string detail = "");

// A step's failure as the player reads it: its what on a line of its own
// after a blank one, then its hint; the detail is reason(f). on_stderr:
// the message goes to standard error, without the blank line, where
// standard output is kept for the action's own output.
Outcome failure(const sys::Failure& f, bool on_stderr = false);
// The detail of a failure: "FILE: the system's reason" (or its why), or
// "FILE:LINE: ..." for a line of a file; empty without a file.
std::string reason(const sys::Failure& f);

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
