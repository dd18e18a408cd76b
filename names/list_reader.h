// The one reader of a names list. It reads a list once, in blocks, and
// hands out each line: its bytes as stored, the text the game gets of it,
// and what is true of it. The build, the check of the lists, the look at
// a list's encoding, the checks before a merge, the merge itself and the
// look at the startup last names that --make-lists copies all take their
// lines from here, and the rules of a list's text below.
//
// The rules, as DOS text is read:
//   - A UTF-8 byte-order mark is skipped when it stands at the very first
//     byte of the file; anywhere else its bytes are text.
//   - Lines end at LF. Every CR is dropped from what a line gives,
//     wherever it stands.
//   - A Ctrl-Z ends the text: nothing from it on is read, and the line it
//     stands in ends there, without a line end.
//   - The text the game gets is in code page 437: a line that holds a
//     byte above 127 and is valid UTF-8 throughout (its bytes up to its LF,
//     CRs and anything after a Ctrl-Z included) is converted from UTF-8;
//     every other line passes byte for byte. A line of kMaxLine bytes or
//     more, its LF not counted, is never converted, so that memory stays
//     bounded: it is handed out in parts, each at most kMaxLine bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "names/cp437.h"
#include "sys/file.h"

namespace names {

// Where a reader gets its bytes: an open file or, in tests, a string.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Fills up to n bytes; returns the count, 0 at the end, -1 on an error
  // (with its code in err).
  virtual long read(char* buf, std::size_t n, int& err) = 0;
};

// The one way a file is read in blocks, for every reader of a file.
class FileSource : public ByteSource {
 public:
  explicit FileSource(sys::Handle h) : h_(h) {}
  long read(char* buf, std::size_t n, int& err) override {
    return sys::read_some(h_, buf, n, err);
  }

 protected:
  sys::Handle h_;
};

// A text held in memory, as a reader's source.
class StringSource : public ByteSource {
 public:
  explicit StringSource(std::string_view text) : text_(text) {}
  long read(char* buf, std::size_t n, int&) override {
    const std::size_t k = text_.copy(buf, n);
    text_.remove_prefix(k);
    return static_cast<long>(k);
  }

 private:
  std::string_view text_;
};

// A name of the build is a piece of a line: at most kPieceChars of its
// characters, up to and including its line feed. A line of c characters
// ended by a line feed is c / kPieceChars + 1 names, a last line without
// one only its c / kPieceChars whole pieces.
constexpr std::size_t kPieceChars = 24;
// The most names the build takes from a list; the rest are never drawn.
constexpr std::uint16_t kMaxNames = 65500;

constexpr std::uint64_t pieces_of(std::uint64_t chars, bool lf) {
  return chars / kPieceChars + (lf ? 1 : 0);
}

// The names of a list as the build counts them, line by line, up to the
// cap.
struct NameCount {
  std::uint64_t names = 0;  // 64 bits: not packed with capped in a register
  bool capped = false;      // a line has gone past the cap
  // Counts a line of pieces names (pieces_of): how many the cap leaves.
  std::uint64_t add(std::uint64_t pieces) {
    if (names + pieces > kMaxNames) {
      capped = true;
      pieces = kMaxNames - names;
    }
    names += pieces;
    return pieces;
  }
};

// The UTF-8 byte-order mark.
constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

