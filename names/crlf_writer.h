// Writes text lines to a file as DOS text (CR LF line ends), buffered,
// keeping the first error.
#pragma once

#include <cstddef>
#include <string_view>

#include "names/file.h"

namespace names {

class CrlfWriter {
 public:
  explicit CrlfWriter(Handle h) : h_(h) {}
  CrlfWriter(const CrlfWriter&) = delete;
  CrlfWriter& operator=(const CrlfWriter&) = delete;

  // Queues text, every line feed as CR LF. Returns false once a write
  // has failed.
  bool write(std::string_view text);

  // Writes what is queued and forces it to the disk; the file stays
  // open. Returns 0 or the code of the first failure.
  int finish();

  int error() const { return error_; }

 private:
  bool flush();

  Handle h_;
  static constexpr std::size_t kBuffer = 65536;
  char buf_[kBuffer];
  std::size_t used_ = 0;
  int error_ = 0;
};

}  // namespace names
