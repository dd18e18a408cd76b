#include "console/menu.h"

#include <cstdio>

#include "console/screen.h"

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

}  // namespace console
