#include "pool/build.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "console/fatal.h"
#include "console/screen.h"
#include "names/cp437.h"
#include "names/list_reader.h"
#include "names/lists.h"
#include "names/replace.h"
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

struct Table {
  names::List list;
  std::size_t numneed;
  std::uint64_t offset;
  std::size_t width;
};

constexpr Table kFirst = {names::List::first, 14808, kFirstTable.offset,
                          names::record_width(names::List::first)};
constexpr Table kLast = {names::List::last, 14900, kLastTable.offset,
                         names::record_width(names::List::last)};
static_assert(kFirst.numneed * kFirst.width == kFirstTable.size &&
                  kLast.numneed * kLast.width == kLastTable.size,
              "the tables hold whole records");

const char* display(const Table& t) {
  return names::list_names(t.list).display;
}

// Lives for the whole run; each build seeds it anew.
Random rng;

// The build under way: how it runs, and what it has found so far.
BuildMode mode;
BuildResult result;

// The build under way: SHELL.VOL, its journal once the first table byte
// is to be written, and the first table once it is formed.
struct Changing {
  sys::Handle out = sys::kNoHandle;
  std::string shell;
  Journal* journal = nullptr;
  const std::string* first = nullptr;
  bool first_alone = false;  // written alone: the last list stopped the build
  bool active() const { return journal && journal->active(); }
};
Changing changing;

// Puts SHELL.VOL back as it was before the build, saying so on standard
// error.
void roll_back() {
  if (!changing.active()) return;
  TablesError e;
  if (!changing.journal->roll_back(e)) {
    std::fprintf(stderr,
                 "varniko: %s; the old tables are kept in %s, and the next "
                 "run of VARNIKO puts them back\n",
                 console::reason(e.file, e.err).c_str(),
                 changing.journal->path().c_str());
    return;
  }
  std::fprintf(stderr, "varniko: %s is put back as it was before this build\n",
               changing.shell.c_str());
  if (e.err)
    std::fprintf(stderr, "varniko: %s; the next run of VARNIKO removes it\n",
                 console::reason(e.file, e.err).c_str());
}

// A write, sync or close of SHELL.VOL failed: what was written is undone.
[[noreturn]] void write_failed(int err) {
  roll_back();
  console::fatal("\nCan't write the name tables into SHELL.VOL\n",
                 console::reason(changing.shell, err).c_str());
}

// Ends a build that a names file stops. Nothing of SHELL.VOL has changed,
// but for a first table that first_stays() wrote.
[[noreturn]] void fail(const char* message, const char* detail = nullptr) {
  if (changing.first_alone)
    std::fprintf(stderr,
                 "varniko: the first-name table is rebuilt; the last-name "
                 "table is left as it was\n");
  console::fatal(message, detail);
}

void write_tables(const std::string& first, const std::string* last);

// A last-name list that is missing, is no regular file, holds no name or
// changed midway stops the build after the first table, which is written
// alone then, as it always was; any other failure of a list (an I/O
// error) leaves all of SHELL.VOL as it was.
void first_stays(const Table& t) {
  if (t.list != names::List::last || !changing.first) return;
  write_tables(*changing.first, nullptr);
  changing.first_alone = true;
}

[[noreturn]] void missing(const Table& t, const std::string& name, int err) {
  std::printf("%s%s%s",
              t.list == names::List::first
                  ? "\nCan't open NAMESF.NEW source file\n"
                  : "\nCan't open NAMESL.NEW source file\n",
              "If you have not done so, you can download startup NEWNAMES\n",
              "data at the utility site https://varniko.example.org/\n\n");
  fail(nullptr, console::list_reason(name, err, display(t)).c_str());
}

// A names file open for one pass from its start.
class NamesFile {
 public:
  explicit NamesFile(const Table& t) : t_(t), h_(open_names(t, name_)) {}
  ~NamesFile() { sys::close_file(h_); }
  NamesFile(const NamesFile&) = delete;
  NamesFile& operator=(const NamesFile&) = delete;

  names::ListReader& reader() { return reader_; }

  // Ends the program when reading failed.
  void check_read() const {
    if (reader_.error() == 0) return;
    std::string msg = std::string("\nCan't read ") + display(t_) + "\n";
    fail(msg.c_str(), console::reason(name_, reader_.error()).c_str());
  }

