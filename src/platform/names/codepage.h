// Code page 850, the program's 8-bit character set, and its conversions to
// and from the host's UTF-8.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/os2types.h"

/// The Unicode character of a code-page byte as text: bytes below 0x80 are
/// themselves (control characters included).
char32_t CodePageToUnicode(BYTE byte);

/// The glyph a screen cell shows for a code-page byte: as CodePageToUnicode,
/// but the control bytes 0x01-0x1F and 0x7F as their pictures (0x10 is U+25BA)
/// and 0x00 as a space.
char32_t CodePageGlyph(BYTE byte);

/// The code-page byte of a Unicode character; false when the code page lacks it.
bool UnicodeToCodePage(char32_t code_point, BYTE& byte);

/// Upper case of a code-page byte: ASCII letters and the accented letters that
/// have an upper-case form in the code page; every other byte is itself.
BYTE CodePageUpper(BYTE byte);

/// Appends the UTF-8 form of a code point to out.
void AppendUtf8(char32_t code_point, std::string& out);

/// Code-page text as UTF-8.
std::string CodePageToUtf8(std::string_view text);

/// What host text converted to the code page has for a character the code
/// page lacks or a byte that is not UTF-8, wherever the platform or the host
/// process converts it: '_', which short names allow.
inline constexpr char kCodePageSubstitute = '_';

/// UTF-8 text in the code page. A byte sequence that is not UTF-8, or a
/// character the code page lacks, becomes `substitute`. Returns true when every
/// character converted exactly.
bool Utf8ToCodePage(std::string_view utf8, std::string& out, char substitute);

/// The length of the UTF-8 sequence at the start of `text`, or 0 when it is
/// not one (a stray byte, an overlong form, a surrogate, past U+10FFFF, cut).
std::size_t Utf8SequenceLength(std::string_view text);

/// Code-page text in upper case.
std::string CodePageUpperText(std::string_view text);

/// True when two code-page texts are equal ignoring case.
bool EqualIgnoringCase(std::string_view left, std::string_view right);

/// Host text as a message may show it, so that no byte of it can act on the
/// terminal: control characters as \a \b \t \n \v \f \r \e or \xNN, and each
/// byte of a C1 control or of a sequence that is not UTF-8 as \xNN;
/// everything else as it is.
std::string EscapedForMessage(std::string_view text);

/// EscapedForMessage between single quotes: how every message quotes an
/// argument or a host path.
std::string QuotedForMessage(std::string_view text);
