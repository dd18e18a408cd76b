// CRC-32 (the one of zip and PNG), computed by zlib: its code is well kept
// and fast on every platform the program is built for.
#pragma once

#include <cstddef>
#include <cstdint>

namespace sys {

// The CRC of crc's bytes followed by size bytes at data (crc 0 to start).
std::uint32_t crc32(std::uint32_t crc, const void* data, std::size_t size);

}  // namespace sys
