// The alias rules' parts that the aliases made at once and those made on
// demand share; for the names module's own files only.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/names/short_names.h"

/// The longest tail: '~' and 7 digits fill the base.
inline constexpr unsigned kLongestTailDigits = 7;

/// The start of an alias, upper-case: a base of 1 to 8 characters and an
/// extension of at most 3.
struct Basis {
  std::array<char, kShortBaseLength> base{};
  std::uint8_t base_length = 0;
  std::array<char, kShortExtensionLength> extension{};
  std::uint8_t extension_length = 0;
};

/// True when text holds no byte above 0x7F.
bool IsAscii(std::string_view text);

/// The alias basis of a host name (UTF-8, or any bytes; `ascii` as IsAscii
/// tells of it); `scratch` is working space. Spaces are dropped everywhere and
/// dots at the start; characters the code page lacks or short names forbid
/// become '_'. The base is made of the characters before the last dot that
/// comes after a kept character (other dots dropped), the extension of the
/// first 3 after it. A name with nothing left gives the base "_". Never fails.
Basis BasisOf(std::string_view host_name, bool ascii, std::string& scratch);

/// The number of decimal digits of a number (1 for 0).
unsigned DigitCount(unsigned number);

/// Up to 3 bytes of text as a number that orders as the text does.
std::uint32_t ExtensionWord(std::string_view extension);

/// The first `length` bytes of a number from BigEndianWord (the start of its
/// text), the rest zero.
std::uint64_t WordStart(std::uint64_t word, std::size_t length);

/// The order names take their tails in: by basis, extension first (so the
/// bases whose aliases share a start and an extension come one after another),
/// and within a basis by the start of their host names.
bool AliasNameBefore(const DirectoryNames::WaitingName& a, const DirectoryNames::WaitingName& b);
