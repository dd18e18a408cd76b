#include "editor/addname.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <string>
#include <vector>

#include "console/fatal.h"
#include "console/input.h"
#include "console/terminal.h"
#include "editor/entry.h"
#include "editor/merge.h"
#include "names/crlf_writer.h"
#include "names/dostext.h"
#include "names/working.h"
#include "sys/file.h"

namespace editor {
namespace {

using names::kWorkingNew;

// How long an addition waits silently for another run in the folder.
constexpr int kLockWaitMs = 3000;

std::vector<std::string> enter_names(int METHOD) {
  std::vector<std::string> newnames;
  console::clear_screen();
  std::printf(METHOD == 1 ? "\nAdding Last Names" : "\nAdding First Names");
  std::printf("\nEnter Name (leave blank to complete) : ");
  // A line longer than a name is only counted, never kept.
  console::TypedLine typed;
  while (console::read_line(typed, kMaxNameChars + 1) && typed.length > 0) {
    Verdict v = typed.length > kMaxNameChars ? Verdict::too_long
                                             : check_name(typed.head);
    switch (v) {
      case Verdict::accept:
        newnames.push_back(normalise(typed.head));
        if (newnames.size() == kMaxEntries) {
          // The rest of a paste must not turn into menu keys.
          console::discard_typed_ahead();
          return newnames;
        }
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

// The list as the game folder names it (shown), and the file it really
// is: a symbolic link is followed, and the addition works beside its
// target so that the link stays a link.
struct Target {
  std::string shown;
  std::string folder, name;
  std::string path() const { return sys::join(folder, name); }
  std::string beside(const char* file) const { return sys::join(folder, file); }
};

void refuse_leftover(const std::string& folder,
                     const std::vector<names::ListFile>& lists) {
  names::Leftover left = names::check_leftover(folder, lists);
  if (left.refused)
    console::fatal(left.message.c_str(),
                   left.detail.empty() ? nullptr : left.detail.c_str());
  std::fputs(left.message.c_str(), stdout);
}

// Checks, under the lock, that the list can be merged safely; ends the
// program otherwise. Run before the names are typed and again before
// the merge.
Target prepare(const std::string& shown, int METHOD) {
  Target t{shown, ".", shown};
  sys::FileInfo info;
  sys::look(shown, info);
  if (info.kind == sys::Kind::link &&
      sys::follow_links(shown, t.folder, t.name) != 0) {
    std::string msg =
        "\n" + shown + " is a link to a file that does not exist\n";
    console::fatal(msg.c_str());
  }
  sys::look(t.path(), info);
  if (info.kind != sys::Kind::missing && info.kind != sys::Kind::regular) {
    std::string msg = "\n" + shown + " is not a regular file\n";
    console::fatal(msg.c_str());
  }
  refuse_leftover(".", names::game_lists("."));
  // Beside the file a link points to, that file is the list.
  if (t.folder != ".")
    refuse_leftover(t.folder,
                    {{METHOD == 1 ? "NAMESL.NEW" : "NAMESF.NEW", t.name}});
  // A new list left half-written by a run that was killed.
  sys::remove_file(t.beside(names::kWorkingTmp));
  return t;
}

void lock_or_wait(sys::FolderLock& lock) {
  std::string busy;
  if (names::lock_folder(lock, ".", true, kLockWaitMs, busy)) return;
  std::printf("%sWaiting for it...\n", busy.c_str());
  std::fflush(stdout);
  names::lock_folder(lock, ".", true, INT_MAX, busy);
}

// Undoes a merge that failed and ends the program: the new list goes, the
// old list is back under its name. The message is what failed (head);
// with kept it also says that the list is left as it was, which is only
// said when putting it back worked.
class Undo {
 public:
  explicit Undo(const Target& t) : t_(t) {}
  bool linked = false;   // working.new is a second name of the list
  bool moved = false;    // the list was renamed to working.new
  bool created = false;  // working.tmp exists

  [[noreturn]] void fail(const std::string& head, const std::string& detail,
                         bool kept = false) {
    if (created) sys::remove_file(t_.beside(names::kWorkingTmp));
    if (linked) sys::remove_file(t_.beside(kWorkingNew));
    if (moved) {
      if (int err = sys::rename_new(t_.beside(kWorkingNew), t_.path())) {
        // Say where the list's names are instead.
        std::string msg =
            head + (head.back() == '\n' ? "" : "\n") + t_.shown +
            " could not be put back: its old names are in working.new.\n"
            "To put them back, type:\n  " +
            sys::move_command(t_.beside(kWorkingNew), t_.path()) + "\n";
        console::fatal(msg.c_str(),
                       console::reason(t_.beside(kWorkingNew), err).c_str());
      }
    }
    sys::sync_folder(t_.folder);
    std::string msg = kept ? head + "; it is left as it was\n" : head;
    console::fatal(msg.c_str(), detail.c_str());
  }

 private:
  const Target& t_;
};

void merge_into(const Target& t, int METHOD,
                const std::vector<std::string>& newnames) {
  console::HeldInterrupts hold;
  const std::string list = t.path();
  const std::string working = t.beside(kWorkingNew);
  const std::string temp = t.beside(names::kWorkingTmp);
  Undo undo(t);

  sys::FileInfo before;
  sys::look(list, before);
  const bool had_old = before.kind == sys::Kind::regular;
  if (had_old) {
    // The old list keeps a second name until the new one is in place:
    // a hard link where the file system has them, else a rename.
    int err = sys::link_new(list, working);
    if (err == 0) {
      undo.linked = true;
    } else if (err != EEXIST && (err = sys::rename_new(list, working)) == 0) {
      undo.moved = true;
    } else {
      std::string msg = "\nCan't move " + t.shown + " aside as working.new\n";
      console::fatal(msg.c_str(), console::reason(t.shown, err).c_str());
    }
  }

  sys::Handle in = sys::kNoHandle;
  if (had_old) {
    sys::FileInfo opened;
    int err = sys::open_read(working, in, opened);
    if (err == 0 && !sys::same_file(opened, before)) {
      sys::close_file(in);
      err = sys::kChanged;
    }
    if (err)
      undo.fail("\nCan't read working.new\n",
                console::reason(kWorkingNew, err));
  }

  sys::Handle out_h;
  if (int err = sys::create_new(temp, had_old ? before.mode : 0666, out_h)) {
    if (in != sys::kNoHandle) sys::close_file(in);
    undo.fail("\nSystem Error generating results file",
              console::reason(t.shown, err));
  }
  undo.created = true;
  // The umask must not narrow an old list's permissions.
  if (had_old) sys::set_mode(out_h, before.mode);

  if (!had_old)
    std::printf(METHOD == 1 ? "\nGenerating new namesl.new file!!!"
                            : "\nGenerating new namesf.new file!!!");

  names::CrlfWriter out(out_h);
  names::FileSource src(in);
  names::DosReader old(src, names::DosReader::Mode::lines);
  struct ToFile {
    names::CrlfWriter& w;
    bool line(std::string_view l) { return w.write_line(l); }
    bool text(std::string_view t) { return w.write(t); }
    bool crlf(std::string_view t) { return w.write_raw(t); }
  } sink{out};
  merge(had_old ? &old : nullptr, newnames, sink, [] {
    std::printf("\nDuplicate Addition Found, Not Adding Extra Entry");
  });
  if (in != sys::kNoHandle) sys::close_file(in);
  int werr = old.error() ? 0 : out.finish();
  if (int cerr = sys::close_file(out_h); !werr) werr = cerr;
  if (old.error())
    undo.fail("\nCan't read working.new\n",
              console::reason(kWorkingNew, old.error()));
  const std::string not_written = "\nCan't write " + t.shown;
  if (werr) undo.fail(not_written, console::reason(t.shown, werr), true);

  // Nobody else may have put a file under the list's name meanwhile.
  sys::FileInfo now;
  sys::look(list, now);
  bool unchanged = undo.linked ? sys::same_file(now, before)
                               : now.kind == sys::Kind::missing;
  if (!unchanged)
    undo.fail(not_written, console::reason(t.shown, sys::kChanged), true);

  int err =
      undo.linked ? sys::rename_over(temp, list) : sys::rename_new(temp, list);
  if (err) undo.fail(not_written, console::reason(t.shown, err), true);
  sys::sync_folder(t.folder);
  if (had_old) {
    if (int rerr = sys::remove_file(working); rerr && rerr != ENOENT) {
      std::string msg =
          "\nThe names are in " + t.shown +
          ", but working.new, a spare copy of its old names, could not be "
          "removed\n";
      console::fatal(msg.c_str(), console::reason(working, rerr).c_str());
    }
    sys::sync_folder(t.folder);
  }
}

}  // namespace

void addname(int METHOD) {
  const std::string shown =
      sys::resolve_name(".", METHOD == 1 ? "namesl.new" : "namesf.new");
  sys::FolderLock lock;
  lock_or_wait(lock);
  prepare(shown, METHOD);
  // Nothing is held while the names are typed.
  lock.release();
  std::vector<std::string> newnames = enter_names(METHOD);
  order_entries(newnames, [] {
    std::printf("\nDuplicate Addition Found, Removing Extra Entry");
  });
  lock_or_wait(lock);
  Target t = prepare(shown, METHOD);
  merge_into(t, METHOD, newnames);
  std::fflush(stdout);
}

}  // namespace editor
