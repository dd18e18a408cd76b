// The main menu.
#pragma once

#include <string>
#include <vector>

namespace console {

// Shows the banner and the main menu, with result (what the last choice
// did) on the screen's bottom row of a smart terminal and its notes on
// the rows above it (see show_result), and returns the accepted key (? B
// F L X b f l x), echoed; kKeyEnd at end of input. After a stop and going
// on (Ctrl-Z, fg), the menu is shown again.
int menu(const std::string& result = "",
         const std::vector<std::string>& notes = {});

}  // namespace console
