/*
 * Draws the banner, the choices and the last result, and lets read_choice() repeat that same
 * drawing after a stop.
 */
#include "console/menu.h"

#include <cstdio>

#include "console/screen.h"
#include "console/terminal.h"

namespace console {

namespace {

// The rows the banner and the menu fill, from the top.
constexpr int kMenuRows = 13;

}  // namespace

int menu(const std::string& result, const std::vector<std::string>& notes) {
  auto draw = [&] {
    header();
    std::printf("%s%s%s%s%s%s", "\n\n?) On-Line Documentation",
                "\nB) Build Files with New Rookie Names",
                "\nF) Make additions to the First Name list",
                "\nL) Make additions to the Last Name list", "\nX) Exit",
                "\n\nSelection---===>>>");
    if (!result.empty()) show_result(result, notes, kMenuRows);
  };
  draw();
  // Both cases are listed because the match is exact; the key comes back as typed, 'b' not turned
  // into 'B'.
  return read_choice("?BFLXbflx", draw);
}

}  // namespace console
