#include "pool/progress.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace pool {

std::size_t format_progress(char* out, std::size_t i, std::size_t n) {
  // i * 100 / n in hundredths, rounded to nearest. Away from a tie the
  // double that printf rounds lies on the same side as the exact value;
  // at a tie it decides by its own last bits, so printf is asked.
  const std::uint64_t scaled = std::uint64_t{i} * 10000, r = scaled % n;
  std::uint64_t q = scaled / n;
  if (2 * r == n)
    return static_cast<std::size_t>(
        std::snprintf(out, kProgressMax, "\r%0.2f%% complete",
                      static_cast<double>(i) * 100 / static_cast<double>(n)));
  if (2 * r > n) ++q;
  char* p = out;
  *p++ = '\r';
  // At most 100, as i < n.
  const unsigned whole = static_cast<unsigned>(q / 100);
  if (whole >= 100) *p++ = static_cast<char>('0' + whole / 100);
  if (whole >= 10) *p++ = static_cast<char>('0' + whole / 10 % 10);
  *p++ = static_cast<char>('0' + whole % 10);
  *p++ = '.';
  *p++ = static_cast<char>('0' + q % 100 / 10);
  *p++ = static_cast<char>('0' + q % 10);
  std::memcpy(p, "% complete", 10);
  return static_cast<std::size_t>(p - out) + 10;
}

}  // namespace pool
