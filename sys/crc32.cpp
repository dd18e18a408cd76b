#include "sys/crc32.h"

#include <zlib.h>

namespace sys {

std::uint32_t crc32(std::uint32_t crc, const void* data, std::size_t size) {
  // crc32_z takes a length of any size, where crc32 takes a uInt.
  return static_cast<std::uint32_t>(
      crc32_z(crc, static_cast<const Bytef*>(data), size));
}

}  // namespace sys
