#include "sys/error.h"

#include <iterator>

namespace sys {
namespace {

// The texts of the layer's own codes, kNotRegular (-1) first.
constexpr const char* kOwnTexts[] = {
    "not a regular file",
    "replaced by another program while in use",
    "the same file as a name list",
    "two files whose names differ only in case: keep one of them",
    "a line end of CR alone, which reading joins to the next line",
    "a Ctrl-Z ends the text here: what follows it is never read",
    "no line end after a multiple of 24 characters: with the line end an "
    "addition gives it, the build would make one more name of it, a blank "
    "one",
};

}  // namespace

std::string error_text(int err) {
  if (err < 0 && -err <= static_cast<int>(std::size(kOwnTexts)))
    return kOwnTexts[-err - 1];
  return system_text(err);
}

}  // namespace sys
