// The terminal layer on POSIX systems: termios and signals.
#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "console/input.h"
#include "console/result_line.h"
#include "console/terminal.h"

namespace console {
namespace {

// The terminal's settings as they were, and for one key at a time
// without echo.
struct termios saved, raw;
bool have_saved = false;
// The terminal's end-of-input key (Ctrl-D), or -1 for none.
int eof_key = -1;
// What a terminal's typed lines are by the user's locale (by_line when
// input is no terminal).
TypedText typed = TypedText::by_line;
volatile sig_atomic_t raw_on = 0;
// The program was stopped (Ctrl-Z) and goes on: the screen is to be drawn
// again.
volatile sig_atomic_t continued = 0;
// The rows show_result wrote last, counted up from the bottom one.
int result_rows_shown = 0;
int held = 0;
sigset_t before_hold;
// Ctrl-C that cancels (CancelOnInterrupt): whether one lives, SIGINT's
// handler before it, and a press not yet returned, also told through a
// pipe so that a wait for input ends at once.
bool cancelling = false;
struct sigaction int_before;
volatile sig_atomic_t cancel_pressed = 0;
int cancel_pipe[2] = {-1, -1};

// How long the rest of an escape sequence may take to arrive.
constexpr int kSequenceMs = 50;

// The signals that end the program; all restore the terminal first.
constexpr int kEnding[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// TCSANOW, not TCSAFLUSH: keys typed ahead must not be thrown away.
void set_raw() { tcsetattr(STDIN_FILENO, TCSANOW, &raw); }

void restore() {
  if (raw_on) tcsetattr(STDIN_FILENO, TCSANOW, &saved);
}

// Sets handler for sig, without SA_RESTART (a read under way ends), the
// one before into before; false if the system refuses.
bool install(int sig, void (*handler)(int),
             struct sigaction* before = nullptr) {
  struct sigaction sa = {};
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  return sigaction(sig, &sa, before) == 0;
}

// Restores the terminal, then ends (or, for SIGTSTP, stops) the process
// by the same signal so that the parent sees the true cause.
void on_signal(int sig) {
  int saved_errno = errno;
  restore();
  signal(sig, SIG_DFL);
  sigset_t s;
  sigemptyset(&s);
  sigaddset(&s, sig);
  sigprocmask(SIG_UNBLOCK, &s, nullptr);
  raise(sig);
  // Only SIGTSTP comes back here, once the process is continued.
  install(sig, on_signal);
  if (raw_on) set_raw();
  continued = 1;
  errno = saved_errno;
}

void on_cancel(int) {
  int saved_errno = errno;
  cancel_pressed = 1;
  const char b = 0;
  if (cancel_pipe[1] >= 0 && write(cancel_pipe[1], &b, 1) < 0) {
    // Full: a press is already waiting there.
  }
  errno = saved_errno;
}

// The pipe of cancelling presses, made once: both ends without blocking
// and closed in a program started from here.
bool open_cancel_pipe() {
  if (cancel_pipe[0] >= 0) return true;
  if (pipe(cancel_pipe) != 0) return false;
  for (int fd : cancel_pipe) {
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    fcntl(fd, F_SETFD, FD_CLOEXEC);
  }
  return true;
}

// Takes a press not yet returned, and empties the pipe.
bool take_cancel() {
  if (!cancel_pressed) return false;
  cancel_pressed = 0;
  char buf[64];
  while (read(cancel_pipe[0], buf, sizeof buf) > 0) {
  }
  return true;
}

// Standard streams that were closed are opened on /dev/null, lowest
// first: each open takes the lowest number free, the one that was closed.
void open_standard_streams() {
  for (int fd = 0; fd <= 2; ++fd)
    if (fcntl(fd, F_GETFD) == -1 && errno == EBADF)
      open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
}

void skip_escape() {
  int c = peek_byte(kSequenceMs);
  if (c < 0 || c == 0x1B) return;  // a lone Escape
  skip_byte();
  if (c == '[') {
    // Parameter and intermediate bytes, then one final byte.
    while ((c = take_byte(kSequenceMs)) >= 0 && !(c >= 0x40 && c <= 0x7E)) {
    }
  } else if (c == 'O') {
    take_byte(kSequenceMs);
  }
  // Anything else was Alt plus that key, now consumed.
}

void skip_utf8_tail(int lead) {
  int tail = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : 1;
  while (tail-- > 0) {
    int c = peek_byte(kSequenceMs);
    if (c < 0x80 || c > 0xBF) return;
    skip_byte();
  }
}

// One key press from its bytes: what a terminal sends as several bytes
// is one key, ignored.
int decode_key() {
  const int c = take_byte(-1);
  if (c == kKeyRedraw) return kKeyRedraw;
  if (c < 0 || c == eof_key) return kKeyEnd;
  if (c == 0x1B) {
    skip_escape();
    return kKeyIgnored;
  }
  if (c >= 0xC0 && c <= 0xF7) skip_utf8_tail(c);
  return c >= 0x80 ? kKeyIgnored : c;
}

// Whether standard output is a terminal that takes escape sequences.
bool smart_output() {
  static const bool smart = [] {
    const char* term = std::getenv("TERM");
    return isatty(STDOUT_FILENO) && term && *term &&
           std::strcmp(term, "dumb") != 0;
  }();
  return smart;
}

// Writes rows on the bottom rows of a screen height rows high, each
// cleared first, and puts the cursor back where it was. Never above the
// top row: a screen too low for the rows keeps their end.
void draw_bottom(std::vector<std::string> rows, std::size_t height) {
  if (rows.size() > height)
    rows.erase(rows.begin(), rows.end() - static_cast<long>(height));
  constexpr char kSaveCursor[] = {'\x1b', '7', '\0'};
  constexpr char kBackToSaved[] = {'\x1b', '8', '\0'};
  std::string out = kSaveCursor;
  const std::size_t top = height - rows.size() + 1;
  for (std::size_t k = 0; k < rows.size(); ++k)
    out += "\x1b[" + std::to_string(top + k) + ";1H\x1b[K" + rows[k];
  out += kBackToSaved;
  std::fputs(out.c_str(), stdout);
  std::fflush(stdout);
  result_rows_shown = static_cast<int>(rows.size());
}

// Whether a locale's name says UTF-8 ("de_DE.UTF-8", "C.utf8").
bool named_utf8(std::string name) {
  name.erase(std::remove(name.begin(), name.end(), '-'), name.end());
  for (char& c : name)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return name.find("utf8") != std::string::npos;
}

// What text is by the character set of the user's locale (LC_ALL,
// LC_CTYPE, LANG; by its name when it is not installed): UTF-8, a code
// page's bytes, or for a locale that names none (C, POSIX: a login
// without LANG), which says nothing of the terminal's, for each line's
// own bytes to tell. Then back to the C locale, so that the program's
// other calls (isalnum) work as they always did.
TypedText locale_text() {
  const char* name = std::setlocale(LC_CTYPE, "");
  if (!name) {
    for (const char* var : {"LC_ALL", "LC_CTYPE", "LANG"})
      if (const char* v = std::getenv(var); v && *v)
        return named_utf8(v) ? TypedText::utf8 : TypedText::bytes;
    return TypedText::bytes;
  }
  TypedText t = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0
                    ? TypedText::utf8
                : std::strcmp(name, "C") == 0 || std::strcmp(name, "POSIX") == 0
                    ? TypedText::by_line
                    : TypedText::bytes;
  std::setlocale(LC_CTYPE, "C");
  return t;
}

}  // namespace

void terminal_init() {
  open_standard_streams();
  if (isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &saved) == 0) {
    have_saved = true;
    raw = saved;
    raw.c_lflag &= ~(ICANON | ECHO);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    if (saved.c_cc[VEOF] != _POSIX_VDISABLE)
      eof_key = static_cast<unsigned char>(saved.c_cc[VEOF]);
    // Only what a terminal sends is in the locale's encoding.
    typed = locale_text();
  }
  std::atexit(restore);
  signal(SIGXFSZ, SIG_IGN);
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP}) {
    struct sigaction old;
    // A signal ignored by whoever started us stays ignored.
    if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN)
      continue;
    install(sig, on_signal);
  }
}

