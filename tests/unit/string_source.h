// A list's bytes from a string, for the tests, fuzz targets and benchmarks
// that read text through the list reader.
#pragma once

#include <cstddef>
#include <cstring>
#include <string_view>

#include "names/list_reader.h"

namespace names {

class StringSource : public ByteSource {
 public:
  explicit StringSource(std::string_view text) : text_(text) {}
  long read(char* buf, std::size_t n, int&) override {
    std::size_t k = n < text_.size() ? n : text_.size();
    if (k) std::memcpy(buf, text_.data(), k);
    text_.remove_prefix(k);
    return static_cast<long>(k);
  }

 private:
  std::string_view text_;
};

}  // namespace names
