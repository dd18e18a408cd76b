/*
 * Puts the main menu on a cleared screen and waits for one of its keys. The notes go to standard
 * error first; then one closure paints the screen, at the start and, through read_choice, again
 * when the program goes on after a stop.
 */
#include "console/menu.h"

#include <cstdio>
#include <string>

#include "console/screen.h"
#include "console/terminal.h"

namespace console {

namespace {

// The menu's six pieces, printed under the banner.
const char* const kMenu[] = {"\n\n?) On-Line Documentation",
                             "\nB) Build Files with New Rookie Names",
                             "\nF) Make additions to the First Name list",
                             "\nL) Make additions to the Last Name list",
                             "\nX) Exit",
                             "\n\nSelection---===>>>"};

std::string menu_text() {
  std::string text;
  for (const char* piece : kMenu) text += piece;
  return text;
}

// Says on standard error each note that is not yet said there.
void say_unsaid(const std::vector<Note>& notes) {
  std::vector<std::string> unsaid;
  for (const Note& n : notes)
    if (!n.said) unsaid.push_back(n.text);
  notices(unsaid);
}

}  // namespace

int menu(const std::string& result, const std::vector<Note>& notes) {
  // Said here and not in draw, so that a redraw after a stop does not say them twice.
  say_unsaid(notes);
  const std::string screen = banner() + menu_text();
  auto draw = [&] {
    header();
    // One %s for each piece of kMenu: menu_text takes in a new piece by its loop, this call does
    // not.
    std::printf("%s%s%s%s%s%s", kMenu[0], kMenu[1], kMenu[2], kMenu[3],
                kMenu[4], kMenu[5]);
    if (!result.empty()) show_result(result, notes, screen);
  };
  draw();
  return read_choice("?BFLXbflx", draw);
}

}  // namespace console