// One line as the reader hands it out: the whole line or, for a line of
// kMaxLine bytes or more, one part of it.
struct ListLine {
  std::uint64_t number = 0;      // in the file, from 1 (lines split at LF)
  std::uint64_t lines = 0;       // a run of plain lines (see Runs): how many,
                                 // its bytes and text their lines whole with
                                 // their line ends; 0 for a line or part
  std::string_view bytes;        // this part's bytes: CRs dropped, up to its LF
                                 // or a Ctrl-Z
  std::string_view text;         // this part's text in the game's characters
  bool first = true;             // the line's first part
  bool last = true;              // its last part: what follows holds for the
                                 // whole line only then
  bool lf = false;               // ended by LF; else by the end of the text
  bool ctrl_z = false;           // a Ctrl-Z ends the text within it
  bool cr = false;               // a CR in it, before any Ctrl-Z
  bool cr_break = false;         // a CR with text after it in the line: a line
                                 // end of CR alone, which reading joins up
  bool high = false;             // a byte above 127 before any Ctrl-Z
  bool utf8 = false;             // converted from UTF-8
  bool open_whole = false;       // on the last part of a last line without a
                                 // line end: its characters are a multiple
                                 // of kPieceChars, so that a line end added
                                 // would make one more name, a blank one
  std::uint32_t reduced = 0;     // characters the game lacks, shown as the
                                 // nearest it has
  std::uint32_t unshowable = 0;  // characters with none, shown as '?'
  std::uint64_t size = 0;        // bytes up to here (CRs dropped)
  std::uint64_t chars = 0;       // characters of text up to here
  bool crlf = false;             // a run: each of its lines ends in CR LF
};

// Calls on_line(text, cr) for each line of a run of plain lines (the
// bytes of a ListLine with lines above 0), its text without its line end,
// cr when that is CR LF, until a call returns false; false then.
template <class OnLine>
bool each_plain_line(std::string_view run, OnLine on_line) {
  const char* p = run.data();
  const char* const end = p + run.size();
  while (p < end) {
    const char* lf = static_cast<const char*>(std::memchr(p, '\n', end - p));
    std::size_t n = static_cast<std::size_t>(lf - p);
    const bool cr = n > 0 && lf[-1] == '\r';
    if (!on_line(std::string_view(p, cr ? n - 1 : n), cr)) return false;
    p = lf + 1;
  }
  return true;
}

// Whether a reader may hand out a run of plain lines as one ListLine: each
// printable ASCII (0x20 to 0x7E) and ended by LF or CR LF, so that its bytes
// and its text are the same. The readers that pass over most lines unread
// take runs; those that look at every line take lines.
enum class Runs { yes, no };

class ListReader {
 public:
  static constexpr std::size_t kMaxLine = 65536;

  explicit ListReader(ByteSource& src, Runs runs = Runs::yes)
      : src_(src), runs_(runs == Runs::yes) {}
  ListReader(const ListReader&) = delete;
  ListReader& operator=(const ListReader&) = delete;

  // The next thing of the text: a run of plain lines that lies whole in
  // the buffer (when the reader takes runs), a line, or the next part of a
  // long one. False at the end of the text: the end of the file, a Ctrl-Z,
  // or a read error (error()). The views stay valid until the next call.
  bool next(ListLine& line);

  // Whether the file starts with the byte-order mark (never part of a
  // line).
  bool bom() const { return bom_; }
  // Once the text has ended at a Ctrl-Z: its line, 0 when none ended it.
  std::uint64_t ctrl_z_line() const { return z_line_; }
  // Once next() has returned false at a Ctrl-Z, which reads what
  // follows it: whether that holds any byte but CR and LF, and the last
  // line that holds a byte (the Ctrl-Z's own line when none does).
  bool text_after_ctrl_z() const { return after_text_; }
  std::uint64_t last_line_after_ctrl_z() const { return after_last_; }

  // The first line that reading joins to the next, as a line end of CR
  // alone: of the lines handed out so far, the first that is cr_break, or
  // line 1 when it holds a CR and ends without an LF (a text with no LF at
  // all, which reading takes as one line). 0 when none is.
  std::uint64_t cr_alone_line() const { return cr_alone_line_; }

  // What reading changes in the text, 0 for nothing, once it has ended or
  // at its first line end of CR alone: sys::kCrAlone (at cr_alone_line()),
  // sys::kOpenWhole (its last line is open_whole) or sys::kAfterCtrlZ
  // (text after the Ctrl-Z, at ctrl_z_line()), with its line.
  int text_fault(std::uint64_t& line) const;