void ignore_broken_pipe() { signal(SIGPIPE, SIG_IGN); }

int output_error() { return errno; }

bool input_is_terminal() { return have_saved; }

ScreenText screen_text() {
  static int utf8 = -1;
  if (utf8 < 0) utf8 = (have_saved ? typed : locale_text()) == TypedText::utf8;
  return utf8 ? ScreenText::utf8 : ScreenText::bytes;
}

void write_console(std::string_view utf8) {
  std::fwrite(utf8.data(), 1, utf8.size(), stdout);
}

TypedText typed_text() { return typed; }

// What came since the last look: kKeyRedraw once the program goes on
// after a stop, kKeyCancelled for a press that cancels, or 0.
long interruption() {
  if (continued) {
    continued = 0;
    return kKeyRedraw;
  }
  return take_cancel() ? kKeyCancelled : 0;
}

long read_input(char* buf, std::size_t n, int wait_ms) {
  if (long i = interruption()) return i;
  // A press that cancels must end a wait without a limit too, even one
  // that came just before the wait began: hence the pipe beside input.
  if (wait_ms >= 0 || cancelling) {
    struct pollfd p[2] = {{STDIN_FILENO, POLLIN, 0},
                          {cancel_pipe[0], POLLIN, 0}};
    int r;
    do r = poll(p, cancelling ? 2 : 1, wait_ms);
    while (r < 0 && errno == EINTR && !continued && !cancel_pressed);
    if (long i = interruption()) return i;
    if (r == 0 || (r < 0 && wait_ms >= 0)) return 0;
  }
  ssize_t got;
  do got = read(STDIN_FILENO, buf, n);
  while (got < 0 && errno == EINTR && !continued && !cancel_pressed);
  return got < 0 ? interruption() : static_cast<long>(got);
}

