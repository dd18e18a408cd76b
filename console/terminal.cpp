#include "console/terminal.h"

#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

namespace console {
namespace {

struct termios saved;
bool have_saved = false;
volatile sig_atomic_t raw_on = 0;

void restore() {
  if (have_saved && raw_on) tcsetattr(STDIN_FILENO, TCSANOW, &saved);
}

void set_raw() {
  struct termios raw = saved;
  raw.c_lflag &= ~(ICANON | ECHO);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  // TCSANOW, not TCSAFLUSH: keys typed ahead must not be thrown away.
  tcsetattr(STDIN_FILENO, TCSANOW, &raw);
}

void unblock(int sig) {
  sigset_t s;
  sigemptyset(&s);
  sigaddset(&s, sig);
  sigprocmask(SIG_UNBLOCK, &s, nullptr);
}

void on_signal(int sig);

void install(int sig) {
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_handler = on_signal;
  sigemptyset(&sa.sa_mask);
  sigaction(sig, &sa, nullptr);
}

// Restores the terminal, then ends (or, for SIGTSTP, stops) the process
// by the same signal so that the parent sees the true cause.
void on_signal(int sig) {
  int saved_errno = errno;
  if (have_saved && raw_on) tcsetattr(STDIN_FILENO, TCSANOW, &saved);
  signal(sig, SIG_DFL);
  unblock(sig);
  raise(sig);
  // Only SIGTSTP comes back here, once the process is continued.
  install(sig);
  if (have_saved && raw_on) set_raw();
  errno = saved_errno;
}

}  // namespace

void terminal_init() {
  if (isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &saved) == 0)
    have_saved = true;
  std::atexit(restore);
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGTSTP}) {
    struct sigaction old;
    // A signal ignored by whoever started us stays ignored.
    if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN)
      continue;
    install(sig);
  }
}

bool input_is_terminal() { return have_saved; }

void enable_raw() {
  if (!have_saved) return;
  raw_on = 1;
  set_raw();
}

void disable_raw() {
  if (!have_saved || !raw_on) return;
  tcsetattr(STDIN_FILENO, TCSANOW, &saved);
  raw_on = 0;
}

int eof_key() {
  if (!have_saved || saved.c_cc[VEOF] == _POSIX_VDISABLE) return -1;
  return static_cast<unsigned char>(saved.c_cc[VEOF]);
}

bool smart_output() {
  static int smart = -1;
  if (smart < 0) {
    const char* term = std::getenv("TERM");
    smart = isatty(STDOUT_FILENO) && term && *term &&
            std::strcmp(term, "dumb") != 0;
  }
  return smart == 1;
}

void clear_screen() {
  if (!smart_output()) return;
  std::fputs("\x1b[H\x1b[2J", stdout);
}

}  // namespace console
