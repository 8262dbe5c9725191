#include "platform/terminal/key_sequence.h"

#include <algorithm>
#include <array>
#include <optional>

namespace {

constexpr char32_t kEsc = 0x1B;
constexpr char32_t kBell = 0x07;
constexpr char32_t kDelete = 0x7F;
constexpr char32_t kBackspace = 0x08;
constexpr char32_t kReturn = 0x0D;
// The longest control sequence read as one; what follows is input of its own.
constexpr std::size_t kLongestSequence = 64;
constexpr std::size_t kLongestStringSequence = 512;
// Numeric parameters kept from a control sequence; a larger one is no key's.
constexpr std::size_t kParameterLimit = 4;
constexpr int kLargestParameter = 9999;

// A sequence before its key is looked up in the keyboard table.
struct Sequence {
  EscapeMeaning meaning = EscapeMeaning::kIncomplete;
  std::size_t length = 0;
  bool named = false;
  KeyName name = KeyName::kPageUp;
  KeyModifier modifier = KeyModifier::kNone;
  // The codes when the key has no name.
  PcKey key = kUnnamedKey;
};

Sequence Incomplete() {
  return {};
}

Sequence Report(std::size_t length) {
  return {.meaning = EscapeMeaning::kReport, .length = length};
}

Sequence Codes(std::size_t length, PcKey key) {
  return {.meaning = EscapeMeaning::kKey, .length = length, .key = key};
}

Sequence Unnamed(std::size_t length) {
  return Codes(length, kUnnamedKey);
}

Sequence Named(std::size_t length, KeyName name, KeyModifier modifier) {
  return {.meaning = EscapeMeaning::kKey,
          .length = length,
          .named = true,
          .name = name,
          .modifier = modifier};
}

bool IsFinal(char32_t c) {
  return c >= 0x40 && c <= 0x7E;
}

bool IsPrintable(char32_t c) {
  return c >= 0x20 && c <= 0x7E;
}

KeyName FunctionKey(int number) {
  return static_cast<KeyName>(static_cast<int>(KeyName::kF1) + number - 1);
}

// xterm's modifier parameter: 1 plus Shift 1, Alt 2, Ctrl 4, Meta 8. The PC
// keyboard has one modifier a key: Ctrl wins, then Alt (or Meta), then Shift.
std::optional<KeyModifier> ModifierOfParameter(int parameter) {
  if (parameter <= 1) {
    return KeyModifier::kNone;
  }
  const int held = parameter - 1;
  if (held > 15) {
    return std::nullopt;
  }
  if ((held & 4) != 0) {
    return KeyModifier::kCtrl;
  }
  if ((held & 10) != 0) {
    return KeyModifier::kAlt;
  }
  return KeyModifier::kShift;
}

// The keys of "ESC [ n ~" (and rxvt's "ESC [ n ^" and the like).
std::optional<KeyName> KeyOfNumber(int number) {
  switch (number) {
    case 1:  // Find on a VT220 keyboard
    case 7:  // rxvt
      return KeyName::kHome;
    case 2:
      return KeyName::kInsert;
    case 3:
      return KeyName::kDelete;
    case 4:  // Select on a VT220 keyboard
    case 8:  // rxvt
      return KeyName::kEnd;
    case 5:
      return KeyName::kPageUp;
    case 6:
      return KeyName::kPageDown;
    case 23:
      return KeyName::kF11;
    case 24:
      return KeyName::kF12;
    default:
      break;
  }
  if (number >= 11 && number <= 15) {
    return FunctionKey(number - 10);
  }
  if (number >= 17 && number <= 21) {
    return FunctionKey(number - 11);
  }
  return std::nullopt;
}

// The keys named by a final letter: the cursor keys, Home and End, F1-F4.
std::optional<KeyName> KeyOfLetter(char32_t letter) {
  switch (letter) {
    case 'A':
      return KeyName::kUp;
    case 'B':
      return KeyName::kDown;
    case 'C':
      return KeyName::kRight;
    case 'D':
      return KeyName::kLeft;
    case 'H':
      return KeyName::kHome;
    case 'F':
      return KeyName::kEnd;
    case 'P':
      return KeyName::kF1;
    case 'Q':
      return KeyName::kF2;
    case 'R':
      return KeyName::kF3;
    case 'S':
      return KeyName::kF4;
    default:
      return std::nullopt;
  }
}

// rxvt's cursor keys with a lower-case letter: Shift after "ESC [", Ctrl
// after "ESC O".
std::optional<KeyName> CursorKeyOfLowerLetter(char32_t letter) {
  if (letter >= 'a' && letter <= 'd') {
    return KeyOfLetter(letter - 'a' + 'A');
  }
  return std::nullopt;
}

// The characters of the keypad in its application mode ("ESC O p" is 0).
std::optional<char32_t> KeypadCharacter(char32_t letter) {
  constexpr std::u32string_view kFromJ = U"*+,-./0123456789";
  if (letter >= 'j' && letter <= 'y') {
    return kFromJ[letter - 'j'];
  }
  if (letter == 'X') {
    return U'=';
  }
  return std::nullopt;
}

// Reads the numbers of a parameter string ("1;5"); false for one that holds
// other characters (a sub-parameter, a private marker) or too many numbers.
bool ReadParameters(std::u32string_view text, std::array<int, kParameterLimit>& numbers,
                    std::size_t& count) {
  count = 0;
  if (text.empty()) {
    return true;
  }
  int number = 0;
  for (const char32_t c : text) {
    if (c == ';') {
      if (count + 1 >= kParameterLimit) {
        return false;
      }
      numbers[count++] = number;
      number = 0;
    } else if (c >= '0' && c <= '9') {
      number = number >= kLargestParameter ? kLargestParameter : number * 10 + (c - '0');
    } else {
      return false;
    }
  }
  numbers[count++] = number;
  return true;
}

// A control sequence whose characters up to `length` are whole: parameters,
// intermediates and the final character.
Sequence KeyOfControlSequence(std::u32string_view parameters, bool intermediates, char32_t final,
                              std::size_t length) {
  std::array<int, kParameterLimit> numbers{};
  std::size_t count = 0;
  if (intermediates || !ReadParameters(parameters, numbers, count)) {
    return Unnamed(length);
  }
  const auto modifier_at = [&](std::size_t index) {
    return count > index ? ModifierOfParameter(numbers[index]) : KeyModifier::kNone;
  };
  switch (final) {
    case '~':
    case '^':
    case '@':
    case '$': {
      const std::optional<KeyName> key = count >= 1 ? KeyOfNumber(numbers[0]) : std::nullopt;
      if (!key) {
        return Unnamed(length);
      }
      if (final == '~') {
        const std::optional<KeyModifier> modifier = modifier_at(1);
        return count <= 2 && modifier ? Named(length, *key, *modifier) : Unnamed(length);
      }
      if (count != 1) {
        return Unnamed(length);
      }
      // rxvt: ^ Ctrl, @ Ctrl and Shift, $ Shift.
      return Named(length, *key, final == '$' ? KeyModifier::kShift : KeyModifier::kCtrl);
    }
    case 'Z': {
      const std::optional<KeyModifier> modifier = count >= 2 ? modifier_at(1) : KeyModifier::kShift;
      return count <= 2 && modifier ? Named(length, KeyName::kTab, *modifier) : Unnamed(length);
    }
    default:
      break;
  }
  if (const std::optional<KeyName> key = KeyOfLetter(final)) {
    // "ESC [ 1 ; 5 D": the first number is 1 when a modifier follows.
    const std::optional<KeyModifier> modifier = modifier_at(1);
    if (count <= 2 && (count == 0 || numbers[0] <= 1) && modifier) {
      return Named(length, *key, *modifier);
    }
    return Unnamed(length);
  }
  if (const std::optional<KeyName> key = CursorKeyOfLowerLetter(final); key && count == 0) {
    return Named(length, *key, KeyModifier::kShift);
  }
  return Unnamed(length);
}

// "ESC [ ...".
Sequence DecodeControlSequence(std::u32string_view text, bool more_may_follow) {
  constexpr std::size_t kStart = 2;
  const char32_t first = text.size() > kStart ? text[kStart] : 0;
  if (first == '[') {
    // The Linux console's F1-F5: "ESC [ [ A" to "ESC [ [ E".
    if (text.size() <= kStart + 1) {
      return more_may_follow ? Incomplete() : Unnamed(text.size());
    }
    const char32_t letter = text[kStart + 1];
    if (letter >= 'A' && letter <= 'E') {
      return Named(kStart + 2, FunctionKey(static_cast<int>(letter - 'A') + 1), KeyModifier::kNone);
    }
    return Unnamed(IsFinal(letter) ? kStart + 2 : kStart + 1);
  }
  if (first == 'M') {
    // An old-style mouse report: three characters follow.
    constexpr std::size_t kLength = kStart + 4;
    if (text.size() < kLength && more_may_follow) {
      return Incomplete();
    }
    return Report(std::min(text.size(), kLength));
  }
  // A private marker starts a report: the newer mouse reports and the
  // answers to queries.
  const bool report = first == '<' || first == '=' || first == '>' || first == '?';
  std::size_t intermediates_at = 0;
  for (std::size_t i = kStart; i < text.size(); ++i) {
    const char32_t c = text[i];
    if (i - kStart >= kLongestSequence || !IsPrintable(c)) {
      // Cut short: the character is input of its own.
      return report ? Report(i) : Unnamed(i);
    }
    // rxvt ends a Shift key with '$', which is otherwise an intermediate.
    if (IsFinal(c) || (c == '$' && !report)) {
      if (report) {
        return Report(i + 1);
      }
      const std::size_t parameters_end = intermediates_at != 0 ? intermediates_at : i;
      return KeyOfControlSequence(text.substr(kStart, parameters_end - kStart),
                                  intermediates_at != 0, c, i + 1);
    }
    if (c < 0x30 && intermediates_at == 0) {
      intermediates_at = i;
    } else if (c >= 0x30 && intermediates_at != 0) {
      // A parameter after an intermediate: no sequence of a key.
      return Unnamed(i + 1);
    }
  }
  if (more_may_follow) {
    return Incomplete();
  }
  return report ? Report(text.size()) : Unnamed(text.size());
}

// "ESC O x", with the old xterm's modifier digit before the letter.
Sequence DecodeSingleShift(std::u32string_view text, bool more_may_follow) {
  constexpr std::size_t kStart = 2;
  for (std::size_t i = kStart; i < text.size(); ++i) {
    const char32_t c = text[i];
    if ((c >= '0' && c <= '9') || c == ';') {
      if (i - kStart >= kLongestSequence) {
        return Unnamed(i);
      }
      continue;
    }
    if (!IsFinal(c)) {
      return Unnamed(i);
    }
    std::array<int, kParameterLimit> numbers{};
    std::size_t count = 0;
    if (!ReadParameters(text.substr(kStart, i - kStart), numbers, count) || count > 2) {
      return Unnamed(i + 1);
    }
    const std::optional<KeyModifier> modifier =
        count == 0 ? KeyModifier::kNone : ModifierOfParameter(numbers[count - 1]);
    if (!modifier) {
      return Unnamed(i + 1);
    }
    if (const std::optional<KeyName> key = KeyOfLetter(c)) {
      return Named(i + 1, *key, *modifier);
    }
    if (count != 0) {
      return Unnamed(i + 1);
    }
    if (const std::optional<KeyName> key = CursorKeyOfLowerLetter(c)) {
      return Named(i + 1, *key, KeyModifier::kCtrl);
    }
    if (c == 'M') {
      return Named(i + 1, KeyName::kKeypadEnter, KeyModifier::kNone);
    }
    PcKey key;
    if (const std::optional<char32_t> character = KeypadCharacter(c);
        character && MapTypedCharacter(*character, key)) {
      return Codes(i + 1, key);
    }
    return Unnamed(i + 1);
  }
  return more_may_follow ? Incomplete() : Unnamed(text.size());
}

// "ESC ] ...", "ESC P ..." and the other strings: up to BEL or "ESC \".
Sequence DecodeStringSequence(std::u32string_view text, bool more_may_follow) {
  constexpr std::size_t kStart = 2;
  for (std::size_t i = kStart; i < text.size(); ++i) {
    if (i - kStart >= kLongestStringSequence) {
      return Report(i);
    }
    if (text[i] == kBell) {
      return Report(i + 1);
    }
    if (text[i] == kEsc) {
      if (i + 1 == text.size()) {
        return more_may_follow ? Incomplete() : Report(i);
      }
      // The string terminator, or an Esc that starts input of its own.
      return Report(text[i + 1] == '\\' ? i + 2 : i);
    }
  }
  return more_may_follow ? Incomplete() : Report(text.size());
}

// Esc and one character that starts no sequence: the character with Alt.
Sequence AltCharacter(char32_t character) {
  constexpr std::size_t kLength = 2;
  if (character == kDelete || character == kBackspace) {
    return Named(kLength, KeyName::kBackspace, KeyModifier::kAlt);
  }
  if (character == kReturn) {
    return Named(kLength, KeyName::kKeypadEnter, KeyModifier::kAlt);
  }
  PcKey key;
  if (MapAltCharacter(character, key)) {
    return Codes(kLength, key);
  }
  return Unnamed(kLength);
}

bool StartsSequence(char32_t c) {
  return c == '[' || c == 'O' || c == ']' || c == 'P' || c == '_' || c == '^' || c == 'X';
}

Sequence Decode(std::u32string_view text, bool more_may_follow) {
  if (text.size() < 2) {
    return more_may_follow ? Incomplete() : Codes(1, kEscKey);
  }
  const char32_t second = text[1];
  if (second == kEsc) {
    // Esc before a key's sequence is that key with Alt; before anything else
    // it is a key of its own.
    const Sequence inner = Decode(text.substr(1), more_may_follow);
    if (inner.meaning == EscapeMeaning::kIncomplete) {
      return inner;
    }
    if (inner.meaning == EscapeMeaning::kReport || inner.length <= 2) {
      return Codes(1, kEscKey);
    }
    if (!inner.named) {
      return Unnamed(inner.length + 1);
    }
    Sequence outer = inner;
    outer.length = inner.length + 1;
    outer.modifier = KeyModifier::kAlt;
    return outer;
  }
  if (StartsSequence(second) && text.size() == 2) {
    return more_may_follow ? Incomplete() : AltCharacter(second);
  }
  switch (second) {
    case '[':
      return DecodeControlSequence(text, more_may_follow);
    case 'O':
      return DecodeSingleShift(text, more_may_follow);
    case ']':
    case 'P':
    case '_':
    case '^':
    case 'X':
      return DecodeStringSequence(text, more_may_follow);
    default:
      return AltCharacter(second);
  }
}

}  // namespace

EscapeDecoding DecodeEscapeSequence(std::u32string_view text, bool more_may_follow) {
  if (text.empty() || text[0] != kEsc) {
    return {.meaning = EscapeMeaning::kKey,
            .length = text.empty() ? std::size_t{0} : std::size_t{1},
            .key = kUnnamedKey};
  }
  const Sequence sequence = Decode(text, more_may_follow);
  EscapeDecoding decoding{.meaning = sequence.meaning, .length = sequence.length};
  if (sequence.meaning != EscapeMeaning::kKey) {
    return decoding;
  }
  decoding.key = sequence.key;
  if (sequence.named && !MapNamedKey(sequence.name, sequence.modifier, decoding.key)) {
    decoding.key = kUnnamedKey;
  }
  return decoding;
}
