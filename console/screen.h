// The banner, the main menu, the key-press pause, and the key reading of
// the menus.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "console/outcome.h"

namespace console {

// Clears the screen and prints the banner; the cursor stays at the end
// of its hyphen line.
void header();
// The text header prints after the clear.
std::string banner();

// Shows the banner and the main menu, with result (what the last choice
// did) on the screen's bottom rows of a smart terminal and its notes on
// the rows above it (see show_result), and returns the accepted key (? B
// F L X b f l x), echoed; kKeyEnd at end of input. After a stop and going
// on (Ctrl-Z, fg), the menu is shown again. First the notes not yet said
// on standard error are said there, on any output, so that a note left
// out for want of rows still stands somewhere.
int menu(const std::string& result, const std::vector<Note>& notes);

// Prints the "Hit Any Key" line and waits for one key, read without echo.
// Returns at end of input too. After a stop and going on (Ctrl-Z, fg),
// redraw shows the screen again, and the line after it.
void slamme(const std::function<void()>& redraw = nullptr);

// Says that another run holds the folder and that this one waits for it:
// under the menu on standard output, for an option on standard error
// (whose standard output is its result).
void waiting_for_another_run();
void waiting_for_another_run_note();

// Says each of notes on standard error, a line each after "varniko: ".
void notices(const std::vector<std::string>& notes);

// Reads keys until one of the accepted characters arrives, echoes it and
// returns it. Other keys are ignored without echo. At end of input
// returns kKeyEnd without echo. After a stop and going on (Ctrl-Z, fg),
// redraw shows the screen again.
int read_choice(const char* accepted,
                const std::function<void()>& redraw = nullptr);

}  // namespace console
