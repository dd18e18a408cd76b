// The thin terminal layer: raw key mode, its restore on every way out,
// and clearing the screen.
//
// Escape sequences the program emits, all from clear_screen() and only
// when standard output is a terminal whose TERM is not "dumb":
//   ESC [ H     cursor to the top left corner
//   ESC [ 2 J   erase the whole screen
// Nothing else: menus, pages and progress are plain text, CR and LF.
#pragma once

namespace console {

// Saves the terminal settings of standard input (when it is a terminal)
// and arranges for them to be restored at exit and on SIGINT, SIGTERM,
// SIGHUP and SIGTSTP. Call once at start.
void terminal_init();

// Whether standard input is a terminal.
bool input_is_terminal();

// Non-canonical, no-echo input for one key read; output settings and
// signal keys are left alone. Changes no queued input.
void enable_raw();
// Back to the saved settings.
void disable_raw();

// The byte the terminal sends as end of input (Ctrl-D), or -1.
int eof_key();

// Whether standard output is a terminal that takes escape sequences.
bool smart_output();

// Clears the screen and homes the cursor on a smart terminal; nothing
// otherwise.
void clear_screen();

}  // namespace console