 private:
  const Table& t_;
  std::string name_;
  // A name that is there but is no regular file (a folder, a FIFO) is
  // one that cannot be read; one that cannot be opened is missing. One
  // that can't be looked for is neither: the build stops with SHELL.VOL
  // as it was (no table is written before both are formed).
  static sys::Handle open_names(const Table& t, std::string& name) {
    if (int err = names::list_file(".", t.list, name)) {
      console::fatal(names::unlisted_message(display(t)).c_str(),
                     names::unlisted_detail(".", err).c_str());
    }
    sys::Handle h = sys::kNoHandle;
    sys::FileInfo info;
    int err = sys::open_read(name, h, info);
    if (err == EISDIR || err == sys::kNotRegular) {
      first_stays(t);
      std::string msg = std::string("\nCan't read ") + display(t) + "\n";
      fail(msg.c_str(), console::reason(name, err).c_str());
    }
    // Missing, or a link that leads to no file.
    if (err == ENOENT || err == ENOTDIR || err == ELOOP) first_stays(t);
    if (err) missing(t, name, err);
    return h;
  }

  sys::Handle h_;
  names::FileSource src_{h_};
  names::ListReader reader_{src_};
};

// The progress lines go out together, whenever about a frame's time has
// passed since the last write: a terminal shows the count moving while
// the ordering takes long enough to watch, without one write per line.
class ProgressOut {
 public:
  explicit ProgressOut(std::size_t n)
      : n_(n), buf_(new char[n * kProgressMax]), last_(Clock::now()) {}

  void add(std::size_t i) {
    used_ += format_progress(buf_.get() + used_, i, n_);
    if ((++calls_ & 255) == 0 && Clock::now() - last_ >= kFrame) flush();
  }

  void flush() {
    std::fwrite(buf_.get(), 1, used_, stdout);
    std::fflush(stdout);
    used_ = 0;
    last_ = Clock::now();
  }

 private:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::microseconds kFrame{16667};
  std::size_t n_;
  std::unique_ptr<char[]> buf_;  // room for n lines
  std::size_t used_ = 0;
  unsigned calls_ = 0;
  Clock::time_point last_;
};

// The counting pass. The first-name heading comes once the file is open
// and before its count; the last-name one after the count.
std::uint16_t count(const Table& t) {
  NamesFile f(t);
  if (t.list == names::List::first && !mode.batch)
    std::printf("\n\nSelecting and Sorting First Names...\n");
  std::size_t cut = 0;
  std::uint16_t maxnum = pool::count_names(
      f.reader(), t.list,
      [](const char* m) {
        // Alone, the cap is a note on standard error.
        if (mode.batch)
          std::fprintf(stderr, "varniko: %s", m + 1);
        else
          std::printf("%s", m);
      },
      t.width, &cut);
  f.check_read();
  result.cut += cut;
  (t.list == names::List::first ? result.first_from : result.last_from) =
      maxnum;
  if (maxnum == 0) {
    first_stays(t);
    std::string msg = std::string("\nNo names found in ") + display(t) + "\n";
    fail(msg.c_str());
  }
  return maxnum;
}

// Why the tables cannot be kept before the first byte is written; nothing
// of SHELL.VOL has changed.
[[noreturn]] void not_kept(const TablesError& e) {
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
  console::fatal(msg.c_str(),
                 console::reason(full.empty() ? e.file : full, e.err).c_str());
}

// Before the first table byte is written: the old tables go to the
// journal with what writes make of them (and, at the folder's first
// build, to the backup).
void keep_old_tables(const std::vector<RestoreWrite>& writes) {
  TablesError e;
  std::uint64_t size = 0;
  if (int err = sys::size_of(changing.out, size))
    console::fatal("\nCan't read the name tables of SHELL.VOL\n",
                   console::reason(changing.shell, err).c_str());
  const bool kept =
      changing.journal->begin(changing.out, size, writes, std::nullopt, e);
  if (changing.journal->backed_up())
    std::fprintf(stderr,
                 "varniko: the name tables as they were before this first "
                 "build are kept in %s; to put them back: varniko "
                 "--restore\n",
                 kBackupFile);
  if (kept) return;
  if (e.file == changing.shell)
    console::fatal("\nCan't read the name tables of SHELL.VOL\n",
                   console::reason(e.file, e.err).c_str());
  not_kept(e);
}

// Forms a table from its list: the count, the draws, their order and the
// write pass, into table. Both tables are formed before either is
// written, so that a list that fails leaves SHELL.VOL as it was, and the
// journal knows the new bytes.
void form_table(const Table& t, std::string& table) {
  std::uint16_t maxnum = count(t);
  if (t.list == names::List::first) {
    if (mode.seeded) {
      rng.seed(mode.seed);
      result.seed = mode.seed;
    } else {
      result.seed = seedrand(rng);
    }
  } else if (!mode.batch) {
    std::printf("\nSelecting and Sorting Last Names...\n");
  }

  static std::uint16_t entry[kEntries];
  draw(rng, maxnum, entry, t.numneed);
  if (mode.batch) {
    order_draws(entry, t.numneed, [](std::size_t) {});
  } else {
    ProgressOut progress(t.numneed);
    order_draws(entry, t.numneed, [&](std::size_t i) { progress.add(i); });
    progress.flush();
    std::printf(t.list == names::List::first ? "\rWriting New First Names...\n"
                                             : "\rWriting New Last Names...\n");
    std::fflush(stdout);
  }

  NamesFile f(t);
  bool whole = write_pass(f.reader(), entry, t.numneed, t.width, table);
  f.check_read();
  if (!whole) {
    first_stays(t);
    std::string msg =
        std::string("\n") + display(t) +
        " changed during the build; its table is left as it was\n";
    fail(msg.c_str());
  }
}

