// Arbitrary bytes as a name table of SHELL.VOL, read back for --show (the
// first byte picks the width and the line end): it never crashes, every
// record gives one line, the name before its first zero byte, and no zero
// byte is printed.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "pool/records.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  if (size == 0) return 0;
  const std::size_t width = data[0] & 1 ? 14 : 12;
  const std::string_view eol = data[0] & 2 ? "\r\n" : "\n";
  const std::string_view table(reinterpret_cast<const char*>(data) + 1,
                               size - 1);
  const std::string text = pool::table_lines(table, width, eol);
  check(text.find('\0') == std::string::npos);
  // Walked record by record, the text is each name and its line end.
  std::size_t at = 0;
  for (std::size_t r = 0; r < table.size(); r += width) {
    const std::string_view record = table.substr(r, width);
    const std::string_view name = record.substr(0, record.find('\0'));
    check(text.compare(at, name.size(), name) == 0);
    at += name.size();
    check(text.compare(at, eol.size(), eol) == 0);
    at += eol.size();
  }
  check(at == text.size());
  return 0;
}
