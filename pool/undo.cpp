#include "pool/undo.h"

#include <cerrno>
#include <cstdio>

#include "console/outcome.h"
#include "console/screen.h"
#include "names/places.h"
#include "pool/tables.h"
#include "sys/file.h"

namespace pool {
namespace {

// What to do about a SHELL.VOL with more than one name.
constexpr char kOneFile[] =
    "keep one SHELL.VOL and reach it from the other folders by a symbolic "
    "link (ln -s), or give each folder a copy of its own";

// Takes the exclusive locks for what, waiting for a run that holds one;
// false with the refusal in out when a lock cannot be taken at all.
bool lock(names::Locks& locks, const char* what, console::Outcome& out) {
  sys::Failure f;
  if (lock_game_folder(locks, true, f)) return true;
  out = console::failure(names::lock_failure(what, f));
  return false;
}

// Says on standard error what settling the journal at file did (see
// settle_journal for why).
void tell(Settled done, const std::string& folder, const char* file,
          const std::string& why, const ShellFile& shell) {
  const char* vol = shell.shown.c_str();
  if (done == Settled::rolled_back)
    std::fprintf(stderr,
                 "varniko: the name tables of %s are put back as they were "
                 "before a build that did not finish, from %s\n",
                 vol, file);
  else if (done == Settled::removed)
    std::fprintf(stderr,
                 "varniko: removed %s, which is %s: its build stopped "
                 "before it changed SHELL.VOL\n",
                 file, why.c_str());
  else if (done == Settled::finished)
    std::fprintf(stderr,
                 "varniko: removed %s, left by a run that had written all "
                 "of its change: %s is as that run left it\n",
                 file, vol);
  else if (done == Settled::shared)
    std::fprintf(stderr,
                 "varniko: %s is left as it is, and so is %s: %s has %s, "
                 "and the journal may be another game folder's; %s\n",
                 file, vol, vol, why.c_str(), kOneFile);
  else if (done == Settled::set_aside)
    std::fprintf(stderr,
                 "varniko: %s was not made for %s as it is now (%s): moved "
                 "aside as %s, and %s is left as it is\n",
                 file, vol, why.c_str(),
                 sys::join(folder, kBadJournalFile).c_str(), vol);
}

// Settles the journal of folder, if it has one.
bool settle_in(const std::string& folder, const ShellFile& shell,
               console::Outcome& out) {
  std::string journal;
  sys::Failure e;
  const Settled done = settle_journal(folder, shell.path, journal, e);
  if (done != Settled::failed) {
    tell(done, folder, journal.c_str(), e.why, shell);
    return true;
  }
  std::string msg;
  if (not_regular(e))
    msg = "\n" + e.file + " is " + e.why +
          ", not a journal VARNIKO wrote; move it away, and VARNIKO can go "
          "on\n";
  else if (e.file == sys::join(folder, kBadJournalFile))
    msg = "\n" + journal + " was not made for " + shell.shown +
          " as it is now, and can't be moved aside; move it away, and "
          "VARNIKO can go on\n";
  else
    msg = "\n" + journal +
          " holds the name tables of a build that did not finish, and they "
          "can't be put back into SHELL.VOL now; the next run of VARNIKO "
          "tries again\n";
  out = console::failure(msg, not_regular(e) ? "" : console::reason(e));
  return false;
}

// What a restore that failed says, with what it did about its journal.
console::Outcome restore_failed(const ShellFile& shell, const sys::Failure& e,
                                Undo undo) {
  const std::string journal = sys::join(shell.folder, kJournalFile);
  std::string msg;
  // Said where it failed: SHELL.VOL not opened, rookies.bak not looked for.
  if (!e.what.empty())
    msg = "\n" + e.what + "\n";
  else if (e.file == shell.path)
    msg =
        "\nCan't put the name tables back into SHELL.VOL; varniko --restore "
        "can be run again\n";
  else if (e.file == journal || e.file == shell.folder)
    msg =
        "\nCan't write rookies.jnl, which makes the restore all or "
        "nothing\nSHELL.VOL is left as it was.\n";
  else if (e.err == ENOENT)
    msg = "\nCan't restore: there is no " + e.file + " in this folder\n";
  else if (e.err && !not_regular(e))
    msg = "\nCan't read " + e.file + "\n";
  else
    msg = "\nCan't restore: " + e.file + " is " + e.why +
          (not_regular(e) ? ", not a backup" : "") +
          "; SHELL.VOL is left as it was\n";
  if (undo == Undo::put_back)
    std::fprintf(stderr,
                 "varniko: %s is put back as it was before this restore\n",
                 shell.shown.c_str());
  else if (undo == Undo::in_journal)
    std::fprintf(stderr,
                 "varniko: the tables are kept in %s, and the next run of "
                 "VARNIKO puts %s right\n",
                 journal.c_str(), shell.shown.c_str());
  return console::failure(msg, not_regular(e) ? "" : console::reason(e));
}

// What a restore that was made says.
std::string restored(const ShellFile& shell, const RestorePlan& plan) {
  std::string backup;
  sys::resolve_name(".", kBackupFile, backup);  // only to say its name
  std::string result =
      "The name tables of " + backup + " are back in " + shell.shown + ".";
  if (plan.cut_to)
    result += "\nIt is cut back to " + std::to_string(*plan.cut_to) +
              " bytes, its length before the first build.";
  if (plan.not_cut)
    result +=
        "\nIt is longer than the first build left it, and keeps every byte "
        "past the tables: it is not cut back to its length before that "
        "build.";
  if (plan.left_out)
    result += "\n" + std::to_string(plan.left_out) +
              " bytes of the tables lay past its end, which is shorter now, "
              "and are left out.";
  return result;
}

}  // namespace

bool lock_game_folder(names::Locks& locks, bool exclusive, sys::Failure& f) {
  if (int err = locks.need(".", exclusive)) return f = {"", ".", err}, false;
  // A folder a link leads to that is not there: nothing to lock.
  const std::string folder = locate_shell().folder;
  if (int err = locks.need(folder, exclusive); err && err != ENOENT)
    return f = {"", folder, err}, false;
  return locks.take(names::kLockNoticeMs, console::waiting_for_another_run_note,
                    f);
}

bool shell_file(ShellFile& shell, console::Outcome& out) {
  shell = locate_shell();
  if (shell.error) {
    out = console::failure(unopened(shell.shown, shell.error));
    return false;
  }
  if (!shell.unlisted) return true;
  out = console::failure(names::unlisted("SHELL.VOL", shell.unlisted));
  return false;
}

bool one_name(const ShellFile& shell, const sys::FileInfo& info,
              console::Outcome& out) {
  if (info.kind != sys::Kind::regular || info.links < 2) return true;
  const std::string links = std::to_string(info.links);
  out = console::failure(
      "\nCan't change SHELL.VOL: it has " + links +
          " names (hard links), so it may be the SHELL.VOL of another game "
          "folder too, whose undo would not know of this change\nTo go on, " +
          kOneFile + ".\n",
      shell.shown + ": " + links + " hard links");
  return false;
}

// Where SHELL.VOL is a link, a journal may lie beside the real file or in the game folder; both
// are settled into the same shell.path, the real folder's first. A failure there stops before the
// second, and same_folder keeps one folder from being settled twice.
bool settle(const ShellFile& shell, console::Outcome& out) {
  return settle_in(shell.folder, shell, out) &&
         (names::same_folder(shell.folder, ".") || settle_in(".", shell, out));
}

console::Outcome settle_at_start() {
  console::Outcome out;
  // A folder whose names can't be read is refused by each run as it
  // looks for its own files; here only where SHELL.VOL leads matters.
  const ShellFile where = locate_shell();
  if (where.error) return console::failure(unopened(where.shown, where.error));
  bool beside = false, here = false;
  sys::Failure e;
  if (!has_journal(where.folder, beside, e) || !has_journal(".", here, e))
    return console::failure(e);
  if (!beside && !here) return out;
  names::Locks locks;
  ShellFile shell;
  if (lock(locks, "put back the tables of a build that did not finish", out) &&
      shell_file(shell, out))
    settle(shell, out);
  return out;
}

console::Outcome restore() {
  console::Outcome out;
  ShellFile shell;
  if (!shell_file(shell, out)) return out;
  // Nothing to restore into, and nothing made (no lock file), in a folder
  // without SHELL.VOL.
  sys::FileInfo there;
  const int err = sys::look_through(shell.path, there);
  if (err || there.kind == sys::Kind::missing)
    return console::failure(unopened(shell.shown, err ? err : ENOENT));
  if (!one_name(shell, there, out)) return out;
  names::Locks locks;
  if (!lock(locks, "restore the name tables", out) || !shell_file(shell, out) ||
      !settle(shell, out))
    return out;
  RestorePlan plan;
  sys::Failure e;
  Undo undo = Undo::none;
  if (!restore_backup(".", shell.folder, shell.path, plan, e, undo))
    return restore_failed(shell, e, undo);
  out.result = restored(shell, plan);
  return out;
}

}  // namespace pool
