#include "sys/crc32.h"

#include <zlib.h>

#include <climits>

namespace sys {

std::uint32_t crc32(std::uint32_t crc, const void* data, std::size_t size) {
  const Bytef* at = static_cast<const Bytef*>(data);
  uLong c = crc;
  // zlib takes a uInt length: a longer piece goes in parts.
  while (size > 0) {
    const uInt n = size > UINT_MAX ? UINT_MAX : static_cast<uInt>(size);
    c = ::crc32(c, at, n);
    at += n;
    size -= n;
  }
  return static_cast<std::uint32_t>(c);
}

std::uint32_t crc32_combine(std::uint32_t first, std::uint32_t second,
                            std::uint64_t second_size) {
  return static_cast<std::uint32_t>(
      ::crc32_combine(first, second, static_cast<z_off_t>(second_size)));
}

}  // namespace sys
