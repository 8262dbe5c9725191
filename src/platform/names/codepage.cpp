/*
 * Converts between the 8-bit code page and UTF-8, folds case, and escapes host text for messages.
 * Bytes below 0x80 stand for themselves; the upper half goes through one table, read by index
 * towards Unicode and searched the other way, so both directions agree. Case folding also passes
 * through that table. Utf8SequenceLength decides what counts as valid UTF-8 for both decoding and
 * escaping. The tables are constant and no state is kept between calls, so the functions can be
 * called in any order.
 */
#include "platform/names/codepage.h"

#include <array>

namespace {

// Indexed by byte minus 0x80: byte 0x81 is entry 1, U+00FC. The entries must stay distinct, since
// the reverse search stops at the first match and a repeated character would not come back as its
// own byte.
constexpr std::array<char16_t, 128> kUpperHalf = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF,
    0x00EE, 0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00F8, 0x00A3, 0x00D8, 0x00D7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA,
    0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x00AE, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x00C1, 0x00C2, 0x00C0, 0x00A9, 0x2563, 0x2551, 0x2557,
    0x255D, 0x00A2, 0x00A5, 0x2510, 0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x00E3, 0x00C3,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x00A4, 0x00F0, 0x00D0, 0x00CA, 0x00CB,
    0x00C8, 0x0131, 0x00CD, 0x00CE, 0x00CF, 0x2518, 0x250C, 0x2588, 0x2584, 0x00A6, 0x00CC, 0x2580,
    0x00D3, 0x00DF, 0x00D4, 0x00D2, 0x00F5, 0x00D5, 0x00B5, 0x00FE, 0x00DE, 0x00DA, 0x00DB, 0x00D9,
    0x00FD, 0x00DD, 0x00AF, 0x00B4, 0x00AD, 0x00B1, 0x2017, 0x00BE, 0x00B6, 0x00A7, 0x00F7, 0x00B8,
    0x00B0, 0x00A8, 0x00B7, 0x00B9, 0x00B3, 0x00B2, 0x25A0, 0x00A0,
};

// Indexed by the control byte itself. These pictures serve display and do not convert back: byte
// 0x14 shows U+00B6, which UnicodeToCodePage turns into 0xF4.
constexpr std::array<char16_t, 32> kControlPictures = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9,
    0x2642, 0x2640, 0x266A, 0x266B, 0x263C, 0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7,
    0x25AC, 0x21A8, 0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
};

constexpr char32_t kHouse = 0x2302;
constexpr char32_t kReplacement = 0xFFFD;

// Decodes one UTF-8 character at text[i], advancing i; kReplacement for a
// malformed, overlong or surrogate sequence (one byte is consumed then).
char32_t DecodeUtf8(std::string_view text, std::size_t& i) {
  const std::size_t length = Utf8SequenceLength(text.substr(i));
  if (length == 0) {
    // Decoding resumes at the very next byte, so a sequence cut short counts once per byte: E2 82
    // at the end of the text gives two replacements.
    ++i;
    return kReplacement;
  }
  // The payload bits of the lead byte, by sequence length. E2 82 AC starts as 0x2, becomes 0x82
  // and then 0x20AC.
  static constexpr unsigned char kLeadBits[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
  char32_t code_point = static_cast<unsigned char>(text[i]) & kLeadBits[length];
  for (std::size_t k = 1; k < length; ++k) {
    code_point = (code_point << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
  }
  i += length;
  return code_point;
}

}  // namespace

// The text must not be empty, as its first byte is read unchecked.
std::size_t Utf8SequenceLength(std::string_view text) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(0);
  std::size_t length = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (lead < 0x80) {
    // Leads 0xC0 and 0xC1 could only begin overlong forms of ASCII, so they fall through to 0.
    return 1;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    // The second byte's range is narrowed here: after E0 a lower one would be overlong, after ED a
    // higher one would be a surrogate.
    low = lead == 0xE0 ? 0xA0 : 0x80;
    high = lead == 0xED ? 0x9F : 0xBF;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    // After F0 a second byte below 0x90 would be overlong; after F4 one above 0x8F would pass
    // U+10FFFF.
    low = lead == 0xF0 ? 0x90 : 0x80;
    high = lead == 0xF4 ? 0x8F : 0xBF;
  } else {
    return 0;
  }
  // The size is tested first, so that no byte past the end is read.
  if (text.size() < length || byte(1) < low || byte(1) > high) {
    return 0;
  }
  for (std::size_t i = 2; i < length; ++i) {
    if (byte(i) < 0x80 || byte(i) > 0xBF) {
      return 0;
    }
  }
  return length;
}

char32_t CodePageToUnicode(BYTE byte) {
  return byte < 0x80 ? char32_t{byte} : char32_t{kUpperHalf[byte - 0x80]};
}

char32_t CodePageGlyph(BYTE byte) {
  if (byte < 0x20) {
    return kControlPictures[byte];
  }
  if (byte == 0x7F) {
    return kHouse;
  }
  return CodePageToUnicode(byte);
}

