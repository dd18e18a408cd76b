// The terminal layer on Windows: the console's input modes, its key
// events and its control events (Ctrl-C, Ctrl-Break, closing the window).
#include "console/terminal_win32.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "console/input.h"
#include "console/result_line.h"
#include "console/terminal.h"

namespace console {

void utf16_to_utf8(std::u16string_view text, char16_t& pending,
                   std::string& out) {
  std::wstring units;
  if (pending) units.push_back(static_cast<wchar_t>(pending));
  units.append(text.begin(), text.end());
  pending = 0;
  if (!units.empty() && units.back() >= 0xD800 && units.back() <= 0xDBFF) {
    pending = static_cast<char16_t>(units.back());
    units.pop_back();
  }
  if (units.empty()) return;
  // A surrogate without its other half becomes U+FFFD.
  const int size = static_cast<int>(units.size());
  const int n = WideCharToMultiByte(CP_UTF8, 0, units.data(), size, nullptr, 0,
                                    nullptr, nullptr);
  const std::size_t at = out.size();
  out.resize(at + static_cast<std::size_t>(n));
  WideCharToMultiByte(CP_UTF8, 0, units.data(), size, &out[at], n, nullptr,
                      nullptr);
}

namespace {

HANDLE in_h = INVALID_HANDLE_VALUE;
HANDLE out_h = INVALID_HANDLE_VALUE;
DWORD saved_in_mode = 0;
bool in_console = false, out_console = false;

// The rows show_result wrote last, counted up from the bottom one.
int result_rows_shown = 0;

// A key event that stands for several presses (a held key).
int repeat_key = 0;
unsigned repeats = 0;

// The hold on control events, shared with the thread the system runs the
// control handler on.
SRWLOCK hold_lock = SRWLOCK_INIT;
int held = 0;
bool pending = false;       // an event came while held
HANDLE released = nullptr;  // set when the last hold goes
// Ctrl-C and Ctrl-Break that cancel (CancelOnInterrupt), under the same
// lock: whether one lives and a press not yet returned; the event tells
// a read that the console cut short that the press has been seen.
bool cancelling = false;
bool cancel_pressed = false;
HANDLE cancel_seen = nullptr;

// A typed line's characters: read as UTF-16, handed on as UTF-8.
char16_t wide[4096];
char16_t pending_surrogate = 0;
std::string typed_utf8;  // converted, not yet handed on

constexpr DWORD kRawOff =
    ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT | ENABLE_VIRTUAL_TERMINAL_INPUT;

void restore() {
  if (in_console) SetConsoleMode(in_h, saved_in_mode);
}

// Ends the process as the system's own handler does for Ctrl-C, with the
// same exit status (Wine's handler would end it with 0).
[[noreturn]] void end_by_event() {
  restore();
  ExitProcess(STATUS_CONTROL_C_EXIT);
}

// Takes a press not yet returned.
bool take_cancel() {
  AcquireSRWLockExclusive(&hold_lock);
  const bool pressed = std::exchange(cancel_pressed, false);
  ReleaseSRWLockExclusive(&hold_lock);
  return pressed;
}

// Starts or ends the cancelling of a typed entry by Ctrl-C, with no
// press yet.
void set_cancelling(bool on) {
  AcquireSRWLockExclusive(&hold_lock);
  cancelling = on;
  cancel_pressed = false;
  ReleaseSRWLockExclusive(&hold_lock);
}

// Ends the line the console is reading as Enter would: a console may go
// on reading a line with text in it after Ctrl-C (Wine's does). The read
// then returns the cancel, and what is left typed is thrown away.
void end_typed_line() {
  INPUT_RECORD r[2] = {};
  for (int k = 0; k < 2; ++k) {
    r[k].EventType = KEY_EVENT;
    KEY_EVENT_RECORD& key = r[k].Event.KeyEvent;
    key.bKeyDown = k == 0;
    key.wRepeatCount = 1;
    key.wVirtualKeyCode = VK_RETURN;
    key.wVirtualScanCode = 0x1C;
    key.uChar.UnicodeChar = L'\r';
  }
  DWORD done;
  if (in_console) WriteConsoleInputW(in_h, r, 2, &done);
}

BOOL WINAPI on_event(DWORD type) {
  const bool key = type == CTRL_C_EVENT || type == CTRL_BREAK_EVENT;
  AcquireSRWLockExclusive(&hold_lock);
  const bool cancel = key && cancelling && held == 0;
  if (cancel) cancel_pressed = true;
  bool hold = held > 0;
  if (hold) pending = true;
  ReleaseSRWLockExclusive(&hold_lock);
  if (cancel) {
    end_typed_line();
    if (cancel_seen) SetEvent(cancel_seen);
    return TRUE;
  }
  if (!hold) {
    if (key) end_by_event();
    restore();
    return FALSE;  // the system ends the process
  }
  if (key) return TRUE;
  // Closing the window, logging off, shutting down: the process ends when
  // this returns, so it returns only once the hold is over (the main
  // thread then ends the process itself).
  WaitForSingleObject(released, INFINITE);
  return TRUE;
}

bool is_modifier(WORD vk) {
  constexpr WORD kModifiers[] = {
      VK_SHIFT,    VK_CONTROL,  VK_MENU,  VK_CAPITAL, VK_NUMLOCK,
      VK_SCROLL,   VK_LWIN,     VK_RWIN,  VK_LSHIFT,  VK_RSHIFT,
      VK_LCONTROL, VK_RCONTROL, VK_LMENU, VK_RMENU};
  return std::find(std::begin(kModifiers), std::end(kModifiers), vk) !=
         std::end(kModifiers);
}

// What one key press gives: its byte, kKeyIgnored or kKeyEnd. Keys without
// a character (arrows, function keys), Alt with a key, Escape and
// characters beyond ASCII are ignored, as their several-byte sequences
// are on a terminal; Ctrl-Z ends input, as it does at the system's prompt.
int key_of(const KEY_EVENT_RECORD& k) {
  wchar_t ch = k.uChar.UnicodeChar;
  DWORD state = k.dwControlKeyState;
  bool alt = state & (LEFT_ALT_PRESSED | RIGHT_ALT_PRESSED);
  bool ctrl = state & (LEFT_CTRL_PRESSED | RIGHT_CTRL_PRESSED);
  if (ch == 0 || ch >= 0x80 || ch == 0x1B) return kKeyIgnored;
  if (alt && !ctrl) return kKeyIgnored;  // Ctrl with Alt is AltGr
  if (ch == 0x1A) return kKeyEnd;
  if (ch == '\r') return '\n';  // Enter, as a terminal gives it
  return ch;
}

// A typed line from the console in its own characters, whatever the
// console's code page: ReadConsoleW, then UTF-8.
long read_console(char* buf, std::size_t n) {
  while (typed_utf8.empty()) {
    DWORD got = 0;
    if (!ReadConsoleW(in_h, wide, sizeof wide / sizeof wide[0], &got,
                      nullptr)) {
      // Ctrl-C or Ctrl-Break cut a typed line short: the control
      // handler, on a thread of its own, cancels the line or is ending
      // the process. Until it has done either, input must not look ended
      // (the names typed so far would be merged).
      if (GetLastError() == ERROR_OPERATION_ABORTED) {
        if (cancel_seen &&
            WaitForSingleObject(cancel_seen, 5000) == WAIT_OBJECT_0 &&
            take_cancel())
          return kKeyCancelled;
        Sleep(5000);
      }
      return 0;
    }
    // The line a Ctrl-C ended (end_typed_line) is no line.
    if (take_cancel()) return kKeyCancelled;
    // Ctrl-Z at the start of a typed line ends input, as Ctrl-D does on
    // a terminal.
    if (got == 0 || wide[0] == 0x1A) return 0;
    // Half a pair alone gives nothing yet: the console is read again.
    utf16_to_utf8(std::u16string_view(wide, got), pending_surrogate,
                  typed_utf8);
  }
  const std::size_t k = std::min(n, typed_utf8.size());
  std::memcpy(buf, typed_utf8.data(), k);
  typed_utf8.erase(0, k);
  return static_cast<long>(k);
}

// The console's window, once what is pending is shown; false when
// standard output is no console.
bool window(CONSOLE_SCREEN_BUFFER_INFO& info) {
  if (!out_console) return false;
  std::fflush(stdout);
  return GetConsoleScreenBufferInfo(out_h, &info) != 0;
}

// Writes rows on the bottom rows of the window, each cleared first, and
// puts the cursor back where it was. Never above the top row: a window too
// low for the rows keeps their end.
void draw_bottom(std::vector<std::string> rows,
                 const CONSOLE_SCREEN_BUFFER_INFO& info) {
  const SMALL_RECT& w = info.srWindow;
  const std::size_t height = w.Bottom - w.Top + 1u;
  if (rows.size() > height)
    rows.erase(rows.begin(), rows.end() - static_cast<long>(height));
  for (std::size_t k = 0; k < rows.size(); ++k) {
    const COORD at = {w.Left,
                      static_cast<SHORT>(w.Bottom - (rows.size() - 1 - k))};
    DWORD done;
    SetConsoleCursorPosition(out_h, at);
    FillConsoleOutputCharacterW(out_h, L' ', w.Right - w.Left + 1u, at, &done);
    write_console(rows[k]);
  }
  SetConsoleCursorPosition(out_h, info.dwCursorPosition);
  result_rows_shown = static_cast<int>(rows.size());
}

// The C runtime passes the standard streams' bytes as they are, CR and LF
// and Ctrl-Z alike, from the start: --help and --version come before
// terminal_init().
const bool binary_streams = [] {
  for (FILE* f : {stdin, stdout, stderr})
    if (_fileno(f) >= 0) _setmode(_fileno(f), _O_BINARY);
  return true;
}();

}  // namespace

void terminal_init() {
  // Handles are never reused as standard streams, so a missing one needs
  // no stand-in.
  in_h = GetStdHandle(STD_INPUT_HANDLE);
  out_h = GetStdHandle(STD_OUTPUT_HANDLE);
  in_console = GetConsoleMode(in_h, &saved_in_mode);
  DWORD out_mode;
  out_console = GetConsoleMode(out_h, &out_mode);
  released = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  std::atexit(restore);
  SetConsoleCtrlHandler(on_event, TRUE);
}

// Windows has no such signal: a closed pipe fails the write.
void ignore_broken_pipe() {}

int output_error() {
  // The C runtime turns the system's ERROR_NO_DATA (a pipe being closed;
  // under Wine, ERROR_PIPE_NOT_CONNECTED) into EINVAL, and does not always
  // keep the system's error beside it: an EINVAL from writing to a pipe is
  // its closing.
  if (errno == EINVAL &&
      GetFileType(GetStdHandle(STD_OUTPUT_HANDLE)) == FILE_TYPE_PIPE)
    return EPIPE;
  return errno;
}

bool input_is_terminal() { return in_console; }

ScreenText screen_text() {
  return out_console ? ScreenText::console : ScreenText::bytes;
}

void write_console(std::string_view utf8) {
  if (!out_console) {
    std::fwrite(utf8.data(), 1, utf8.size(), stdout);
    return;
  }
  std::fflush(stdout);
  if (utf8.empty()) return;
  int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(),
                              static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring w(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()),
                      &w[0], n);
  DWORD done;
  WriteConsoleW(out_h, w.data(), static_cast<DWORD>(w.size()), &done, nullptr);
}

