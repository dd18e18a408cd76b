// The main menu.
#pragma once

namespace console {

// Shows the banner and the main menu and returns the accepted key
// (? B F L X b f l x), echoed; kKeyEnd at end of input.
int menu();

}  // namespace console
