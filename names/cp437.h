// The game's characters: code page 437 (IBM PC). Lists may be DOS text
// in 437 or UTF-8; UTF-8 text is composed (a base letter and its
// combining marks become the precomposed letter) and shown in 437, a
// character that 437 lacks as the nearest one it has.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "names/dostext.h"

namespace names {

// The Unicode character of a 437 byte; bytes below 0x80 are ASCII.
char32_t cp437_to_unicode(unsigned char b);

// Whether text holds a byte above 127 and is valid UTF-8 throughout (no
// overlong forms, no surrogates, nothing above U+10FFFF, no sequence cut
// short).
bool is_utf8_text(std::string_view text);

struct GameText {
  std::string bytes;           // code page 437
  std::size_t reduced = 0;     // characters 437 lacks, shown as the nearest
  std::size_t unshowable = 0;  // characters with no stand-in, stored as '?'
};

// UTF-8 text in the game's characters. Composes first, then maps each
// character: ASCII, control characters included, as it is; one that 437
// has to its byte; one it lacks to its stand-in (Ł as L, ř as r, ő as ö),
// counted in reduced; a combining mark that composes with nothing is
// dropped after a character, and unshowable at the start or after a
// control character; any other character is '?', counted in unshowable,
// as is each byte of a sequence that is not valid UTF-8.
GameText utf8_to_cp437(std::string_view utf8);

// 437 bytes as UTF-8, for a screen that shows UTF-8.
std::string cp437_to_utf8(std::string_view bytes);

// UTF-16 text, as a Windows console hands over what is typed, appended to
// out as UTF-8. A high surrogate that ends the text waits in pending (0:
// none) for the low one that starts the next call; a surrogate without its
// other half becomes U+FFFD.
void utf16_to_utf8(std::u16string_view text, char16_t& pending,
                   std::string& out);

// Text as the game will show it: utf8_to_cp437 when is_utf8_text, else
// its bytes as they are (DOS text, ASCII).
std::string line_to_cp437(std::string_view line);

// How many of the game's characters a typed name is: for UTF-8 the length
// in 437 after composition (Castellanoé is 11), else its bytes.
std::size_t game_length(std::string_view text);


// A list's own encoding, for text written into it.
enum class Encoding { cp437, utf8 };

// Tells a list's encoding from its start: UTF-8 when it starts with the
// byte-order mark, or when its first line holding a byte above 127 is
// valid UTF-8; code page 437 otherwise, and for an empty or new list.
// Text is fed as it comes, lines split at LF; a Ctrl-Z ends it as it ends
// a DOS text. Memory does not grow with the lines.
class EncodingProbe {
 public:
  // Takes the next bytes of the list; a line may span calls.
  void feed(std::string_view bytes);
  // Takes one whole line, with its LF or without one.
  void feed_line(std::string_view line);
  // The list ends here: a last line without LF is judged.
  void finish();
  // Whether the encoding is known; feeding more changes nothing then.
  bool decided() const { return decided_; }
  // The encoding: cp437 until the text shows UTF-8.
  Encoding result() const { return result_; }

 private:
  void end_line();
  void decide(Encoding e) {
    result_ = e;
    decided_ = true;
  }

  bool decided_ = false;
  Encoding result_ = Encoding::cp437;
  std::size_t at_ = 0;  // bytes taken so far, up to 3 (the BOM's size)
  bool high_ = false;   // the current line holds a byte above 127
  unsigned need_ = 0;   // continuation bytes still due
  unsigned char lo_ = 0x80, hi_ = 0xBF;  // range of the next one
};

// A ByteSource that hands out another's text in the game's characters: a
// UTF-8 byte-order mark at the very start is skipped, and each line
// (split at LF, which it keeps) that is_utf8_text is converted by
// utf8_to_cp437; every other line passes byte for byte. CR and Ctrl-Z are
// ASCII and pass through, so the DOS reading rules apply after it as
// before. A line of more than kMaxLine bytes, its LF counted, passes as
// it is, so memory stays bounded. Runs of lines without a byte above 127
// are read straight into the caller's buffer and only scanned.
// A read error of the wrapped source is reported after the text before
// it has been handed out.
class Cp437Source : public ByteSource {
 public:
  explicit Cp437Source(ByteSource& src) : src_(src) {}
  Cp437Source(const Cp437Source&) = delete;
  Cp437Source& operator=(const Cp437Source&) = delete;

  long read(char* buf, std::size_t n, int& err) override;

  // Characters shown as a stand-in, and unshowable ones, so far.
  std::size_t reduced() const { return reduced_; }
  std::size_t unshowable() const { return unshowable_; }

  static constexpr std::size_t kMaxLine = 65536;

 private:
  // Reads more of the source into the buffer; false when none came.
  bool fill();
  // Judges what was read: whole lines become ready, converted or not.
  void process();
  // Hands on n bytes from in_ as they are.
  void pass(std::size_t n);
  // Hands on the line [in_, stop), converted when it is UTF-8 text.
  void finish_line(std::size_t stop);
  // Reads into the caller's buffer, keeping in the buffer only a line
  // that holds a byte above 127 and the unfinished last line.
  long read_direct(char* out, std::size_t n, int& err);

  ByteSource& src_;
  // [pos_, ready_) is ready to hand out; [in_, end_) is read text not yet
  // judged: the current line from in_, scanned up to scan_.
  char buf_[kMaxLine];
  std::size_t pos_ = 0, ready_ = 0, in_ = 0, scan_ = 0, end_ = 0;
  bool line_high_ = false;  // the current line holds a byte above 127
  bool raw_ = false;        // the current line is too long: passed as is
  bool start_ = true;       // the byte-order mark is still to be looked for
  bool ended_ = false;      // the source is used up or failed
  int error_ = 0;           // the source's error, reported at the end
  std::size_t reduced_ = 0, unshowable_ = 0;
  std::string line_;  // a converted line
};

}  // namespace names
