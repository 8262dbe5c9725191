// The escape sequences terminals send for keys, decoded without a terminal
// description: those of xterm, VTE, tmux, screen, rxvt and the Linux console,
// xterm's modifier parameters among them. The terminal layer hands over what
// follows an Esc that its description did not name.
#pragma once

#include <cstddef>
#include <string_view>

#include "platform/terminal/key_map.h"

/// What a run of characters starting with Esc is.
enum class EscapeMeaning {
  /// The start of a sequence: more characters may follow.
  kIncomplete,
  /// A key: `key` holds its codes (an unnamed key is (0, 0)).
  kKey,
  /// A report of the terminal (a mouse report, a colour answer): no key.
  kReport,
};

/// The decoded sequence at the start of the text.
struct EscapeDecoding {
  EscapeMeaning meaning = EscapeMeaning::kIncomplete;
  /// The characters the sequence takes, its Esc included; what follows is
  /// input of its own.
  std::size_t length = 0;
  PcKey key{};
};

/// The codes of a key the keyboard table gives no name: it beeps in the
/// viewer and never reads as Esc.
inline constexpr PcKey kUnnamedKey{0, 0};

/// Decodes the sequence at the start of `text`, which starts with Esc. With
/// `more_may_follow` a sequence not yet ended is kIncomplete; without it the
/// text is all there is: a lone Esc is the Esc key, Esc and a character that
/// starts no sequence is that character with Alt, and a cut sequence is an
/// unnamed key (a cut report stays a report). A key the keyboard table has no
/// codes for is an unnamed key: only a report gives no key.
EscapeDecoding DecodeEscapeSequence(std::u32string_view text, bool more_may_follow);
