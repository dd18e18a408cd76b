#include "pool/progress.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace pool {

std::size_t format_progress(char* out, std::size_t i, std::size_t n) {
  // i * 100 / n in hundredths, rounded to nearest. Away from a tie the
  // double that printf rounds lies on the same side as the exact value;
  // at a tie it decides by its own last bits, so printf is asked.
  std::uint64_t scaled = static_cast<std::uint64_t>(i) * 10000;
  std::uint64_t q = scaled / n, r = scaled % n;
  if (2 * r == n || i > UINT32_MAX) {
    int len =
        std::snprintf(out, kProgressMax, "\r%0.2f%% complete",
                      static_cast<double>(i) * 100 / static_cast<double>(n));
    return len > 0 ? static_cast<std::size_t>(len) : 0;
  }
  if (2 * r > n) ++q;
  char digits[24];
  std::size_t k = 0;
  std::uint64_t whole = q / 100;
  do digits[k++] = static_cast<char>('0' + whole % 10);
  while ((whole /= 10) > 0);
  char* p = out;
  *p++ = '\r';
  while (k > 0) *p++ = digits[--k];
  *p++ = '.';
  *p++ = static_cast<char>('0' + q % 100 / 10);
  *p++ = static_cast<char>('0' + q % 10);
  static const char kTail[] = "% complete";
  std::memcpy(p, kTail, sizeof kTail - 1);
  return static_cast<std::size_t>(p - out) + sizeof kTail - 1;
}

}  // namespace pool