TypedText typed_text() {
  return in_console ? TypedText::utf8 : TypedText::by_line;
}

long read_input(char* buf, std::size_t n, int wait_ms) {
  if (take_cancel()) return kKeyCancelled;
  // Only a terminal's keys are waited for, and a console in line mode
  // hands over a line only once Enter is pressed: nothing comes within a
  // wait.
  if (wait_ms >= 0) return 0;
  if (in_console) return read_console(buf, n);
  DWORD got = 0;
  DWORD want = n > (1u << 30) ? (1u << 30) : static_cast<DWORD>(n);
  if (!ReadFile(in_h, buf, want, &got, nullptr)) return 0;
  return static_cast<long>(got);
}

int terminal_key() {
  // What a typed line brought beyond its end is read first.
  const int c = take_byte(0);
  if (c >= 0) return c >= 0x80 ? kKeyIgnored : c;
  if (repeats > 0) {
    --repeats;
    return repeat_key;
  }
  SetConsoleMode(in_h, (saved_in_mode & ~kRawOff) | ENABLE_PROCESSED_INPUT);
  int key = kKeyEnd;
  for (;;) {
    INPUT_RECORD r;
    DWORD got = 0;
    if (!ReadConsoleInputW(in_h, &r, 1, &got)) break;
    if (got == 0 || r.EventType != KEY_EVENT) continue;
    const KEY_EVENT_RECORD& k = r.Event.KeyEvent;
    if (!k.bKeyDown || is_modifier(k.wVirtualKeyCode)) continue;
    key = key_of(k);
    if (key != kKeyEnd && k.wRepeatCount > 1) {
      repeat_key = key;
      repeats = k.wRepeatCount - 1u;
    }
    break;
  }
  SetConsoleMode(in_h, saved_in_mode);
  return key;
}

