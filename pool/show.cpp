#include "pool/show.h"

#include <cstdio>
#include <string>

#include "console/fatal.h"
#include "console/terminal.h"
#include "names/cp437.h"
#include "names/lists.h"
#include "names/replace.h"
#include "pool/records.h"
#include "pool/snapshot.h"
#include "pool/undo.h"
#include "sys/file.h"

namespace pool {
namespace {

[[noreturn]] void failed(const char* message, const std::string& shell,
                         int err) {
  std::fputs(message, stderr);
  console::fatal(nullptr, console::reason(shell, err).c_str());
}

}  // namespace

void show(names::List list) {
  // Shared with other readers; a build, which holds the folder alone, is
  // waited for, so that a table is never read half written. Where the
  // lock file cannot be made, no build can run either.
  names::Locks locks;
  std::string ignored;
  lock_game_folder(locks, false, ignored);

  std::string shell;
  if (int err = sys::resolve_name(".", "shell.vol", shell)) {
    // Standard output is for the table alone.
    std::fputs(names::unlisted_message("SHELL.VOL").c_str() + 1, stderr);
    console::fatal(nullptr, names::unlisted_detail(".", err).c_str());
  }
  sys::Handle h = sys::kNoHandle;
  sys::FileInfo info;
  if (int err = sys::open_read(shell, h, info))
    failed("Can't open the BBPRO SHELL.VOL source file\n", shell, err);
  const bool first = list == names::List::first;
  const TableRange& r = first ? kFirstTable : kLastTable;
  std::string table(static_cast<std::size_t>(present(r, info.size)), '\0');
  std::size_t got = 0;
  int err = sys::read_at(h, &table[0], table.size(), r.offset, got);
  sys::close_file(h);
  if (err) failed("Can't read the BBPRO SHELL.VOL source file\n", shell, err);
  table.resize(got);
  const std::string text =
      table_lines(table, names::record_width(list), sys::kLineEnd);
  // The game's characters as the screen shows them.
  switch (console::screen_text()) {
    case console::ScreenText::utf8:
    case console::ScreenText::console:
      console::write_console(names::cp437_to_utf8(text));
      break;
    case console::ScreenText::bytes:
      std::fwrite(text.data(), 1, text.size(), stdout);
      break;
  }
}

}  // namespace pool
