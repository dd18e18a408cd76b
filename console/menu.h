// The main menu and the program's main loop.
#pragma once

namespace console {

// Shows the banner and the main menu and returns the accepted key
// (? B F L X b f l x), echoed; kKeyEnd at end of input.
int menu();

// Runs the main loop until X, x or end of input; prints the closing line
// end. Returns the exit status.
int main_loop();

}  // namespace console
