// Fuzzes the decoding of what a terminal sends after an Esc, read as the
// terminal layer reads it: character by character, each byte 0xFF standing
// for a pause in which nothing more came. Every sequence must end, take at
// least its Esc and no more than it was given, and give Esc only for an Esc
// alone.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/terminal/key_sequence.h"

namespace {

constexpr std::uint8_t kPause = 0xFF;

void Check(const EscapeDecoding& decoding, std::size_t size, bool more_may_follow) {
  if (decoding.meaning == EscapeMeaning::kIncomplete) {
    if (!more_may_follow) {
      std::abort();
    }
    return;
  }
  if (decoding.length == 0 || decoding.length > size) {
    std::abort();
  }
  if (decoding.meaning == EscapeMeaning::kKey && decoding.key.character == 0x1B &&
      (decoding.length != 1 || decoding.key.scan != 0x01)) {
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::u32string text;
  std::size_t at = 0;
  while (at < size || !text.empty()) {
    if (text.empty()) {
      if (data[at++] == 0x1B) {
        text.push_back(U'\x1b');
      }
      continue;
    }
    if (text.front() != U'\x1b') {
      text.erase(0, 1);
      continue;
    }
    bool more_may_follow = true;
    EscapeDecoding decoding = DecodeEscapeSequence(text, more_may_follow);
    Check(decoding, text.size(), more_may_follow);
    if (decoding.meaning == EscapeMeaning::kIncomplete) {
      if (at < size && data[at] != kPause) {
        text.push_back(data[at++]);
        continue;
      }
      at += at < size ? 1 : 0;
      more_may_follow = false;
      decoding = DecodeEscapeSequence(text, more_may_follow);
      Check(decoding, text.size(), more_may_follow);
    }
    text.erase(0, decoding.length);
  }
  return 0;
}
