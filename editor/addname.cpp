#include "editor/addname.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "console/fatal.h"
#include "console/input.h"
#include "console/terminal.h"
#include "editor/entry.h"
#include "editor/merge.h"
#include "names/crlf_writer.h"
#include "names/dostext.h"
#include "names/folder.h"

namespace editor {
namespace {

const char kWorking[] = "working.new";

std::vector<std::string> enter_names(int METHOD) {
  std::vector<std::string> newnames;
  console::clear_screen();
  std::printf(METHOD == 1 ? "\nAdding Last Names" : "\nAdding First Names");
  std::printf("\nEnter Name (leave blank to complete) : ");
  std::string typed;
  while (console::read_line(typed) && !typed.empty()) {
    switch (check_name(typed)) {
      case Verdict::accept:
        newnames.push_back(normalise(typed));
        if (newnames.size() == kMaxEntries) return newnames;
        break;
      case Verdict::too_long:
        std::printf("Invalid Name, limited to 12 characters!");
        break;
      case Verdict::control:
        std::printf("Invalid Name, control characters are not allowed!");
        break;
    }
    std::printf("Enter Name (leave blank to complete) : ");
  }
  return newnames;
}

// Refuses, before anything is typed, a list that cannot be merged safely.
void check_folder(const std::string& list) {
  struct stat st;
  if (lstat(kWorking, &st) == 0)
    console::fatal(
        "\nworking.new holds names from an interrupted addition.\n"
        "Rename it back to NAMESF.NEW or NAMESL.NEW, or remove it, and try "
        "again.\n");
  if (stat(list.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    std::string msg = "\n" + list + " is not a regular file\n";
    console::fatal(msg.c_str());
  }
}

// Holds SIGINT, SIGTERM and SIGHUP while the list exists only in pieces;
// they take effect once it is whole again.
class HoldSignals {
 public:
  HoldSignals() {
    sigset_t s;
    sigemptyset(&s);
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&s, sig);
    sigprocmask(SIG_BLOCK, &s, &old_);
  }
  ~HoldSignals() { sigprocmask(SIG_SETMASK, &old_, nullptr); }
  HoldSignals(const HoldSignals&) = delete;
  HoldSignals& operator=(const HoldSignals&) = delete;

 private:
  sigset_t old_;
};

// Removes the new list if it was created, puts the old list back under
// its name, and ends the program.
[[noreturn]] void give_back(const std::string& list, bool created, bool had_old,
                            const char* message, const std::string& detail) {
  if (created) unlink(list.c_str());
  if (had_old) rename(kWorking, list.c_str());
  console::fatal(message, detail.c_str());
}

void merge_into(const std::string& list, int METHOD,
                const std::vector<std::string>& newnames) {
  HoldSignals hold;
  struct stat st;
  mode_t mode = 0666;
  if (stat(list.c_str(), &st) == 0) mode = st.st_mode & 07777;

  bool had_old = rename(list.c_str(), kWorking) == 0;
  if (!had_old && errno != ENOENT) {
    std::string msg = "\nCan't move " + list + " aside as working.new\n";
    console::fatal(msg.c_str(), console::reason(list, errno).c_str());
  }

  int fd = open(list.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
  if (fd < 0) {
    int err = errno;
    give_back(list, false, had_old, "\nSystem Error generating results file",
              console::reason(list, err));
  }
  if (had_old) fchmod(fd, mode);  // the umask must not narrow an old list

  int in = -1;
  if (had_old) {
    in = open(kWorking, O_RDONLY | O_CLOEXEC);
    if (in < 0) {
      int err = errno;
      close(fd);
      give_back(list, true, true, "\nCan't read working.new\n",
                console::reason(kWorking, err));
    }
  } else {
    std::printf(METHOD == 1 ? "\nGenerating new namesl.new file!!!"
                            : "\nGenerating new namesf.new file!!!");
  }

  names::CrlfWriter out(fd);
  names::FdSource src(in);
  names::DosReader old(src);
  merge(
      had_old ? &old : nullptr, newnames,
      [&](std::string_view line) { return out.write(line); },
      [] {
        std::printf("\nDuplicate Addition Found, Not Adding Extra Entry");
      });
  if (in >= 0) close(in);
  if (old.error()) {
    out.finish();
    give_back(list, true, true, "\nCan't read working.new\n",
              console::reason(kWorking, old.error()));
  }
  if (int err = out.finish()) {
    std::string msg = "\nCan't write " + list + "; it is left as it was\n";
    give_back(list, true, had_old, msg.c_str(), console::reason(list, err));
  }
  if (had_old) unlink(kWorking);
}

}  // namespace

void addname(int METHOD) {
  std::string list =
      names::resolve_name(METHOD == 1 ? "namesl.new" : "namesf.new");
  check_folder(list);
  std::vector<std::string> newnames = enter_names(METHOD);
  order_entries(newnames, [] {
    std::printf("\nDuplicate Addition Found, Removing Extra Entry");
  });
  merge_into(list, METHOD, newnames);
  std::fflush(stdout);
}

}  // namespace editor