std::size_t flush_typed_input() {
  repeats = 0;
  const auto lines = std::count(typed_utf8.begin(), typed_utf8.end(), '\n');
  typed_utf8.clear();
  FlushConsoleInputBuffer(in_h);
  return static_cast<std::size_t>(lines);
}

void clear_screen() {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!window(info)) return;
  DWORD cells =
      static_cast<DWORD>(info.dwSize.X) * static_cast<DWORD>(info.dwSize.Y);
  COORD home = {0, 0};
  DWORD done;
  FillConsoleOutputCharacterW(out_h, L' ', cells, home, &done);
  FillConsoleOutputAttribute(out_h, info.wAttributes, cells, home, &done);
  SetConsoleCursorPosition(out_h, home);
}

void show_result(const std::string& result, const std::vector<Note>& notes,
                 std::string_view above) {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!window(info)) return;
  const std::size_t width = info.srWindow.Right - info.srWindow.Left + 1u;
  const std::size_t height = info.srWindow.Bottom - info.srWindow.Top + 1u;
  if (width < 2) return;
  const std::size_t taken = rows_filled(above, width, FullRow::wraps) + 1;
  draw_bottom(result_rows(result, notes, width - 1,
                          height > taken ? height - taken : 0, true),
              info);
}

void clear_result() {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (result_rows_shown > 0 && window(info))
    draw_bottom(std::vector<std::string>(result_rows_shown), info);
}

bool control_event(unsigned long type) {
  return on_event(static_cast<DWORD>(type)) != FALSE;
}

CancelOnInterrupt::CancelOnInterrupt() {
  if (!cancel_seen) cancel_seen = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  set_cancelling(true);
  if (cancel_seen) ResetEvent(cancel_seen);
}

CancelOnInterrupt::~CancelOnInterrupt() { set_cancelling(false); }

bool CancelOnInterrupt::pressed() const {
  AcquireSRWLockExclusive(&hold_lock);
  const bool p = cancel_pressed;
  ReleaseSRWLockExclusive(&hold_lock);
  return p;
}

HeldInterrupts::HeldInterrupts() {
  AcquireSRWLockExclusive(&hold_lock);
  if (held++ == 0 && released) ResetEvent(released);
  ReleaseSRWLockExclusive(&hold_lock);
}

HeldInterrupts::~HeldInterrupts() {
  AcquireSRWLockExclusive(&hold_lock);
  bool end = --held == 0 && pending;
  if (held == 0 && released) SetEvent(released);
  ReleaseSRWLockExclusive(&hold_lock);
  if (end) {
    std::fflush(stdout);
    end_by_event();
  }
}

}  // namespace console
