#include "pool/records.h"

#include <algorithm>
#include <cstring>

namespace pool {

namespace {

// Hands out the lines of in until a call returns false: a plain line
// whole, as on_plain(text), its text without its line end; any other line
// part by part, as on_part(line).
template <class OnPlain, class OnPart>
void each_line(names::ListReader& in, OnPlain on_plain, OnPart on_part) {
  names::ListLine l;
  const auto plain = [&](std::string_view text, bool) {
    return on_plain(text);
  };
  while (in.next(l))
    if (l.lines ? !names::each_plain_line(l.bytes, plain) : !on_part(l)) return;
}

}  // namespace

std::uint16_t count_names(names::ListReader& in, names::List list,
                          const std::function<void(const char*)>& message,
                          std::size_t width, std::size_t* cut) {
  names::NameCount count;
  std::size_t over = 0;
  // Takes a line of chars characters; false once the cap is passed.
  auto line = [&](std::uint64_t chars, bool lf) {
    const std::uint64_t whole = chars / names::kPieceChars;
    const std::uint64_t pieces = count.add(whole + (lf ? 1 : 0));
    // Whole pieces are longer than any record; the last one may be.
    over += pieces < whole ? pieces : whole;
    if (lf && pieces > whole && chars % names::kPieceChars > width) ++over;
    return !count.capped;
  };
  each_line(
      in, [&](std::string_view l) { return line(l.size(), true); },
      [&](const names::ListLine& l) { return !l.last || line(l.chars, l.lf); });
  if (count.capped)
    message(list == names::List::first
                ? "\nMaximum quantity of first names reached at 65500, "
                  "surplus ignored...\n"
                : "\nMaximum quantity of last names reached at 65500, "
                  "surplus ignored...\n");
  if (cut) *cut = over;
  return static_cast<std::uint16_t>(count.names);
}

namespace {

// The write pass: the records of the drawn pieces, line by line. A line
// comes whole, or in parts (a long line), its text at the character
// offset where each part starts.
class Writer {
 public:
  Writer(const std::uint16_t* entry, std::size_t n, std::size_t width,
         std::string& table)
      : entry_(entry), n_(n), width_(width), table_(table) {}

  bool done() const { return i_ == n_; }

  // A part of the current line: its characters from offset on.
  void text(std::string_view part, std::uint64_t offset) {
    // The pieces drawn from this line whose first characters lie here;
    // those before next_ have all theirs already.
    const std::uint64_t stop = offset + part.size();
    for (std::size_t k = next_ < i_ ? i_ : next_; k < n_; ++k) {
      if (k > i_ && entry_[k] == entry_[k - 1]) continue;
      if (entry_[k] <= numread_) break;
      const std::uint64_t start =
          (entry_[k] - numread_ - 1) * names::kPieceChars;
      if (start >= stop) break;
      // The piece's first width characters that lie in this part, into its
      // record (zero bytes until they are put in).
      const std::uint64_t from = std::max(start, offset);
      const std::uint64_t to = std::min(start + width_, stop);
      if (from < to)
        std::memcpy(&table_[k * width_ + (from - start)],
                    part.data() + (from - offset), to - from);
      if (start + width_ <= stop) next_ = k + 1;
    }
  }

  // The current line ends, chars long: its drawn pieces are settled.
  // False when a draw names a piece that is not there.
  bool end_line(std::uint64_t chars, bool lf) {
    const std::uint64_t last = numread_ + names::pieces_of(chars, lf);
    while (i_ < n_ && entry_[i_] <= last) {
      if (entry_[i_] <= numread_ || entry_[i_] == 0) return false;
      char* out = &table_[i_ * width_];
      std::size_t k = i_ + 1;
      for (; k < n_ && entry_[k] == entry_[i_]; ++k)
        std::memcpy(&table_[k * width_], out, width_);
      i_ = k;
    }
    numread_ = last;
    return true;
  }

  // A whole line of chars characters at p, with or without its line end,
  // while some draw is not settled. False once all are, or when one names
  // a piece that is not there.
  bool line(const char* p, std::size_t chars, bool lf) {
    const std::uint64_t last = numread_ + names::pieces_of(chars, lf);
    if (entry_[i_] > last) {  // no draw of this line
      numread_ = last;
      return true;
    }
    text(std::string_view(p, chars), 0);
    return end_line(chars, lf) && !done();
  }

 private:
  const std::uint16_t* entry_;
  const std::size_t n_, width_;
  std::string& table_;
  std::size_t i_ = 0;          // the next draw to settle
  std::size_t next_ = 0;       // the next draw still to be given text
  std::uint64_t numread_ = 0;  // pieces of the lines before this one
};

}  // namespace

bool write_pass(names::ListReader& in, const std::uint16_t* entry,
                std::size_t n, std::size_t width, std::string& table) {
  table.assign(n * width, '\0');
  if (width == 0) return true;
  Writer w(entry, n, width, table);
  // A line that names a piece that is not there stops it short, as the
  // end of the text does.
  if (!w.done())
    each_line(
        in,
        [&](std::string_view l) { return w.line(l.data(), l.size(), true); },
        [&](const names::ListLine& l) {
          w.text(l.text, l.chars - l.text.size());
          return (!l.last || w.end_line(l.chars, l.lf)) && !w.done();
        });
  return w.done();
}

std::string table_lines(std::string_view table, std::size_t width,
                        std::string_view eol) {
  std::string text;
  if (width == 0) return text;
  text.reserve(table.size() + table.size() / width * eol.size() + eol.size());
  for (std::size_t at = 0; at < table.size(); at += width) {
    const std::string_view record = table.substr(at, width);
    text.append(record.substr(0, record.find('\0'))).append(eol);
  }
  return text;
}

}  // namespace pool
