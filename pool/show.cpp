#include "pool/show.h"

#include <cerrno>
#include <cstdio>
#include <string>

#include "console/outcome.h"
#include "console/terminal.h"
#include "names/cp437.h"
#include "names/lists.h"
#include "names/places.h"
#include "pool/records.h"
#include "pool/snapshot.h"
#include "pool/undo.h"
#include "sys/file.h"

namespace pool {
// Standard output is for the table alone: a failure goes to standard
// error.
console::Outcome show(names::List list) {
  std::string shell;
  if (int err = sys::resolve_name(".", "shell.vol", shell))
    return console::failure(names::unlisted("SHELL.VOL", err), true);
  // Nothing to show, and nothing made (no lock file) in a folder without
  // SHELL.VOL.
  sys::FileInfo info;
  const int err = sys::look_through(shell, info);
  if (err || info.kind == sys::Kind::missing)
    return console::failure(unopened(shell, err ? err : ENOENT), true);
  // Shared with other readers; a build, which holds the folder alone, is
  // waited for, so that a table is never read half written. A folder
  // whose lock file can't be made (this user may not write it, or it is
  // read-only) is read as it is, as a build reads a list there. Any other
  // lock that can't be taken is refused as by every other run.
  names::Locks locks;
  sys::Failure lock;
  if (!lock_game_folder(locks, false, lock) &&
      !names::cannot_make_lock(lock.err))
    return console::failure(names::lock_failure("show the name table", lock),
                            true);
  sys::Handle h = sys::kNoHandle;
  if (int open_err = sys::open_read(shell, h, info))
    return console::failure(unopened(shell, open_err), true);
  const TableRange& r = list == names::List::first ? kFirstTable : kLastTable;
  std::string table(static_cast<std::size_t>(present(r, info.size)), '\0');
  std::size_t got = 0;
  const int read_err = sys::read_at(h, &table[0], table.size(), r.offset, got);
  sys::close_file(h);
  if (read_err)
    return console::failure(
        {"Can't read the BBPRO SHELL.VOL source file", shell, read_err}, true);
  table.resize(got);
  const std::string text =
      table_lines(table, names::record_width(list), sys::kLineEnd);
  // The game's characters as the screen shows them.
  if (console::screen_text() == console::ScreenText::bytes)
    std::fwrite(text.data(), 1, text.size(), stdout);
  else
    console::write_console(names::cp437_to_utf8(text));
  return {};
}

}  // namespace pool
