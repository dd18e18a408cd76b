// VARNIKO: rebuilds the rookie name tables of the game's SHELL.VOL from the
// name lists NAMESF.NEW and NAMESL.NEW, and adds names to those lists.
// Works in the current directory; the options below each run one action
// without the menu.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "console/menu.h"
#include "console/outcome.h"
#include "console/terminal.h"
#include "editor/addname.h"
#include "editor/makelists.h"
#include "editor/removename.h"
#include "help/help.h"
#include "pool/build.h"
#include "pool/check_lists.h"
#include "pool/show.h"
#include "pool/undo.h"
#include "sys/file.h"
#include "sys/program.h"
#include "varniko_config.h"

namespace {

// The usage, less its last lines: where the startup lists are, and the
// manual.
const char kUsage[] =
    "Usage: varniko [--help | --version | --restore | --show first|last | "
    "--check |\n"
    "               --build [--seed N] | --add-first FILE | --add-last "
    "FILE |\n"
    "               --remove-first FILE | --remove-last FILE |\n"
    "               --make-lists [--season YEAR] [--weighted]]\n"
    "\n"
    "Rebuilds the rookie name pool of the game BBPRO. Run it in the game's\n"
    "folder: it works on SHELL.VOL, NAMESF.NEW and NAMESL.NEW there.\n"
    "Without options it is menu driven; a key chooses, without Enter:\n"
    "  ?  on-line documentation\n"
    "  B  build the name tables in SHELL.VOL from the two lists\n"
    "  F  add names to the first-name list, NAMESF.NEW\n"
    "  L  add names to the last-name list, NAMESL.NEW\n"
    "  X  exit\n"
    "\n"
    "Options (one a run; a value after a space or an =):\n"
    "  --help            print this text\n"
    "  --version         print the program's version\n"
    "  --restore         put back the name tables as they were before the\n"
    "                    folder's first build (kept in rookies.bak)\n"
    "  --show first      print the first-name table of SHELL.VOL, one name "
    "a line\n"
    "  --show last       print the last-name table likewise\n"
    "  --check           report the lines of the lists that a build would\n"
    "                    cut, split or skip, as FILE:LINE: message\n"
    "  --build           build the tables without the menu\n"
    "  --seed N          with --build: draw with seed N (0 to 65535) in "
    "place of\n"
    "                    the clock, so that the same lists give the same "
    "tables\n"
    "  --add-first FILE  add the names of FILE, one a line, to NAMESF.NEW"
    "\n"
    "  --add-last FILE   the same for NAMESL.NEW (FILE - is standard "
    "input)\n"
    "  --remove-first FILE\n"
    "                    take out of NAMESF.NEW every line that is one of "
    "the\n"
    "                    names of FILE, one a line\n"
    "  --remove-last FILE\n"
    "                    the same for NAMESL.NEW\n"
    "  --make-lists      write NAMESF.NEW and NAMESL.NEW anew: the startup "
    "lists,\n"
    "                    the lists before kept as NAMESF.OLD and "
    "NAMESL.OLD;\n"
    "                    with --season or --weighted, NAMESF.NEW only\n"
    "  --season YEAR     with --make-lists: first names of the boys born "
    "YEAR-27\n"
    "                    to YEAR-18, that season's rookies (1907 to 2042)\n"
    "  --weighted        with --make-lists: each first name as many times "
    "as its\n"
    "                    share of the births gives it\n"
    "\n";

void usage() {
  std::string lists = sys::startup_folder();
  if (lists.empty())
    lists = *VARNIKO_DATA_PATH
                ? VARNIKO_DATA_PATH
                : "NAMESF.NEW and NAMESL.NEW, beside the program";
  // Unpacked into the game's folder (the Windows zip), they are here.
  sys::FileInfo here, there;
  sys::look_through(".", here);
  sys::look_through(lists, there);
  const char* lists_label = "Startup lists to copy into the game's folder: ";
  if (sys::same_file(here, there)) {
    lists_label = "";
    lists = "The startup lists NAMESF.NEW and NAMESL.NEW are in this folder.";
  }
  std::printf("%s%s%s\n%s\n", kUsage, lists_label, lists.c_str(),
              VARNIKO_MANUAL_HINT);
}

// What the command line asks for: one action a run.
enum class Action {
  menu,
  help,
  version,
  restore,
  show,
  check,
  build,
  add,
  remove,
  make_lists,
};

struct Request {
  Action action = Action::menu;
  names::List list = names::List::first;  // --show, --add-*, --remove-*
  std::string file;                       // --add-*, --remove-*
  pool::BuildMode build;                  // --build, --seed
  editor::MakeLists make;                 // --make-lists, --season, --weighted
};

// The options: the action each asks for, and what its value is (none,
// a list's table, a file, a seed, a season). A modifier sets no action:
// it only goes with the option of its action (--seed with --build).
enum class Value { none, table, file, seed, year };
struct Option {
  const char* name;
  Action action;
  Value value;
  names::List list;
  bool modifier;
};
constexpr Option kOptions[] = {
    {"--help", Action::help, Value::none, names::List::first, false},
    {"--version", Action::version, Value::none, names::List::first, false},
    {"--restore", Action::restore, Value::none, names::List::first, false},
    {"--show", Action::show, Value::table, names::List::first, false},
    {"--check", Action::check, Value::none, names::List::first, false},
    {"--build", Action::build, Value::none, names::List::first, false},
    {"--seed", Action::build, Value::seed, names::List::first, true},
    {"--add-first", Action::add, Value::file, names::List::first, false},
    {"--add-last", Action::add, Value::file, names::List::last, false},
    {"--remove-first", Action::remove, Value::file, names::List::first, false},
    {"--remove-last", Action::remove, Value::file, names::List::last, false},
    {"--make-lists", Action::make_lists, Value::none, names::List::first,
     false},
    {"--season", Action::make_lists, Value::year, names::List::first, true},
    {"--weighted", Action::make_lists, Value::none, names::List::first, true},
};
constexpr std::size_t kOptionCount = sizeof kOptions / sizeof kOptions[0];

// The option that sets an action, as the misuse of a modifier names it.
const char* action_option(Action a) {
  for (const Option& o : kOptions)
    if (o.action == a && !o.modifier) return o.name;
  return "";
}

// Says what is wrong with the command line; status 2.
int misused(const std::string& what) {
  std::fprintf(stderr, "varniko: %s\nTry 'varniko --help'.\n", what.c_str());
  return 2;
}

// A number in decimal digits alone, the whole value, from lo to hi. No
// blank, sign or base prefix is skipped (strtoul would take " 5" as 5).
bool number_value(const std::string& value, unsigned long lo, unsigned long hi,
                  unsigned long& n) {
  if (value.empty()) return false;
  n = 0;
  for (char c : value) {
    if (c < '0' || c > '9') return false;
    n = n * 10 + static_cast<unsigned long>(c - '0');
    if (n > hi) return false;
  }
  return n >= lo;
}

// A modifier's value into r, once: 0, or the status of a misused one.
int modify(const Option& o, const std::string& value, bool& seen, Request& r) {
  unsigned long n = 0;
  if (o.value == Value::seed && !number_value(value, 0, 65535, n))
    return misused("--seed takes a number from 0 to 65535, not " + value);
  if (o.value == Value::year &&
      !number_value(value, editor::kSeasonFrom, editor::kSeasonTo, n))
    return misused(std::string(o.name) + " takes a year from " +
                   std::to_string(editor::kSeasonFrom) + " to " +
                   std::to_string(editor::kSeasonTo) + ", not " + value);
  if (seen) return misused(std::string(o.name) + " is given twice");
  seen = true;
  if (o.value == Value::seed) {
    r.build.seeded = true;
    r.build.seed = static_cast<std::uint16_t>(n);
  } else if (o.value == Value::year) {
    r.make.season = true;
    r.make.year = static_cast<int>(n);
  } else {
    r.make.weighted = true;
  }
  return 0;
}

// The action of option o, with its value, into r: 0, or the status of a
// misused one.
int choose(const Option& o, const std::string& value, Request& r) {
  r.action = o.action;
  r.list = o.list;
  if (o.value == Value::table) {
    if (value != "first" && value != "last")
      return misused("--show takes first or last, not " + value);
    r.list = value == "first" ? names::List::first : names::List::last;
  }
  if (o.value == Value::file) {
    if (value.empty()) return misused(std::string(o.name) + " needs a file");
    r.file = value;
  }
  return 0;
}

// Reads the command line into r; 0, or the status of a misused one
// (nothing is touched then). Options take their value as the next
// argument or after "=".
int parse(int argc, char** argv, Request& r) {
  bool acted = false;
  const char* first = nullptr;    // the option that set the action
  bool given[kOptionCount] = {};  // the modifiers given
  for (int k = 1; k < argc; ++k) {
    std::string arg = argv[k], value;
    bool has_value = false;
    // The short forms of the two that every program knows.
    if (sys::is_help_switch(arg) || arg == "-h") arg = "--help";
    if (arg == "-V") arg = "--version";
    std::size_t eq = arg.find('=');
    if (arg.compare(0, 2, "--") == 0 && eq != std::string::npos) {
      value = arg.substr(eq + 1);
      arg.resize(eq);
      has_value = true;
    }
    const Option* o = nullptr;
    for (const Option& c : kOptions)
      if (arg == c.name) o = &c;
    if (!o)
      return misused(arg.compare(0, 1, "-") == 0
                         ? "unknown option: " + arg
                         : "unexpected argument: " + arg);
    if (o->value == Value::none && has_value)
      return misused(arg + " takes no value");
    if (o->value != Value::none && !has_value) {
      if (k + 1 >= argc) return misused(arg + " needs a value");
      value = argv[++k];
    }
    if (o->modifier) {
      bool& seen = given[o - kOptions];
      if (int rc = modify(*o, value, seen, r)) return rc;
      continue;
    }
    if (acted)
      return misused(std::string("one action a run: ") + first + " and " +
                     o->name);
    acted = true;
    first = o->name;
    if (int rc = choose(*o, value, r)) return rc;
  }
  for (std::size_t k = 0; k < kOptionCount; ++k)
    if (given[k] && r.action != kOptions[k].action)
      return misused(std::string(kOptions[k].name) + " goes with " +
                     action_option(kOptions[k].action));
  if (r.action == Action::build) r.build.batch = true;
  return 0;
}

// Ends a run that printed its result: 0, or 255 with the reason when the
// text could not be written (a full disk, a closed stream), as for any
// file that cannot be written. A reader that stopped reading (a pipe
// closed, as by "| head") ends the run as the end of input ends the menu:
// quietly, with 0.
int printed() {
  if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return 0;
  const int err = console::output_error();
  if (err == EPIPE) return 0;
  std::fprintf(stderr, "varniko: standard output: %s\n", std::strerror(err));
  return 255;
}

// Room for the way out of an allocation that fails: given back at the
// first such failure, so that undoing what was under way (the unwinding
// removes a new list not yet in place, a build rolls its tables back) and
// saying why do not fail in turn.
char* spare_memory = nullptr;

void out_of_memory() {
  delete[] spare_memory;
  spare_memory = nullptr;
  std::set_new_handler(nullptr);  // from now on each failure throws at once
  throw std::bad_alloc();
}

// The one place an action ends: a failure said, with its status; else
// its result printed, and 0 unless that could not be written.
int finish(const console::Outcome& o) {
  if (!o.ok()) return console::report(o);
  if (!o.result.empty()) std::printf("%s\n", o.result.c_str());
  return printed();
}

// An option's action, after the start has settled any journal.
console::Outcome act(const Request& request) {
  switch (request.action) {
    case Action::restore:
      return pool::restore();
    case Action::show:
      return pool::show(request.list);
    case Action::check:
      return pool::check_lists();
    case Action::build:
      return pool::build(request.build);
    case Action::add:
      return editor::add_file(request.list, request.file);
    case Action::remove:
      return editor::remove_file(request.list, request.file);
    case Action::make_lists:
      return editor::make_lists(request.make);
    default:
      return {};
  }
}

int run(int argc, char** argv) {
  console::ignore_broken_pipe();
  Request request;
  if (int status = parse(argc, argv, request)) return status;
  switch (request.action) {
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
  if (console::Outcome o = pool::settle_at_start(); !o.ok())
    return console::report(o);
  if (request.action != Action::menu) return finish(act(request));
  // What the last choice did, shown under the next menu.
  console::Outcome last;
  for (;;) {
    int key = console::menu(last.result, last.notes);
    switch (key) {
      case 'B':
      case 'b':
        last = pool::build({});
        if (!last.ok()) return console::report(last);
        break;
      case 'F':
      case 'f':
      case 'L':
      case 'l': {
        last = editor::addname(key == 'F' || key == 'f' ? names::List::first
                                                        : names::List::last);
        if (!last.ok()) return console::report(last);
        break;
      }
      case '?':
        help::help();
        last = {};
        break;
      default:  // X, x, or end of input
        // No result is left on the screen under the shell's prompt.
        console::clear_result();
        std::printf("\n");
        // Output that was lost ended input too: an error, as for any file
        // that cannot be written (a reader gone away is none).
        return printed();
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::set_new_handler(out_of_memory);
  try {
    spare_memory = new (std::nothrow) char[1 << 20];
    sys::set_program_name(argv[0]);
    return run(argc, argv);
  } catch (const std::bad_alloc&) {
    // Whatever was under way has been undone on the way here.
    return console::report(console::failure("", "not enough memory"));
  }
}