  // The error of a failed read, 0 when there was none. A read error ends
  // the text.
  int error() const { return error_; }

 private:
  // Looks for the byte-order mark at the file's start.
  void start();
  // Reads more of the source after what is left unread, which moves to
  // the start of the buffer; false when nothing more came.
  bool fill();
  // Hands out the run of plain lines that lies whole in the buffer from
  // pos_; false when the line at pos_ is none such.
  bool hand_out_run(ListLine& line);
  // The end of the line or part that starts at pos_ (the LF's position),
  // the buffer filled as far as needed; npos when it ends without one (the
  // end of the file, or kMaxLine bytes or more without an LF).
  std::size_t find_line_end();
  // Hands out the n bytes at pos_, ended by LF or not: a whole line, all
  // of it at hand, or (in_long_) the next part of a long one, line holding
  // what its parts before gave.
  void hand_out(std::size_t n, bool lf, ListLine& line);
  // Converts a whole line (not a long one) from UTF-8 when it is UTF-8:
  // whole up to its LF, the text read before any Ctrl-Z.
  void convert(std::string_view whole, std::size_t read, ListLine& line);
  // Reads what follows the Ctrl-Z that ended the text.
  void read_after_ctrl_z();

  ByteSource& src_;
  char buf_[kMaxLine + 32];
  const bool runs_;
  std::size_t pos_ = 0, end_ = 0;  // the bytes not yet handed out
  bool started_ = false;           // the byte-order mark looked for
  bool bom_ = false;
  bool source_done_ = false;  // the source is used up, or failed
  bool text_done_ = false;    // the text has ended
  int error_ = 0;
  std::uint64_t line_ = 1;
  std::uint64_t z_line_ = 0;
  std::uint64_t cr_alone_line_ = 0;
  std::uint64_t open_whole_line_ = 0;
  bool after_read_ = false, after_text_ = false;
  std::uint64_t after_last_ = 0;

  // A long line being handed out in parts.
  bool in_long_ = false;
  bool long_cr_ = false;  // its last byte so far was a CR
  ListLine long_;

  std::string bytes_, text_;  // a line's bytes and text, when not a view
};

// The encoding of a list as its lines show it: UTF-8 when it starts with
// the byte-order mark, else that of its first line holding a byte above
// 127 (UTF-8 when that line is UTF-8), code page 437 until then.
struct EncodingSeen {
  bool known = false;
  Encoding encoding = Encoding::cp437;
  std::uint64_t line = 0;  // the line that set it, 0 for the mark
  // Takes the next line of a list that starts with the mark or not: false
  // when the line is in the other encoding than the list's.
  bool take(const ListLine& l, bool bom) {
    const Encoding e = l.utf8 ? Encoding::utf8 : Encoding::cp437;
    if (!known && (bom || l.high)) {
      known = true;
      encoding = bom ? Encoding::utf8 : e;
      line = bom ? 0 : l.number;
    }
    return !l.high || e == encoding;
  }
};

// A list's file open for reading, with the reader of its lines; closed
// when it goes.
class ListFile : public FileSource {
 public:
  explicit ListFile(Runs runs = Runs::yes)
      : FileSource(sys::kNoHandle), reader_(*this, runs) {}
  ~ListFile() { close(); }  // (its reader makes it one of a kind)

  // Opens the file at path (sys::open_read), once: 0, or the error.
  int open(const std::string& path) { return sys::open_read(path, h_, info_); }
  void close() {
    if (h_ != sys::kNoHandle) sys::close_file(h_);
    h_ = sys::kNoHandle;
  }
  ListReader& reader() { return reader_; }
  const sys::FileInfo& info() const { return info_; }

 private:
  sys::FileInfo info_;
  ListReader reader_;
};

}  // namespace names
