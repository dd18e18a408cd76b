// Choice ?: the documentation menu and its six pages.
#pragma once

namespace help {

// The documentation loop; returns on X, x or end of input.
void help();

// The documentation menu; returns the accepted key (1-6 X x), echoed, or
// console::kKeyEnd.
int helpmenu();

// The pages: the banner and one page of text each; none waits for a key.
void what();
void how();
void when();
void undo();
void addinfo();
void deleteinfo();

}  // namespace help
