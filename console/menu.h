// The main menu.
#pragma once

#include <string>
#include <vector>

#include "console/outcome.h"

namespace console {

// Shows the banner and the main menu, with result (what the last choice
// did) on the screen's bottom rows of a smart terminal and its notes on
// the rows above it (see show_result), and returns the accepted key (? B
// F L X b f l x), echoed; kKeyEnd at end of input. After a stop and going
// on (Ctrl-Z, fg), the menu is shown again. First the notes not yet said
// on standard error are said there, on any output, so that a note left
// out for want of rows still stands somewhere.
int menu(const std::string& result = "", const std::vector<Note>& notes = {});

}  // namespace console
