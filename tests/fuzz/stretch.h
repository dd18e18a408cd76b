// Fuzz input as a list's text, where each of the first three '~' stands for
// a run of stretch 'x': lines near and above the longest that the readers
// treat whole, which raw fuzz input rarely reaches.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

inline std::string stretched_text(const std::uint8_t* data, std::size_t size,
                                  std::size_t stretch) {
  std::string text;
  int stretched = 0;
  for (std::size_t k = 0; k < size; ++k) {
    char c = static_cast<char>(data[k]);
    if (c == '~' && stretched < 3) {
      text.append(stretch, 'x');
      ++stretched;
    } else {
      text.push_back(c);
    }
  }
  return text;
}
