// VARNIKO: rebuilds the rookie name tables of the game's SHELL.VOL from the
// name lists NAMESF.NEW and NAMESL.NEW, and adds names to those lists.
// Works in the current directory; --help, --version and --check aside,
// arguments are ignored.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "console/menu.h"
#include "console/terminal.h"
#include "editor/addname.h"
#include "help/help.h"
#include "pool/build.h"
#include "pool/check_lists.h"
#include "sys/file.h"
#include "sys/program.h"
#include "varniko_config.h"

namespace {

void usage() {
  std::string lists = sys::startup_folder();
  if (lists.empty())
    lists = *VARNIKO_DATA_PATH
                ? VARNIKO_DATA_PATH
                : "NAMESF.NEW and NAMESL.NEW, beside the program";
  std::printf(
      "Usage: varniko [--help | --version | --check]\n"
      "\n"
      "Rebuilds the rookie name pool of the game BBPRO. Run it in the game's\n"
      "folder: it works on SHELL.VOL, NAMESF.NEW and NAMESL.NEW there.\n"
      "It is menu driven; a key chooses, without Enter:\n"
      "  ?  on-line documentation\n"
      "  B  build the name tables in SHELL.VOL from the two lists\n"
      "  F  add names to the first-name list, NAMESF.NEW\n"
      "  L  add names to the last-name list, NAMESL.NEW\n"
      "  X  exit\n"
      "\n"
      "--check reads the two lists as B does, changing nothing, and reports\n"
      "each line that would not become the name it reads as (too long,\n"
      "blank, ...) as FILE:LINE: message. Exit status 0 when it found\n"
      "nothing, 1 when it found something, 255 when a list can't be read.\n"
      "\n"
      "Startup lists to copy into the game's folder: %s\n"
      "%s\n",
      lists.c_str(), VARNIKO_MANUAL_HINT);
}

// Ends a run that only printed: 0, or 1 with the reason when the text
// could not be written.
int printed() {
  if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return 0;
  std::fprintf(stderr, "varniko: standard output: %s\n", std::strerror(errno));
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  sys::set_program_name(argv[0]);
  if (argc > 1 && std::strcmp(argv[1], "--help") == 0) {
    usage();
    return printed();
  }
  if (argc > 1 && std::strcmp(argv[1], "--check") == 0)
    return pool::check_lists();
  if (argc > 1 && std::strcmp(argv[1], "--version") == 0) {
    std::printf("varniko %s\n", VARNIKO_VERSION);
    return printed();
  }
  console::terminal_init();
  for (;;) {
    switch (console::menu()) {
      case 'B':
      case 'b':
        pool::build();
        break;
      case 'F':
      case 'f':
        editor::addname(names::List::first);
        break;
      case 'L':
      case 'l':
        editor::addname(names::List::last);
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