// On failure `byte` is left as it was.
bool UnicodeToCodePage(char32_t code_point, BYTE& byte) {
  if (code_point < 0x80) {
    byte = static_cast<BYTE>(code_point);
    return true;
  }
  for (std::size_t k = 0; k < kUpperHalf.size(); ++k) {
    if (kUpperHalf[k] == code_point) {
      byte = static_cast<BYTE>(0x80 + k);
      return true;
    }
  }
  return false;
}

BYTE CodePageUpper(BYTE byte) {
  if (byte >= 'a' && byte <= 'z') {
    return static_cast<BYTE>(byte - 0x20);
  }
  if (byte < 0x80) {
    return byte;
  }
  // Latin-1 lower-case letters sit 0x20 above their capitals.
  const char32_t code_point = kUpperHalf[byte - 0x80];
  // U+00F7 is the division sign and would turn into the multiplication sign U+00D7. U+00FF is left
  // out because 0x20 below it lies the sharp s. Byte 0x81 (U+00FC) gives U+00DC, byte 0x9A.
  if (code_point >= 0xE0 && code_point <= 0xFE && code_point != 0xF7) {
    BYTE upper = 0;
    if (UnicodeToCodePage(code_point - 0x20, upper)) {
      return upper;
    }
  }
  return byte;
}

void AppendUtf8(char32_t code_point, std::string& out) {
  if (code_point < 0x80) {
    out += static_cast<char>(code_point);
  } else if (code_point < 0x800) {
    out += static_cast<char>(0xC0 | (code_point >> 6));
    out += static_cast<char>(0x80 | (code_point & 0x3F));
  } else if (code_point < 0x10000) {
    out += static_cast<char>(0xE0 | (code_point >> 12));
    out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code_point & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code_point >> 18));
    out += static_cast<char>(0x80 | ((code_point >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code_point & 0x3F));
  }
}

std::string CodePageToUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    AppendUtf8(CodePageToUnicode(static_cast<BYTE>(c)), out);
  }
  return out;
}

bool Utf8ToCodePage(std::string_view utf8, std::string& out, char substitute) {
  // `utf8` must not view `out`, which is emptied before the text is read.
  out.clear();
  bool exact = true;
  for (std::size_t i = 0; i < utf8.size();) {
    BYTE byte = 0;
    const char32_t code_point = DecodeUtf8(utf8, i);
    if (code_point != kReplacement && UnicodeToCodePage(code_point, byte)) {
      out += static_cast<char>(byte);
    } else {
      // The substitute may also occur as a real character in the text, so the return value alone
      // tells the two apart.
      out += substitute;
      exact = false;
    }
  }
  return exact;
}

std::string CodePageUpperText(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) {
    c = static_cast<char>(CodePageUpper(static_cast<BYTE>(c)));
  }
  return upper;
}

bool EqualIgnoringCase(std::string_view left, std::string_view right) {
  // A character is one byte and keeps that length in either case, so texts of different sizes
  // cannot be equal.
  if (left.size() != right.size()) {
    return false;
  }
  for (std::size_t i = 0; i < left.size(); ++i) {
    if (CodePageUpper(static_cast<BYTE>(left[i])) != CodePageUpper(static_cast<BYTE>(right[i]))) {
      return false;
    }
  }
  return true;
}

namespace {

void AppendByteEscape(unsigned char byte, std::string& out) {
  constexpr char kHexDigits[] = "0123456789abcdef";
  out += "\\x";
  out += kHexDigits[byte >> 4];
  out += kHexDigits[byte & 0x0F];
}

}  // namespace

std::string EscapedForMessage(std::string_view text) {
  std::string out;
  while (!text.empty()) {
    const auto lead = static_cast<unsigned char>(text.front());
    const std::size_t length = Utf8SequenceLength(text);
    if (length == 0) {
      AppendByteEscape(lead, out);
      // Only the bad byte is dropped; what follows is judged anew, so a valid character after it
      // still appears as itself.
      text.remove_prefix(1);
      continue;
    }
    if (length == 1 && (lead < 0x20 || lead == 0x7F)) {
      if (lead >= '\a' && lead <= '\r') {
        out += '\\';
        // The codes 7 to 13 are consecutive and the letters stand in their order: a line feed, 10,
        // picks index 3, 'n'.
        out += "abtnvfr"[lead - '\a'];
      } else if (lead == 0x1B) {
        out += "\\e";
      } else {
        AppendByteEscape(lead, out);
      }
    } else if (length == 2 && lead == 0xC2 && static_cast<unsigned char>(text[1]) < 0xA0) {
      // U+0080 to U+009F: controls that some terminals obey.
      AppendByteEscape(lead, out);
      // Both bytes are written out, so U+009B appears as \xc2\x9b.
      AppendByteEscape(static_cast<unsigned char>(text[1]), out);
    } else {
      out.append(text.substr(0, length));
    }
    text.remove_prefix(length);
  }
  return out;
}

std::string QuotedForMessage(std::string_view text) {
  return "'" + EscapedForMessage(text) + "'";
}
