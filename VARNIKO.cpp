// VARNIKO: rebuilds the rookie name tables of the game's SHELL.VOL from the
// name lists NAMESF.NEW and NAMESL.NEW, and adds names to those lists.
// Works in the current directory; the options below each run one action
// without the menu.
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <new>
#include <string>

#include "console/outcome.h"
#include "console/screen.h"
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
    R"(Usage: varniko [--help | --version | --restore | --show first|last | --check |
               --build [--seed N] | --add-first FILE | --add-last FILE |
               --remove-first FILE | --remove-last FILE |
               --make-lists [--season YEAR] [--weighted]]

Rebuilds the rookie name pool of the game BBPRO. Run it in the game's
folder: it works on SHELL.VOL, NAMESF.NEW and NAMESL.NEW there.
Without options it is menu driven; a key chooses, without Enter:
  ?  on-line documentation
  B  build the name tables in SHELL.VOL from the two lists
  F  add names to the first-name list, NAMESF.NEW
  L  add names to the last-name list, NAMESL.NEW
  X  exit

Options (one a run; a value after a space or an =):
  --help            print this text
  --version         print the program's version
  --restore         put back the name tables as they were before the
                    folder's first build (kept in rookies.bak)
  --show first      print the first-name table of SHELL.VOL, one name a line
  --show last       print the last-name table likewise
  --check           report the lines of the lists that a build would
                    cut, split or skip, as FILE:LINE: message
  --build           build the tables without the menu
  --seed N          with --build: draw with seed N (0 to 65535) in place of
                    the clock, so that the same lists give the same tables
  --add-first FILE  add the names of FILE, one a line, to NAMESF.NEW
  --add-last FILE   the same for NAMESL.NEW (FILE - is standard input)
  --remove-first FILE
                    take out of NAMESF.NEW every line that is one of the
                    names of FILE, one a line
  --remove-last FILE
                    the same for NAMESL.NEW
  --make-lists      write NAMESF.NEW and NAMESL.NEW anew: the startup lists,
                    the lists before kept as NAMESF.OLD and NAMESL.OLD;
                    with --season or --weighted, NAMESF.NEW only
  --season YEAR     with --make-lists: first names of the boys born YEAR-27
                    to YEAR-18, that season's rookies (1907 to 2042)
  --weighted        with --make-lists: each first name as many times as its
                    share of the births gives it

)";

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
  if (sys::same_file(here, there))
    lists = "The startup lists NAMESF.NEW and NAMESL.NEW are in this folder.";
  else
    lists = "Startup lists to copy into the game's folder: " + lists;
  std::printf("%s%s\n%s\n", kUsage, lists.c_str(), VARNIKO_MANUAL_HINT);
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
  Value value = Value::none;
  bool modifier = false;
  names::List list = names::List::first;
};
constexpr Option kOptions[] = {
    {"--help", Action::help},
    {"--version", Action::version},
    {"--restore", Action::restore},
    {"--show", Action::show, Value::table},
    {"--check", Action::check},
    {"--build", Action::build},
    {"--seed", Action::build, Value::seed, true},
    {"--add-first", Action::add, Value::file},
    {"--add-last", Action::add, Value::file, false, names::List::last},
    {"--remove-first", Action::remove, Value::file},
    {"--remove-last", Action::remove, Value::file, false, names::List::last},
    {"--make-lists", Action::make_lists},
    {"--season", Action::make_lists, Value::year, true},
    {"--weighted", Action::make_lists, Value::none, true},
};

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
  const char* end = value.data() + value.size();
  const std::from_chars_result r = std::from_chars(value.data(), end, n);
  return r.ec == std::errc() && r.ptr == end && n >= lo && n <= hi;
}

// What option o and its value ask for, into r: 0, or the status of a
// misused value.
int take(const Option& o, const std::string& value, Request& r) {
  const std::string name = o.name;
  unsigned long n = 0;
  switch (o.value) {
    case Value::table:
      if (value != "first" && value != "last")
        return misused("--show takes first or last, not " + value);
      r.list = value == "first" ? names::List::first : names::List::last;
      break;
    case Value::file:
      if (value.empty()) return misused(name + " needs a file");
      r.list = o.list;
      r.file = value;
      break;
    case Value::seed:
      if (!number_value(value, 0, 65535, n))
        return misused("--seed takes a number from 0 to 65535, not " + value);
      r.build.seeded = true;
      r.build.seed = static_cast<std::uint16_t>(n);
      break;
    case Value::year:
      if (!number_value(value, editor::kSeasonFrom, editor::kSeasonTo, n))
        return misused(name + " takes a year from " +
                       std::to_string(editor::kSeasonFrom) + " to " +
                       std::to_string(editor::kSeasonTo) + ", not " + value);
      r.make.season = true;
      r.make.year = static_cast<int>(n);
      break;
    case Value::none:
      if (o.modifier) r.make.weighted = true;  // the one modifier alone
      break;
  }
  return 0;
}

// Reads the command line into r; 0, or the status of a misused one
// (nothing is touched then). Options take their value as the next
// argument or after "=".
int parse(int argc, char** argv, Request& r) {
  const char* first = nullptr;           // the option that set the action
  bool given[std::size(kOptions)] = {};  // the options given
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
    if (!o->modifier && first)
      return misused(std::string("one action a run: ") + first + " and " +
                     o->name);
    if (int rc = take(*o, value, r)) return rc;
    bool& seen = given[o - kOptions];
    if (seen) return misused(arg + " is given twice");
    seen = true;
    if (o->modifier) continue;
    first = o->name;
    r.action = o->action;
  }
  for (std::size_t k = 0; k < std::size(kOptions); ++k)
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
  if (request.action == Action::help || request.action == Action::version) {
    if (request.action == Action::help)
      usage();
    else
      std::printf("varniko %s\n", VARNIKO_VERSION);
    return printed();
  }
  console::terminal_init();
  // Before anything else: the tables of a build that was cut off.
  if (console::Outcome o = pool::settle_at_start(); !o.ok())
    return console::report(o);
  if (request.action != Action::menu) return finish(act(request));
  // What the last choice did, shown under the next menu.
  console::Outcome last;
  for (;;) {
    const int key = std::toupper(console::menu(last.result, last.notes));
    if (key == 'B') {
      last = pool::build({});
    } else if (key == 'F' || key == 'L') {
      last =
          editor::addname(key == 'F' ? names::List::first : names::List::last);
    } else if (key == '?') {
      help::help();
      last = {};
    } else {  // X, or end of input
      // No result is left on the screen under the shell's prompt.
      console::clear_result();
      std::printf("\n");
      // Output that was lost ended input too: an error, as for any file
      // that cannot be written (a reader gone away is none).
      return printed();
    }
    if (!last.ok()) return console::report(last);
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
