#include "pool/build.h"

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "console/screen.h"
#include "names/list_reader.h"
#include "names/lists.h"
#include "names/recovery.h"
#include "pool/draws.h"
#include "pool/progress.h"
#include "pool/random.h"
#include "pool/records.h"
#include "pool/snapshot.h"
#include "pool/tables.h"
#include "pool/undo.h"
#include "sys/file.h"

namespace pool {
namespace {

using console::Outcome;

// A table: its list, how many names it holds, and their records' width.
struct Table {
  names::List list;
  std::size_t numneed;
  std::size_t width;
};

constexpr Table kFirst = {names::List::first, 14808,
                          names::record_width(names::List::first)};
constexpr Table kLast = {names::List::last, 14900,
                         names::record_width(names::List::last)};
static_assert(kFirst.numneed * kFirst.width == kFirstTable.size &&
                  kLast.numneed * kLast.width == kLastTable.size,
              "the tables hold whole records");

const char* display(const Table& t) {
  return names::list_names(t.list).display;
}

// What a build did with one list.
struct Counted {
  std::size_t from = 0, drawn = 0;  // names in the list, those a draw gives
  bool capped = false;              // past the 65500 cap
};

// What a build did.
struct BuildResult {
  Counted first, last;
  std::size_t cut = 0;  // names longer than their record
  std::uint16_t seed = 0;
  bool backed_up = false;  // the first build here: the old tables are kept
  std::optional<std::uint64_t> shell_size;  // SHELL.VOL's, when short
};

// A names file that can't be read.
Outcome unread(const Table& t, const std::string& name, int err) {
  return console::failure({std::string("Can't read ") + display(t), name, err});
}

// Why the tables cannot be kept before the first byte is written; nothing
// of SHELL.VOL has changed.
Outcome not_kept(const sys::Failure& e) {
  const bool backup = e.file.find(kBackupFile) != std::string::npos ||
                      e.file.find(kBackupTemp) != std::string::npos;
  // The folder itself: its entries could not be forced to the disk (one
  // that may be written but not read cannot be opened to sync it).
  const bool folder = e.file == ".";
  std::string msg =
      folder ? "\nCan't build the name tables: this folder can't be synced, "
               "and a build forces its journal to the disk\n"
      : e.err == EACCES || e.err == EROFS || e.err == EPERM
          ? "\nCan't build the name tables: this folder can't be written, "
            "and a build keeps the old tables in it\n"
      : backup ? "\nCan't keep the name tables in rookies.bak\n"
               : "\nCan't write rookies.jnl, which makes the build all or "
                 "nothing\n";
  msg += "SHELL.VOL is left as it was.\n";
  const std::string full = folder ? sys::full_path(".") : "";
  return console::failure(msg,
                          console::reason(full.empty() ? e.file : full, e.err));
}

// What the menu's redraw would wipe, for the rows above its result: the
// old tables kept (a first build), the lines cut, the cap, the reach, a
// short SHELL.VOL, each of its kind.
std::vector<console::Note> notes(const BuildResult& r) {
  using console::NoteKind;
  std::vector<console::Note> out;
  // The old tables kept and a short SHELL.VOL are said on standard error
  // as the build goes; the rest are said there with the menu.
  if (r.backed_up)
    out.emplace_back(
        "The old tables are kept in rookies.bak: varniko --restore puts "
        "them back",
        NoteKind::backup, true);
  if (r.cut)
    out.emplace_back(std::to_string(r.cut) + (r.cut == 1 ? " line" : " lines") +
                         " cut: varniko --check",
                     NoteKind::lines_cut);
  if (r.first.capped || r.last.capped)
    out.emplace_back(std::string("Maximum quantity of ") +
                         (r.first.capped && r.last.capped ? "first and last"
                          : r.first.capped                ? "first"
                                                          : "last") +
                         " names reached at 65500, surplus ignored",
                     NoteKind::past_room);
  // "32768 of 57480 last names can be drawn: varniko --check".
  auto drawn = [](const Counted& c, const char* names) {
    if (c.drawn >= c.from) return std::string();
    return std::to_string(c.drawn) + " of " + std::to_string(c.from) + names;
  };
  const std::string first = drawn(r.first, " first names"),
                    last = drawn(r.last, " last names");
  const std::string of = first.empty()  ? last
                         : last.empty() ? first
                                        : first + " and " + last;
  if (!of.empty())
    out.emplace_back(of + " can be drawn: varniko --check",
                     NoteKind::never_drawn);
  if (r.shell_size)
    out.emplace_back("SHELL.VOL held " + std::to_string(*r.shell_size) +
                         " bytes, fewer than the game's " +
                         std::to_string(kShellSize),
                     NoteKind::short_shell, true);
  return out;
}

// One build: how it runs, what it has found so far, and SHELL.VOL while
// it changes.
class Build {
 public:
  explicit Build(const BuildMode& mode) : mode_(mode) {}

