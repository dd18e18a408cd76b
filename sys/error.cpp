#include "sys/error.h"

namespace sys {

std::string error_text(int err) {
  switch (err) {
    case kNotRegular:
      return "not a regular file";
    case kChanged:
      return "replaced by another program while in use";
    case kSameAsList:
      return "the same file as a name list";
    case kCaseTwins:
      return "two files whose names differ only in case: keep one of them";
    case kCrAlone:
      return "a line end of CR alone, which reading joins to the next line";
    case kAfterCtrlZ:
      return "a Ctrl-Z ends the text here: what follows it is never read";
    case kOpenWhole:
      return "no line end after a multiple of 24 characters: with the line "
             "end an addition gives it, the build would make one more name "
             "of it, a blank one";
    default:
      return system_text(err);
  }
}

}  // namespace sys
