// The main menu.
#pragma once

#include <string>

namespace console {

// Shows the banner and the main menu, with status (what the last choice
// did) on the screen's bottom row of a smart terminal, and returns the
// accepted key (? B F L X b f l x), echoed; kKeyEnd at end of input.
// A note after the status is shown only when both fit.
int menu(const std::string& status = "", const std::string& note = "");

}  // namespace console