int terminal_key() {
  raw_on = 1;
  set_raw();
  const int key = decode_key();
  restore();
  raw_on = 0;
  return key;
}

std::size_t flush_typed_input() {
  // What is waiting is read and counted, rather than flushed unseen.
  std::size_t lines = 0;
  char buf[4096];
  for (;;) {
    struct pollfd p = {STDIN_FILENO, POLLIN, 0};
    if (poll(&p, 1, 0) <= 0) break;
    ssize_t got = read(STDIN_FILENO, buf, sizeof buf);
    if (got <= 0) break;
    for (ssize_t k = 0; k < got; ++k) lines += buf[k] == '\n';
  }
  tcflush(STDIN_FILENO, TCIFLUSH);
  return lines;
}

void clear_screen() {
  if (!smart_output()) return;
  std::fputs("\x1b[H\x1b[2J", stdout);
}

void show_result(const std::string& result, const std::vector<Note>& notes,
                 std::string_view above) {
  struct winsize ws;
  if (!smart_output() || ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) != 0 ||
      ws.ws_row == 0 || ws.ws_col < 2)
    return;
  const std::size_t taken = rows_filled(above, ws.ws_col) + 1;
  draw_bottom(result_rows(result, notes, ws.ws_col - 1u,
                          ws.ws_row > taken ? ws.ws_row - taken : 0,
                          screen_text() == ScreenText::utf8),
              ws.ws_row);
}

void clear_result() {
  struct winsize ws;
  if (result_rows_shown == 0 || !smart_output() ||
      ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) != 0)
    return;
  draw_bottom(std::vector<std::string>(result_rows_shown), ws.ws_row);
}

CancelOnInterrupt::CancelOnInterrupt() {
  if (!open_cancel_pipe()) return;  // Ctrl-C then ends the program
  if (!install(SIGINT, on_cancel, &int_before)) return;
  if (int_before.sa_handler == SIG_IGN) {
    sigaction(SIGINT, &int_before, nullptr);
    return;
  }
  take_cancel();
  cancelling = true;
}

CancelOnInterrupt::~CancelOnInterrupt() {
  if (!cancelling) return;
  sigaction(SIGINT, &int_before, nullptr);
  cancelling = false;
  take_cancel();
}

bool CancelOnInterrupt::pressed() const { return cancel_pressed != 0; }

HeldInterrupts::HeldInterrupts() {
  if (held++ > 0) return;
  sigset_t s;
  sigemptyset(&s);
  for (int sig : kEnding) sigaddset(&s, sig);
  sigprocmask(SIG_BLOCK, &s, &before_hold);
}

HeldInterrupts::~HeldInterrupts() {
  if (--held > 0) return;
  sigprocmask(SIG_SETMASK, &before_hold, nullptr);
}

}  // namespace console
