/*
 * Prints the banner, menu, prompts and notes, and waits for the keys that answer them. The waits
 * go through read_key, which flushes standard output first, so a prompt printed before one needs
 * no flush of its own. After a stop read_key gives kKeyRedraw, and the caller's redraw function
 * paints the screen again. End of input ends a wait instead of being asked for again.
 */
#include "console/screen.h"

#include <cstdio>
#include <cstring>

#include "console/input.h"
#include "console/terminal.h"

namespace console {
namespace {

// The banner: the program, its makers and a line end and 75 hyphens.
const char kBanner[] =
    "\n\t\tVARNIKO V 1.0"
    "\n\t\t    by the VARNIKO developers, December 2026"
    "\n\t\t    (varniko@example.org, https://varniko.example.org/)"
    "\n---------------------------------------------------------------------"
    "------";

// The main menu, printed under the banner.
const char kMenu[] =
    "\n\n?) On-Line Documentation"
    "\nB) Build Files with New Rookie Names"
    "\nF) Make additions to the First Name list"
    "\nL) Make additions to the Last Name list"
    "\nX) Exit"
    "\n\nSelection---===>>>";

}  // namespace

std::string banner() { return kBanner; }

void header() {
  clear_screen();
  std::fputs(kBanner, stdout);
}

int menu(const std::string& result, const std::vector<Note>& notes) {
  for (const Note& n : notes)
    if (!n.said) notices({n.text});
  // The same text that draw prints, as one string for show_result; the two must stay alike.
  const std::string screen = banner() + kMenu;
  auto draw = [&] {
    header();
    std::fputs(kMenu, stdout);
    if (!result.empty()) show_result(result, notes, screen);
  };
  draw();
  // The key comes back in the case it was typed; the caller folds it.
  return read_choice("?BFLXbflx", draw);
}

void waiting_for_another_run() {
  std::printf(
      "\nAnother VARNIKO run is working in this folder.\n"
      "Waiting for it...\n");
  // No read_key follows here to flush the text, which could otherwise stay in the buffer during
  // the wait.
  std::fflush(stdout);
}

void waiting_for_another_run_note() {
  notices({"another VARNIKO run is working in this folder; waiting for it"});
}

void notices(const std::vector<std::string>& notes) {
  for (const std::string& n : notes)
    std::fprintf(stderr, "varniko: %s\n", n.c_str());
}

void slamme(const std::function<void()>& redraw) {
  for (;;) {
    std::printf("\t\t---===>>> Hit Any Key To Continue <<<===---\n");
    // Anything but a redraw goes on, kKeyIgnored and end of input included, so a closed input
    // cannot hold the program here.
    if (read_key() != kKeyRedraw) return;
    if (redraw) redraw();
  }
}

int read_choice(const char* accepted, const std::function<void()>& redraw) {
  for (;;) {
    int key = read_key();
    if (key == kKeyEnd) return kKeyEnd;
    // Only the screen is painted again; the code is negative, so the test below passes it over and
    // the loop reads on.
    if (key == kKeyRedraw && redraw) redraw();
    // key > 0 also keeps out a NUL byte, which strchr would find at the end of accepted.
    if (key > 0 && std::strchr(accepted, key)) {
      std::printf("%c", key);
      return key;
    }
  }
}

}  // namespace console
