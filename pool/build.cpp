#include "pool/build.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "console/fatal.h"
#include "console/screen.h"
#include "names/dostext.h"
#include "names/folder.h"
#include "names/records.h"
#include "pool/draws.h"
#include "pool/random.h"

namespace pool {
namespace {

struct Table {
  names::List list;
  const char* file;     // the name the program opens
  const char* display;  // the name messages use
  std::size_t numneed;
  off_t offset;
  std::size_t width;
};

constexpr Table kFirst = {
    names::List::first, "namesf.new", "NAMESF.NEW", 14808, 293020, 12};
constexpr Table kLast = {
    names::List::last, "namesl.new", "NAMESL.NEW", 14900, 470742, 14};

// Lives for the whole run; each build seeds it anew.
Random rng;

[[noreturn]] void missing(const Table& t, const std::string& name, int err) {
  std::printf("%s%s%s",
              t.list == names::List::first
                  ? "\nCan't open NAMESF.NEW source file\n"
                  : "\nCan't open NAMESL.NEW source file\n",
              "If you have not done so, you can download startup NEWNAMES\n",
              "data at the utility site https://varniko.example.org/\n\n");
  console::fatal(nullptr, console::reason(name, err).c_str());
}

int open_names(const Table& t, const std::string& name) {
  int fd;
  do fd = open(name.c_str(), O_RDONLY | O_CLOEXEC);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) missing(t, name, errno);
  return fd;
}

// A names file open for one pass from its start.
class NamesFile {
 public:
  explicit NamesFile(const Table& t)
      : t_(t),
        name_(names::resolve_name(t.file)),
        fd_(open_names(t, name_)),
        src_(fd_),
        reader_(src_) {}
  ~NamesFile() { close(fd_); }
  NamesFile(const NamesFile&) = delete;
  NamesFile& operator=(const NamesFile&) = delete;

  names::DosReader& reader() { return reader_; }

  // Ends the program when reading failed.
  void check_read() const {
    if (reader_.error() == 0) return;
    std::string msg = std::string("\nCan't read ") + t_.display + "\n";
    console::fatal(msg.c_str(),
                   console::reason(name_, reader_.error()).c_str());
  }

 private:
  const Table& t_;
  std::string name_;
  int fd_;
  names::FdSource src_;
  names::DosReader reader_;
};

// The counting pass. The first-name heading comes once the file is open
// and before its count; the last-name one after the count.
std::uint16_t count(const Table& t) {
  NamesFile f(t);
  if (t.list == names::List::first)
    std::printf("\n\nSelecting and Sorting First Names...\n");
  std::uint16_t maxnum = names::count_names(
      f.reader(), t.list, [](const char* m) { std::printf("%s", m); });
  f.check_read();
  if (maxnum == 0) {
    std::string msg = std::string("\nNo names found in ") + t.display + "\n";
    console::fatal(msg.c_str());
  }
  return maxnum;
}

void write_all(int fd, const std::string& name, const std::string& bytes,
               off_t offset) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = pwrite(fd, bytes.data() + done, bytes.size() - done,
                       offset + static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      int err = n < 0 ? errno : EIO;
      console::fatal("\nCan't write the name tables into SHELL.VOL\n",
                     console::reason(name, err).c_str());
    }
    done += static_cast<std::size_t>(n);
  }
}

void build_table(int outfile, const std::string& shell, const Table& t) {
  std::uint16_t maxnum = count(t);
  if (t.list == names::List::first) {
    seedrand(rng);
  } else {
    std::printf("\nSelecting and Sorting Last Names...\n");
  }

  static std::uint16_t entry[kEntries];
  draw(rng, maxnum, entry, t.numneed);
  order_draws(entry, t.numneed, [&](std::size_t i) {
    std::printf("\r%0.2f%% complete",
                static_cast<double>(i) * 100 / static_cast<double>(t.numneed));
    std::fflush(stdout);
  });
  std::printf(t.list == names::List::first ? "\rWriting New First Names...\n"
                                           : "\rWriting New Last Names...\n");
  std::fflush(stdout);

  // The records are formed in memory first, so that a names file that
  // fails or shrinks midway leaves its table as it was.
  std::string table;
  {
    NamesFile f(t);
    bool whole = write_pass(f.reader(), entry, t.numneed, t.width, table);
    f.check_read();
    if (!whole) {
      std::string msg =
          std::string("\n") + t.display +
          " changed during the build; its table is left as it was\n";
      console::fatal(msg.c_str());
    }
  }
  write_all(outfile, shell, table, t.offset);
}

}  // namespace

void build() {
  console::header();
  std::string shell = names::resolve_name("shell.vol");
  // For writing only: never created, never truncated, never read.
  int outfile;
  do outfile = open(shell.c_str(), O_WRONLY | O_CLOEXEC);
  while (outfile < 0 && errno == EINTR);
  if (outfile < 0)
    console::fatal("\nCan't open the BBPRO SHELL.VOL source file\n",
                   console::reason(shell, errno).c_str());
  build_table(outfile, shell, kFirst);
  build_table(outfile, shell, kLast);
  if (close(outfile) != 0)
    console::fatal("\nCan't write the name tables into SHELL.VOL\n",
                   console::reason(shell, errno).c_str());
}

}  // namespace pool
