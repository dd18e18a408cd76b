#include "pool/records.h"

#include <cstring>

namespace pool {

std::uint16_t count_names(names::DosReader& in, names::List list,
                          const std::function<void(const char*)>& message,
                          std::size_t width, std::size_t* cut) {
  std::uint32_t maxnum = 0;
  std::size_t over = 0;
  in.skip_piece(kPieceChars);
  while (!in.eof()) {
    if (++maxnum > kMaxNames) {
      message(list == names::List::first
                  ? "\nMaximum quantity of first names reached at 65500, "
                    "surplus ignored...\n"
                  : "\nMaximum quantity of last names reached at 65500, "
                    "surplus ignored...\n");
      maxnum = kMaxNames;
      break;
    }
    if (in.name_size() > width) ++over;
    in.skip_piece(kPieceChars);
  }
  if (cut) *cut = over;
  return static_cast<std::uint16_t>(maxnum);
}

void form_record(char* out, std::string_view piece, std::size_t width) {
  // The buffer's bytes from the piece's last character through position 20
  // are cleared; a longer piece is kept whole.
  std::size_t keep = piece.empty() ? 0 : piece.size() - 1;
  if (keep > 20) keep = piece.size();
  if (keep > width) keep = width;
  std::memcpy(out, piece.data(), keep);
  std::memset(out + keep, 0, width - keep);
}

std::string form_record(std::string_view piece, std::size_t width) {
  std::string data(width, '\0');
  form_record(&data[0], piece, width);
  return data;
}

std::string table_lines(std::string_view table, std::size_t width,
                        std::string_view eol) {
  std::string text;
  if (width == 0) return text;
  text.reserve(table.size() + table.size() / width * eol.size() + eol.size());
  for (std::size_t at = 0; at < table.size(); at += width) {
    std::string_view record = table.substr(at, width);
    record = record.substr(0, record.find('\0'));
    text.append(record.data(), record.size());
    text.append(eol.data(), eol.size());
  }
  return text;
}

}  // namespace pool
