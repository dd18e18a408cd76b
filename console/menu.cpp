#include "console/menu.h"

#include <cstdio>

#include "console/input.h"
#include "console/screen.h"
#include "editor/addname.h"
#include "help/help.h"
#include "pool/build.h"

namespace console {

int menu() {
  header();
  std::printf("%s%s%s%s%s%s", "\n\n?) On-Line Documentation",
              "\nB) Build Files with New Rookie Names",
              "\nF) Make additions to the First Name list",
              "\nL) Make additions to the Last Name list", "\nX) Exit",
              "\n\nSelection---===>>>");
  return read_choice("?BFLXbflx");
}

int main_loop() {
  for (;;) {
    int choice = menu();
    switch (choice) {
      case 'B':
      case 'b':
        pool::build();
        break;
      case 'F':
      case 'f':
        editor::addname(0);
        break;
      case 'L':
      case 'l':
        editor::addname(1);
        break;
      case '?':
        help::help();
        break;
      default:  // X, x, or end of input
        std::printf("\n");
        std::fflush(stdout);
        return 0;
    }
  }
}

}  // namespace console
