// VARNIKO: rebuilds the rookie name tables of the game's SHELL.VOL from the
// name lists NAMESF.NEW and NAMESL.NEW, and adds names to those lists.
// Works in the current directory; arguments other than the options below
// are ignored.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "console/menu.h"
#include "console/terminal.h"
#include "editor/addname.h"
#include "help/help.h"
#include "pool/build.h"
#include "pool/show.h"
#include "pool/undo.h"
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
      "Usage: varniko [--help | --version | --restore | --show first|last]\n"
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
      "Options:\n"
      "  --help        print this text\n"
      "  --version     print the program's version\n"
      "  --restore     put back the name tables as they were before the\n"
      "                folder's first build (kept in rookies.bak)\n"
      "  --show first  print the first-name table of SHELL.VOL, one name a "
      "line\n"
      "  --show last   print the last-name table likewise\n"
      "\n"
      "Startup lists to copy into the game's folder: %s\n"
      "%s\n",
      lists.c_str(), VARNIKO_MANUAL_HINT);
}

// What the command line asks for.
enum class Action { menu, help, version, restore, show_first, show_last };

// The options, each with the value it takes (none: nullptr). Only the
// first argument (and an option's value) is looked at: one that is no
// option is ignored, with all that follow, and the menu comes up.
struct Option {
  const char* name;
  const char* value;
  Action action;
};
constexpr Option kOptions[] = {
    {"--help", nullptr, Action::help},
    {"--version", nullptr, Action::version},
    {"--restore", nullptr, Action::restore},
    {"--show", "first", Action::show_first},
    {"--show", "last", Action::show_last},
};

// The action, or false when an option lacks its value or has another.
bool parse(int argc, char** argv, Action& action) {
  action = Action::menu;
  if (argc < 2) return true;
  bool takes_value = false;
  for (const Option& o : kOptions) {
    if (std::strcmp(argv[1], o.name) != 0) continue;
    if (o.value && (argc < 3 || std::strcmp(argv[2], o.value) != 0)) {
      takes_value = true;
      continue;
    }
    action = o.action;
    return true;
  }
  return !takes_value;
}

// Says which values the option argv[1] takes.
int bad_value(const char* option) {
  std::string values;
  for (const Option& o : kOptions)
    if (std::strcmp(option, o.name) == 0)
      values += std::string(values.empty() ? "" : " or ") + o.value;
  std::fprintf(stderr, "varniko: %s takes %s\n", option, values.c_str());
  return 2;
}

// Ends a run that only printed: 0, or 1 with the reason when the text
// could not be written. A reader that stopped reading (a pipe closed, as
// by "| head") ends the run as the end of input ends the menu: quietly,
// with 0. (Before terminal_init() such a write ends the run by SIGPIPE.)
int printed() {
  if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return 0;
  if (errno == EPIPE) return 0;
  std::fprintf(stderr, "varniko: standard output: %s\n", std::strerror(errno));
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  sys::set_program_name(argv[0]);
  Action action;
  if (!parse(argc, argv, action)) return bad_value(argv[1]);
  switch (action) {
    case Action::help:
      usage();
      return printed();
    case Action::version:
      std::printf("varniko %s\n", VARNIKO_VERSION);
      return printed();
    default:
      break;
  }
  console::terminal_init();
  // Before anything else: the tables of a build that was cut off.
  pool::settle_at_start();
  switch (action) {
    case Action::restore:
      pool::restore();
      return printed();
    case Action::show_first:
      pool::show(names::List::first);
      return printed();
    case Action::show_last:
      pool::show(names::List::last);
      return printed();
    default:
      break;
  }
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