  Outcome run() {
    Outcome out;
    if (!mode_.batch) console::header();
    names::Session session;
    if (!open_shell(out) || !hold_folders(session, out) ||
        !shell_alone(session, out) || !ready(out))
      return out;
    // The journal beside SHELL.VOL itself, the backup in the game folder.
    journal_.reset(new Journal(where_.folder, where_.path, "."));
    try {
      if (!form_and_write(out)) return out;
    } catch (...) {
      // An allocation that failed: once the tables are being written, they
      // go back as they were before the program ends; where even that runs
      // out of memory, the journal stays for the next start.
      try {
        roll_back();
      } catch (...) {
        std::fprintf(stderr,
                     "varniko: the old tables are kept in %s, and the next run "
                     "of VARNIKO puts them back\n",
                     journal_->path().c_str());
      }
      throw;
    }
    const BuildResult& r = result_;
    out.result = "Built " + std::to_string(kFirst.numneed) +
                 " first names from " + std::to_string(r.first.from) + " and " +
                 std::to_string(kLast.numneed) + " last names from " +
                 std::to_string(r.last.from) + ".";
    const std::string seed = std::to_string(r.seed);
    out.notes = notes(r);
    if (!mode_.batch) {
      out.result += " Seed " + seed + ": varniko --build --seed " + seed +
                    " makes the same tables";
      return out;
    }
    // Alone, the build prints its seed, the lines cut and the reach on
    // lines of their own.
    out.result += "\nSeed: " + seed;
    for (const console::Note& note : out.notes)
      if (note.kind == console::NoteKind::lines_cut ||
          note.kind == console::NoteKind::never_drawn)
        out.result += "\n" + note.text;
    return out;
  }

 private:
  // How forming a table ended: the table formed; stopped by the list
  // itself (missing, no regular file, no names, changed midway), after
  // which the first table may be written alone; or stopped otherwise.
  enum class Formed { table, list_stopped, failed };

  // SHELL.VOL opened for the build, under the locks of every folder it
  // touches, with what interrupted runs left put right.
  bool open_shell(Outcome& out) {
    if (!shell_file(where_, out)) return false;
    const std::string& shell = where_.shown;
    // Never created, never truncated; read only for the old tables.
    if (int err = sys::open_update(shell, shell_.h, shell_.info)) {
      shell_.h = sys::kNoHandle;
      out = console::failure(unopened(shell, err));
      return false;
    }
    if (shell_.info.size < kShellSize) result_.shell_size = shell_.info.size;
    return true;
  }

  // The game folder held alone; the lists read under shared locks so that
  // no addition changes one meanwhile (none where no addition can run: the
  // startup lists' folder, one whose lock file can't be made).
  bool hold_folders(names::Session& session, Outcome& out) {
    std::vector<std::string> notices;
    session.hold_shell_folder(where_.folder);
    const sys::Failure f = session.open(
        {}, names::kLockNoticeMs, console::waiting_for_another_run, notices);
    console::notices(notices);
    if (f.err == 0) return true;
    out = console::failure(f);
    return false;
  }

  // SHELL.VOL is a file of its own: never a list under another name (its
  // text would turn into records), nor a file with other names, whose undo
  // another game folder would not see.
  bool shell_alone(const names::Session& session, Outcome& out) {
    for (const Table& t : {kFirst, kLast}) {
      sys::FileInfo list;
      const std::string& path = session.place(t.list).path();
      if (int err = sys::look_through(path, list)) {
        out = unread(t, path, err);
        return false;
      }
      if (sys::same_file(shell_.info, list)) {
        out = console::failure(unopened(where_.shown, sys::kSameAsList));
        return false;
      }
    }
    return one_name(where_, shell_.info, out);
  }

  // What comes before the tables are formed, once the folders are held: a
  // build cut off since this run started put right, rookies.bak checked,
  // and a short SHELL.VOL said.
  bool ready(Outcome& out) {
    if (!settle(where_, out)) return false;
    bool has_backup = false;
    sys::Failure e;
    if (!check_backup(".", has_backup, e)) {
      const bool unread = e.err && !not_regular(e);
      std::string msg = "\nCan't build the name tables: " + e.file;
      if (unread)
        msg += " can't be read\n";
      else
        msg +=
            " is " + e.why +
            (not_regular(e) ? ", not a backup\n"
                            : ", so the tables it kept can't be put back\n") +
            "Move it away to build all the same: the next build then keeps "
            "the tables as they are at that time.\n";
      out = console::failure(msg, unread ? console::reason(e.file, e.err) : "");
      return false;
    }
    if (result_.shell_size)
      std::fprintf(stderr,
                   "varniko: %s holds %llu bytes, fewer than the game's %llu: "
                   "the tables go where the game reads them all the same, and "
                   "it grows to hold them\n",
                   where_.shown.c_str(),
                   static_cast<unsigned long long>(*result_.shell_size),
                   static_cast<unsigned long long>(kShellSize));
    return true;
  }

