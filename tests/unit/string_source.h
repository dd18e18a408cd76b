// A list's bytes from a string in reads of a set size, or ended by a read
// error, for the tests, fuzz targets and benchmarks that read text through
// the list reader (names::StringSource gives it whole).
#pragma once

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <string_view>

#include "names/list_reader.h"

namespace names {

// Hands out at most `most` bytes a read, so that lines and characters lie
// across the reader's refills (one byte a read: no line comes in a plain
// run).
class ChunkSource : public ByteSource {
 public:
  ChunkSource(std::string_view t, std::size_t most) : t_(t), most_(most) {}
  long read(char* buf, std::size_t n, int&) override {
    std::size_t k = std::min({n, most_, t_.size()});
    t_.copy(buf, k);
    t_.remove_prefix(k);
    return static_cast<long>(k);
  }

 private:
  std::string_view t_;
  std::size_t most_;
};

// Gives its text, then fails with EIO.
class FailingSource : public ByteSource {
 public:
  explicit FailingSource(std::string_view t) : t_(t) {}
  long read(char* buf, std::size_t n, int& err) override {
    if (t_.empty()) {
      err = EIO;
      return -1;
    }
    std::size_t k = std::min(n, t_.size());
    t_.copy(buf, k);
    t_.remove_prefix(k);
    return static_cast<long>(k);
  }

 private:
  std::string_view t_;
};

}  // namespace names
