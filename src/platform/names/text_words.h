// Text as numbers: up to 8 bytes of a name in one word, for comparisons and
// keys that order as the text does.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

/// 8 bytes of text from `from` on (zero past its end) as a number, so that
/// the numbers of texts without zero bytes order as the texts do.
inline std::uint64_t BigEndianWord(std::string_view text, std::size_t from) {
  unsigned char bytes[8] = {};
  if (from < text.size()) {
    std::memcpy(bytes, text.data() + from, std::min<std::size_t>(8, text.size() - from));
  }
  std::uint64_t word = 0;
  std::memcpy(&word, bytes, sizeof word);
  return __builtin_bswap64(word);
}
