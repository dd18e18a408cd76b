// The thin terminal layer, one file per platform (terminal_posix.cpp,
// terminal_win32.cpp): the standard streams at start, one key read
// without echo and its restore on every way out, interruptions held while
// a list is rewritten, and clearing the screen.
//
// Escape sequences the program emits, all from clear_screen() and
// show_result() and clear_result(), and only when standard output is a
// terminal whose TERM is
// not "dumb":
//   ESC [ H        cursor to the top left corner
//   ESC [ 2 J      erase the whole screen
//   ESC 7          save the cursor's place
//   ESC [ row ; 1 H  cursor to the start of a row
//   ESC [ K        erase to the end of the row
//   ESC 8          put the cursor back where it was saved
// On Windows, both use the console's own calls instead, and only when
// standard output is a console. Nothing else: menus, pages and progress
// are plain text, CR and LF.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "console/outcome.h"

namespace console {

// Call once at start: opens any of standard input, output and error that
// is closed on the null device (so that no file the program opens takes
// their place), saves the terminal's settings, and arranges for them to
// be restored at exit and on every signal that ends or stops the program.
// A write to a closed pipe or past a file size limit then fails with an
// error instead of ending the program.
void terminal_init();

// Whether standard input is a terminal (a console).
bool input_is_terminal();

// What the bytes of typed lines are: UTF-8 text (a terminal under a UTF-8
// locale; a Windows console, whose lines read_input hands over as UTF-8),
// the bytes of a terminal under another locale that names a character
// set (code page 437 as they are), or, from a pipe or a file and in a
// terminal whose locale names none (C, POSIX), for each line's own bytes
// to tell.
enum class TypedText { utf8, bytes, by_line };
TypedText typed_text();

// How text shown to the player is written: as UTF-8 (a UTF-8 locale on
// POSIX), through the console's wide calls (a Windows console), or in the
// game's own bytes (other locales; on Windows, pipes and files, where
// DOS-era tools expect code page 437).
enum class ScreenText { utf8, console, bytes };
ScreenText screen_text();
// Writes UTF-8 text to a Windows console with its wide calls; elsewhere
// to standard output as it is.
void write_console(std::string_view utf8);

// From here on a write to a pipe whose reader has gone fails with EPIPE,
// rather than ending the program by a signal: called first of all, so
// that every action, --help included, can end such a run quietly.
void ignore_broken_pipe();

// The error of the last write to standard output that failed (errno), as
// POSIX names it: a pipe whose reader has gone is EPIPE everywhere (the
// Windows C runtime says EINVAL for it, the system ERROR_NO_DATA).
int output_error();

// Reads bytes of standard input: the count, or 0 at end of input, on an
// error, or when nothing came within wait_ms (wait_ms < 0: no limit; a
// wait is only for a terminal's keys, and on Windows, whose console hands
// over whole lines, nothing comes within one);
// kKeyRedraw (console/input.h) once the program was stopped (Ctrl-Z) and
// is going on again, so that the screen can be drawn anew; kKeyCancelled
// once for each Ctrl-C under a CancelOnInterrupt, before anything more is
// read.
long read_input(char* buf, std::size_t n, int wait_ms);

// Reads one key press from the terminal without echo and without Enter,
// through the buffer of console/input.h: its byte, or kKeyIgnored,
// kKeyRedraw or kKeyEnd.
int terminal_key();

// Throws away what the terminal holds typed but not yet read (standard
// input is a terminal); returns how many whole lines that was, where the
// system tells.
std::size_t flush_typed_input();

// Clears the screen and homes the cursor on a smart terminal; nothing
// otherwise.
void clear_screen();

// On a smart terminal, writes result on the bottom rows and its notes on
// the rows just above them (console::result_rows), each row one less than
// the width so that the terminal never wraps it, and puts the cursor back
// where it was; nothing otherwise. The rows that above (the screen's own
// text, printed from the top left corner) fills, and the one under it,
// are left to it: notes that would need them are counted instead.
void show_result(const std::string& result, const std::vector<Note>& notes,
                 std::string_view above);
// Clears the rows that show_result wrote last and puts the cursor back,
// so that no result is left under the shell's prompt.
void clear_result();

// While one of these lives, the signals (or console events) that would
// end the program are held; they take effect when the last one goes.
class HeldInterrupts {
 public:
  HeldInterrupts();
  ~HeldInterrupts();
  HeldInterrupts(const HeldInterrupts&) = delete;
  HeldInterrupts& operator=(const HeldInterrupts&) = delete;
};

// While one of these lives, Ctrl-C (SIGINT; on Windows the console's
// Ctrl-C and Ctrl-Break) does not end the program: read_input returns
// kKeyCancelled instead, at once if it is waiting. An interrupt that
// whoever started the program ignores stays ignored. One at a time, and
// never while a HeldInterrupts lives.
class CancelOnInterrupt {
 public:
  CancelOnInterrupt();
  ~CancelOnInterrupt();
  CancelOnInterrupt(const CancelOnInterrupt&) = delete;
  CancelOnInterrupt& operator=(const CancelOnInterrupt&) = delete;
  // Whether a Ctrl-C came that read_input has not yet returned.
  bool pressed() const;
};

}  // namespace console