  // Opens t's list from its start and reads it with pass(file), which
  // says how forming the table goes on; a read that fails stops the build.
  template <class Pass>
  Formed read_list(const Table& t, Outcome& out, Pass&& pass) {
    std::string name;
    if (int err = names::list_file(".", t.list, name)) {
      // Neither there nor missing: nothing is written.
      out = console::failure(names::unlisted(display(t), err));
      return Formed::failed;
    }
    names::ListFile file;
    if (int err = file.open(name)) {
      // There, but no regular file (a folder, a FIFO); or not there, or a
      // link that leads to no file.
      if (err == EISDIR || err == sys::kNotRegular) {
        out = unread(t, name, err);
        return Formed::list_stopped;
      }
      out = console::failure(
          std::string("\nCan't open ") + display(t) +
              " source file\n"
              "If you have not done so, you can download startup NEWNAMES\n"
              "data at the utility site https://varniko.example.org/\n\n",
          console::list_reason(name, err, display(t)));
      const bool missing = err == ENOENT || err == ENOTDIR || err == ELOOP;
      return missing ? Formed::list_stopped : Formed::failed;
    }
    const Formed read = pass(file);
    if (int err = file.reader().error()) {
      out = unread(t, name, err);
      return Formed::failed;
    }
    return read;
  }

  // The counting pass. The first-name heading comes once the file is open
  // and before its count; the last-name one after the count.
  Formed count(const Table& t, std::uint16_t& maxnum, Outcome& out) {
    const bool first = t.list == names::List::first;
    Counted& c = first ? result_.first : result_.last;
    return read_list(t, out, [&](names::ListFile& f) {
      if (first && !mode_.batch)
        std::printf("\n\nSelecting and Sorting First Names...\n");
      std::size_t cut = 0;
      maxnum = pool::count_names(
          f.reader(), t.list,
          [&](const char* m) {
            c.capped = true;
            // Alone, the cap is a note on standard error.
            if (mode_.batch)
              std::fprintf(stderr, "varniko: %s", m + 1);
            else
              std::printf("%s", m);
          },
          t.width, &cut);
      result_.cut += cut;
      counted_ = f.info();
      c.from = maxnum;
      c.drawn = names::drawn_count(maxnum);
      if (maxnum > 0) return Formed::table;
      out = console::failure(std::string("\nNo names found in ") + display(t) +
                             "\n");
      return Formed::list_stopped;
    });
  }

  // Puts the draws in order; from the menu, with a progress line for each
  // position, all of a table's lines in one write before the next heading.
  void order(const Table& t) {
    if (mode_.batch) {
      order_draws(entry_, t.numneed, [](std::size_t) {});
      return;
    }
    if (!progress_) progress_.reset(new char[kEntries * kProgressMax]);
    char* const text = progress_.get();
    std::size_t used = 0;
    const std::size_t n = t.numneed;
    order_draws(entry_, n, [&](std::size_t i) {
      used += format_progress(text + used, i, n);
    });
    std::fwrite(text, 1, used, stdout);
    std::printf(t.list == names::List::first ? "\rWriting New First Names...\n"
                                             : "\rWriting New Last Names...\n");
    std::fflush(stdout);
  }

  // Forms a table from its list: the count, the draws, their order and the
  // write pass, into table. Both tables are formed before either is
  // written, so that a list that fails leaves SHELL.VOL as it was, and the
  // journal knows the new bytes.
  Formed form_table(const Table& t, std::string& table, Outcome& out) {
    std::uint16_t maxnum = 0;
    const Formed counted = count(t, maxnum, out);
    if (counted != Formed::table) return counted;
    if (t.list == names::List::first) {
      // Unless given, the low 16 bits of the calendar time in seconds.
      result_.seed =
          mode_.seeded
              ? mode_.seed
              : static_cast<std::uint16_t>(std::time(nullptr) & 0xFFFF);
      rng_.seed(result_.seed);
    } else if (!mode_.batch) {
      std::printf("\nSelecting and Sorting Last Names...\n");
    }
    draw(rng_, maxnum, entry_, t.numneed);
    order(t);
    return read_list(t, out, [&](names::ListFile& f) {
      // A list read without a lock (see names::Session) may be replaced
      // between the passes: the write pass reads the file the count read.
      const sys::FileInfo& now = f.info();
      if (sys::same_file(now, counted_) && now.size == counted_.size &&
          write_pass(f.reader(), entry_, t.numneed, t.width, table))
        return Formed::table;
      out = console::failure(
          std::string("\n") + display(t) +
          " changed during the build; its table is left as it was\n");
      return Formed::list_stopped;
    });
  }

