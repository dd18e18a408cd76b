#include "console/menu.h"

#include <cstdio>

#include "console/screen.h"
#include "console/terminal.h"

namespace console {

int menu(const std::string& status, const std::string& note) {
  header();
  std::printf("%s%s%s%s%s%s", "\n\n?) On-Line Documentation",
              "\nB) Build Files with New Rookie Names",
              "\nF) Make additions to the First Name list",
              "\nL) Make additions to the Last Name list", "\nX) Exit",
              "\n\nSelection---===>>>");
  if (!status.empty()) show_status(status, note);
  return read_choice("?BFLXbflx");
}

}  // namespace console