// Writes the tables (the last unless none is given) under the journal,
// then ends the change: SHELL.VOL synced and closed, the journal removed.
void write_tables(const std::string& first, const std::string* last) {
  std::vector<RestoreWrite> writes = {{kFirst.offset, first}};
  if (last) writes.push_back({kLast.offset, *last});
  keep_old_tables(writes);
  // The space is set aside first, so that a full disk stops the build
  // before its first byte rather than midway through a table.
  for (const RestoreWrite& w : writes)
    if (int err = sys::reserve(changing.out, w.offset, w.bytes.size()))
      write_failed(err);
  for (const RestoreWrite& w : writes)
    if (int err = sys::write_at(changing.out, w.bytes.data(), w.bytes.size(),
                                w.offset))
      write_failed(err);
  if (int err = sys::sync(changing.out)) write_failed(err);
  if (int err = sys::close_file(changing.out)) write_failed(err);
  changing.out = sys::kNoHandle;
  // A journal left in place would undo the build at the next start: the
  // build is undone now instead.
  TablesError e;
  if (!changing.journal->commit(e)) {
    roll_back();
    console::fatal("\nCan't finish the build: rookies.jnl can't be removed\n",
                   console::reason(e.file, e.err).c_str());
  }
}

}  // namespace

BuildResult build(const BuildMode& how) {
  mode = how;
  result = BuildResult();
  if (!mode.batch) console::header();
  const ShellFile where = shell_file();
  const std::string& shell = where.shown;
  // Never created, never truncated; read only for the old tables.
  sys::Handle outfile;
  sys::FileInfo info;
  if (int err = sys::open_update(shell, outfile, info))
    console::fatal("\nCan't open the BBPRO SHELL.VOL source file\n",
                   console::reason(shell, err).c_str());

  // The game folder is held alone; the lists are read under shared locks
  // so that no addition changes one meanwhile.
  names::Session session;
  names::Recovery r;
  session.hold_shell_folder(where.folder);
  bool opened = session.open({}, names::kLockNoticeMs,
                             console::waiting_for_another_run, r);
  console::notices(r.notices);
  if (!opened) {
    std::string msg = r.lock_failed
                          ? "\nCan't build the name tables: this folder can't "
                            "be locked\n"
                          : r.refusal;
    console::fatal(msg.c_str(),
                   console::reason(r.failure.file, r.failure.err).c_str());
  }
  // Never a list under another name: its text would turn into records.
  for (names::List l : {names::List::first, names::List::last}) {
    sys::FileInfo list;
    sys::look_through(session.place(l).path(), list);
    if (sys::same_file(info, list))
      console::fatal("\nCan't open the BBPRO SHELL.VOL source file\n",
                     console::reason(shell, sys::kSameAsList).c_str());
  }
  // A build cut off since this run started left its journal.
  settle(where);
  bool has_backup = false;
  TablesError e;
  if (!check_backup(".", has_backup, e)) {
    std::string msg =
        "\nCan't build the name tables: " + e.file +
        (e.err
             ? " can't be read\n"
             : " is " + e.why +
                   (e.opening ? ", not a backup\n"
                              : ", so the tables it kept can't be put back\n") +
                   "Move it away to build all the same: the next build "
                   "then keeps the tables as they are at that time.\n");
    console::fatal(msg.c_str(),
                   e.err ? console::reason(e.file, e.err).c_str() : nullptr);
  }

  // The journal beside SHELL.VOL itself, the backup in the game folder.
  Journal journal(where.folder, where.path, ".");
  changing = Changing();
  changing.out = outfile;
  changing.shell = shell;
  changing.journal = &journal;
  std::string first, last;
  try {
    form_table(kFirst, first);
    changing.first = &first;
    form_table(kLast, last);
    write_tables(first, &last);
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
                   journal.path().c_str());
    }
    changing = Changing();
    throw;
  }
  changing = Changing();
  return result;
}

std::string summary(const BuildResult& r) {
  return "Built " + std::to_string(kFirst.numneed) + " first names from " +
         std::to_string(r.first_from) + " and " +
         std::to_string(kLast.numneed) + " last names from " +
         std::to_string(r.last_from) + ".";
}

std::string cut_note(const BuildResult& r) {
  if (r.cut == 0) return "";
  return std::to_string(r.cut) + (r.cut == 1 ? " line" : " lines") +
         " cut: varniko --check";
}

}  // namespace pool
