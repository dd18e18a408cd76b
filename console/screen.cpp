#include "console/screen.h"

#include <cstdio>
#include <cstring>

#include "console/input.h"
#include "console/terminal.h"

namespace console {
namespace {

// Piece 4 of the banner: a line end and 75 hyphens.
const char kRule[] =
    "\n---------------------------------------------------------------------"
    "------";

// The banner's four pieces.
const char* const kBanner[] = {
    "\n\t\tVARNIKO V 1.0", "\n\t\t    by the VARNIKO developers, December 2026",
    "\n\t\t    (varniko@example.org, https://varniko.example.org/)", kRule};

}  // namespace

std::string banner() {
  std::string text;
  for (const char* piece : kBanner) text += piece;
  return text;
}

void header() {
  clear_screen();
  std::printf("%s%s%s%s", kBanner[0], kBanner[1], kBanner[2], kBanner[3]);
}

void waiting_for_another_run() {
  std::printf(
      "\nAnother VARNIKO run is working in this folder.\n"
      "Waiting for it...\n");
  std::fflush(stdout);
}

void waiting_for_another_run_note() {
  std::fprintf(stderr,
               "varniko: another VARNIKO run is working in this folder; "
               "waiting for it\n");
}

void notices(const std::vector<std::string>& notes) {
  for (const std::string& n : notes)
    std::fprintf(stderr, "varniko: %s\n", n.c_str());
}

void slamme(const std::function<void()>& redraw) {
  for (;;) {
    std::printf("\t\t---===>>> Hit Any Key To Continue <<<===---\n");
    if (read_key() != kKeyRedraw) return;
    if (redraw) redraw();
  }
}

int read_choice(const char* accepted, const std::function<void()>& redraw) {
  for (;;) {
    int key = read_key();
    if (key == kKeyEnd) return kKeyEnd;
    if (key == kKeyRedraw && redraw) redraw();
    if (key > 0 && std::strchr(accepted, key)) {
      std::printf("%c", key);
      return key;
    }
  }
}

}  // namespace console
