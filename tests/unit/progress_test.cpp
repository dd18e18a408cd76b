#include "pool/progress.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

// Every position of the two table sizes, and of sizes where the exact
// value falls on a rounding tie (20000: i = 1 gives 0.005; 800: i = 1
// gives 0.125, which a double holds exactly), gives printf's bytes.
TEST(Progress, SameBytesAsPrintfAtEveryPosition) {
  for (std::size_t n : {14808u, 14900u, 1u, 3u, 7u, 8u, 800u, 20000u, 65500u}) {
    char want[64], got[pool::kProgressMax];
    for (std::size_t i = 0; i < n; ++i) {
      int len =
          std::snprintf(want, sizeof want, "\r%0.2f%% complete",
                        static_cast<double>(i) * 100 / static_cast<double>(n));
      std::size_t k = pool::format_progress(got, i, n);
      ASSERT_EQ(std::string(got, k), std::string(want, len))
          << "i " << i << " n " << n;
    }
  }
}

}  // namespace