  // Both tables formed, then written under the journal. A last-name list
  // that is missing, is no regular file, holds no name or changed midway
  // stops the build after the first table, which is written alone then, as
  // it always was (standard error says so); any other failure of a list
  // (an I/O error) leaves all of SHELL.VOL as it was.
  bool form_and_write(Outcome& out) {
    std::string first, last;
    if (form_table(kFirst, first, out) != Formed::table) return false;
    std::vector<RestoreWrite> writes = {{kFirstTable.offset, first}};
    const Formed formed = form_table(kLast, last, out);
    if (formed == Formed::table) {
      writes.push_back({kLastTable.offset, last});
      return write_tables(writes, out);
    }
    // The list's failure stays the outcome unless the write fails.
    if (formed == Formed::list_stopped && write_tables(writes, out))
      std::fprintf(stderr,
                   "varniko: the first-name table is rebuilt; the last-name "
                   "table is left as it was\n");
    return false;
  }

  // Before the first table byte is written: the old tables go to the
  // journal with what writes make of them (and, at the folder's first
  // build, to the backup).
  bool keep_old_tables(const std::vector<RestoreWrite>& writes, Outcome& out) {
    // A failure of SHELL.VOL itself carries the file it really is.
    sys::Failure e;
    e.file = where_.path;
    std::uint64_t size = 0;
    e.err = sys::size_of(shell_.h, size);
    const bool kept =
        !e.err && journal_->begin(shell_.h, size, writes, std::nullopt, e);
    if (journal_->backed_up()) {
      result_.backed_up = true;
      std::fprintf(stderr,
                   "varniko: the name tables as they were before this first "
                   "build are kept in %s; to put them back: varniko "
                   "--restore\n",
                   kBackupFile);
    }
    if (kept) return true;
    out = e.file == where_.path
              ? console::failure(
                    {"Can't read the name tables of SHELL.VOL", e.file, e.err})
              : not_kept(e);
    return false;
  }

  // Writes the tables (the first alone, or both) under the journal,
  // then ends the change: SHELL.VOL synced and closed, the journal removed.
  bool write_tables(const std::vector<RestoreWrite>& writes, Outcome& out) {
    if (!keep_old_tables(writes, out)) return false;
    // The space is set aside first, so that a full disk stops the build
    // before its first byte rather than midway through a table.
    int err = 0;
    for (const RestoreWrite& w : writes)
      if (!err) err = sys::reserve(shell_.h, w.offset, w.bytes.size());
    for (const RestoreWrite& w : writes)
      if (!err)
        err = sys::write_at(shell_.h, w.bytes.data(), w.bytes.size(), w.offset);
    if (!err) {
      err = sys::sync(shell_.h);
      if (int cerr = shell_.close(); !err) err = cerr;
    }
    if (err) {
      // What was written is undone.
      roll_back();
      out = console::failure(
          {"Can't write the name tables into SHELL.VOL", where_.shown, err});
      return false;
    }
    // A journal left in place would undo the build at the next start: the
    // build is undone now instead.
    sys::Failure e;
    if (!journal_->commit(e)) {
      roll_back();
      e.what = "Can't finish the build: rookies.jnl can't be removed";
      out = console::failure(e);
      return false;
    }
    return true;
  }

  // Puts SHELL.VOL back as it was before the build, saying so on standard
  // error.
  void roll_back() {
    if (!journal_ || !journal_->active()) return;
    sys::Failure e;
    if (!journal_->roll_back(e)) {
      std::fprintf(stderr,
                   "varniko: %s; the old tables are kept in %s, and the next "
                   "run of VARNIKO puts them back\n",
                   console::reason(e.file, e.err).c_str(),
                   journal_->path().c_str());
      return;
    }
    std::fprintf(stderr,
                 "varniko: %s is put back as it was before this build\n",
                 where_.shown.c_str());
    if (e.err)
      std::fprintf(stderr, "varniko: %s; the next run of VARNIKO removes it\n",
                   console::reason(e.file, e.err).c_str());
  }

  const BuildMode mode_;
  BuildResult result_;
  Random rng_;  // each build seeds it anew
  ShellFile where_;
  Open shell_;             // SHELL.VOL, never created or cut
  sys::FileInfo counted_;  // the list the last count read
  std::unique_ptr<Journal> journal_;
  std::uint16_t entry_[kEntries];
  std::unique_ptr<char[]> progress_;  // a table's progress lines
};

}  // namespace

Outcome build(const BuildMode& mode) { return Build(mode).run(); }

}  // namespace pool
