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

// Takes the game folder's exclusive lock for what, waiting for a run that
// holds it; ends the program when the lock cannot be taken at all.
void lock(names::Locks& locks, const char* what) {
  std::string failed = ".";
  if (int err = lock_game_folder(locks, true, failed)) {
    std::string msg = names::lock_refusal(failed, err);
    if (msg.empty())
      msg = std::string("\nCan't ") + what + ": this folder can't be locked\n";
    console::fatal(msg.c_str(), console::reason(failed, err).c_str());
  }
}

}  // namespace

int lock_game_folder(names::Locks& locks, bool exclusive, std::string& failed) {
  if (int err = locks.need(".", exclusive)) return err;
  return locks.take(names::kLockNoticeMs, console::waiting_for_another_run_note,
                    failed);
}

std::string shell_name() {
  std::string shell;
  if (int err = sys::resolve_name(".", "shell.vol", shell))
    console::fatal(names::unlisted_message("SHELL.VOL").c_str(),
                   names::unlisted_detail(".", err).c_str());
  return shell;
}

void settle(const std::string& shell) {
  Settled done;
  TablesError e;
  if (!settle_journal(".", shell, done, e)) {
    std::string msg =
        "\n" + done.file +
        " holds the name tables of a build that did not finish, and they "
        "can't be put back into SHELL.VOL now; the next run of VARNIKO tries "
        "again\n";
    console::fatal(msg.c_str(), detail(e).c_str());
  }
  if (done.what == Settled::What::rolled_back)
    std::fprintf(stderr,
                 "varniko: the name tables of %s are put back as they were "
                 "before a build that did not finish, from %s\n",
                 shell.c_str(), done.file.c_str());
  else if (done.what == Settled::What::removed)
    std::fprintf(stderr,
                 "varniko: removed %s, which is %s: its build stopped "
                 "before it changed SHELL.VOL\n",
                 done.file.c_str(), done.why.c_str());
}

void settle_at_start() {
  if (!has_journal(".")) return;
  names::Locks locks;
  lock(locks, "put back the tables of a build that did not finish");
  settle(shell_name());
}

void restore() {
  names::Locks locks;
  lock(locks, "restore the name tables");
  const std::string shell = shell_name();
  settle(shell);
  RestorePlan plan;
  TablesError e;
  if (!restore_backup(".", shell, plan, e)) {
    if (e.unlisted)
      console::fatal(names::unlisted_message(e.file).c_str(),
                     names::unlisted_detail(".", e.err).c_str());
    std::string msg;
    if (e.file == shell)
      msg = e.opening ? "\nCan't open the BBPRO SHELL.VOL source file\n"
                      : "\nCan't put the name tables back into SHELL.VOL; "
                        "varniko --restore can be run again\n";
    else if (e.err == ENOENT)
      msg = "\nCan't restore: there is no " + e.file + " in this folder\n";
    else if (e.err)
      msg = "\nCan't read " + e.file + "\n";
    else
      msg = "\nCan't restore: " + e.file + " is " + e.why +
            "; SHELL.VOL is left as it was\n";
    console::fatal(msg.c_str(), detail(e).c_str());
  }
  std::string backup;
  sys::resolve_name(".", kBackupFile, backup);  // only to say its name
  std::printf("The name tables of %s are back in %s.\n", backup.c_str(),
              shell.c_str());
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
