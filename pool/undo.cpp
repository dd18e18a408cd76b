#include "pool/undo.h"

#include <cerrno>
#include <cstdio>

#include "console/fatal.h"
#include "console/screen.h"
#include "names/replace.h"
#include "pool/tables.h"
#include "sys/file.h"

namespace pool {
namespace {

std::string detail(const TablesError& e) {
  return e.err ? console::reason(e.file, e.err) : e.file + ": " + e.why;
}

// Takes the exclusive locks for what, waiting for a run that holds one;
// ends the program when a lock cannot be taken at all.
void lock(names::Locks& locks, const char* what) {
  std::string failed = ".";
  if (int err = lock_game_folder(locks, true, failed)) {
    std::string msg = names::lock_refusal(failed, err);
    if (msg.empty())
      msg = std::string("\nCan't ") + what + ": this folder can't be locked\n";
    console::fatal(msg.c_str(), console::reason(failed, err).c_str());
  }
}

bool same_folder(const std::string& a, const std::string& b) {
  sys::FileInfo x, y;
  sys::look_through(a, x);
  sys::look_through(b, y);
  return a == b || sys::same_file(x, y);
}

// Settles the journal of folder, if it has one.
void settle_in(const std::string& folder, const ShellFile& shell) {
  Settled done;
  TablesError e;
  if (!settle_journal(folder, shell.path, done, e)) {
    const bool not_a_file = e.err == 0 && e.opening;
    std::string msg;
    if (not_a_file)
      msg = "\n" + e.file + " is " + e.why +
            ", not a journal VARNIKO wrote; move it away, and VARNIKO can go "
            "on\n";
    else if (e.file == done.aside)
      msg = "\n" + done.file + " was not made for " + shell.shown +
            " as it is now, and can't be moved aside; move it away, and "
            "VARNIKO can go on\n";
    else
      msg = "\n" + done.file +
            " holds the name tables of a build that did not finish, and they "
            "can't be put back into SHELL.VOL now; the next run of VARNIKO "
            "tries again\n";
    console::fatal(msg.c_str(), not_a_file ? nullptr : detail(e).c_str());
  }
  const char* file = done.file.c_str();
  switch (done.what) {
    case Settled::What::none:
      break;
    case Settled::What::rolled_back:
      std::fprintf(stderr,
                   "varniko: the name tables of %s are put back as they were "
                   "before a build that did not finish, from %s\n",
                   shell.shown.c_str(), file);
      break;
    case Settled::What::removed:
      std::fprintf(stderr,
                   "varniko: removed %s, which is %s: its build stopped "
                   "before it changed SHELL.VOL\n",
                   file, done.why.c_str());
      break;
    case Settled::What::finished:
      std::fprintf(stderr,
                   "varniko: removed %s, left by a restore that had "
                   "finished: %s is as that restore left it\n",
                   file, shell.shown.c_str());
      break;
    case Settled::What::set_aside:
      std::fprintf(stderr,
                   "varniko: %s was not made for %s as it is now (%s): moved "
                   "aside as %s, and %s is left as it is\n",
                   file, shell.shown.c_str(), done.why.c_str(),
                   done.aside.c_str(), shell.shown.c_str());
      break;
  }
}

}  // namespace

int lock_game_folder(names::Locks& locks, bool exclusive, std::string& failed) {
  if (int err = locks.need(".", exclusive)) return err;
  // A folder a link leads to that is not there: nothing to lock.
  const std::string folder = locate_shell().folder;
  if (int err = locks.need(folder, exclusive); err && err != ENOENT) {
    failed = folder;
    return err;
  }
  return locks.take(names::kLockNoticeMs, console::waiting_for_another_run_note,
                    failed);
}

ShellFile shell_file() {
  ShellFile shell = locate_shell();
  if (shell.unlisted)
    console::fatal(names::unlisted_message("SHELL.VOL").c_str(),
                   names::unlisted_detail(".", shell.unlisted).c_str());
  return shell;
}

void settle(const ShellFile& shell) {
  settle_in(shell.folder, shell);
  if (!same_folder(shell.folder, ".")) settle_in(".", shell);
}

void settle_at_start() {
  const ShellFile shell = locate_shell();
  if (!has_journal(shell.folder) && !has_journal(".")) return;
  names::Locks locks;
  lock(locks, "put back the tables of a build that did not finish");
  settle(shell_file());
}

void restore() {
  names::Locks locks;
  lock(locks, "restore the name tables");
  const ShellFile shell = shell_file();
  settle(shell);
  RestorePlan plan;
  TablesError e;
  Undo undo = Undo::none;
  if (!restore_backup(".", shell.folder, shell.path, plan, e, undo)) {
    if (e.unlisted)
      console::fatal(names::unlisted_message(e.file).c_str(),
                     names::unlisted_detail(".", e.err).c_str());
    const std::string journal = sys::join(shell.folder, kJournalFile);
    std::string msg;
    if (e.file == shell.path)
      msg = e.opening ? "\nCan't open the BBPRO SHELL.VOL source file\n"
                      : "\nCan't put the name tables back into SHELL.VOL; "
                        "varniko --restore can be run again\n";
    else if (e.file == journal || e.file == shell.folder)
      msg =
          "\nCan't write rookies.jnl, which makes the restore all or "
          "nothing\nSHELL.VOL is left as it was.\n";
    else if (e.err == ENOENT)
      msg = "\nCan't restore: there is no " + e.file + " in this folder\n";
    else if (e.err)
      msg = "\nCan't read " + e.file + "\n";
    else if (e.opening)
      msg = "\nCan't restore: " + e.file + " is " + e.why +
            ", not a backup; SHELL.VOL is left as it was\n";
    else
      msg = "\nCan't restore: " + e.file + " is " + e.why +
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
    console::fatal(msg.c_str(),
                   e.err || !e.opening ? detail(e).c_str() : nullptr);
  }
  std::string backup;
  sys::resolve_name(".", kBackupFile, backup);  // only to say its name
  std::printf("The name tables of %s are back in %s.\n", backup.c_str(),
              shell.shown.c_str());
  if (plan.cut_to)
    std::printf(
        "It is cut back to %llu bytes, its length before the first build.\n",
        static_cast<unsigned long long>(*plan.cut_to));
  if (plan.left_out)
    std::printf(
        "%llu bytes of the tables lay past its end, which is shorter now, "
        "and are left out.\n",
        static_cast<unsigned long long>(plan.left_out));
}

}  // namespace pool
