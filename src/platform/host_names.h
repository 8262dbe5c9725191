// How host names appear to the program: names that are valid short names as
// they are, every other one as an upper-case alias with a numeric tail that is
// unique in its directory.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/os2types.h"

/// The longest short name: 8 characters, a dot and 3 characters.
inline constexpr std::size_t kShortNameLength = 12;
inline constexpr std::size_t kShortBaseLength = 8;
inline constexpr std::size_t kShortExtensionLength = 3;

/// True when a code-page byte may stand in a short name: not a control
/// character, space, dot or one of " * + , / : ; < = > ? [ \ ] |.
bool IsShortNameCharacter(BYTE byte);

/// True when code-page text is a valid short name: 1 to 8 short-name
/// characters, optionally a dot and 1 to 3 more.
bool IsValidShortName(std::string_view name);

/// Code-page text in upper case.
std::string CodePageUpperText(std::string_view text);

/// True when two code-page texts are equal ignoring case.
bool EqualIgnoringCase(std::string_view left, std::string_view right);

/// The start of an alias: an upper-case base of 1 to 8 characters and an
/// extension of at most 3.
struct AliasBasis {
  std::string base;
  std::string extension;
};

/// The alias basis of a host name (UTF-8, or any bytes): spaces and leading
/// dots dropped, characters the code page lacks or short names forbid as '_',
/// the base from the characters before the last dot (other dots dropped), the
/// extension from the first 3 after it. A name with nothing left gives "_".
AliasBasis MakeAliasBasis(std::string_view host_name);

/// One entry name of a directory, as the host has it and as the program sees it.
struct DirectoryName {
  /// The host name, as read from the directory.
  std::string host;
  /// The host name in the code page; empty when it does not convert exactly.
  std::string code_page;
  /// The name shown to the program: code_page when that is a valid short name,
  /// otherwise the alias; empty when no unique alias could be made.
  std::string shown;
  /// True when shown is an alias rather than the host name itself.
  bool aliased = false;
};

/// Names every entry of one directory, in the order given ('.' and '..' are
/// not expected). Aliases get the lowest tail '~1', '~2', ... not taken,
/// ignoring case, by any shown name, assigned in byte order of the host names,
/// so that the same names always give the same aliases.
std::vector<DirectoryName> NameDirectory(std::vector<std::string> host_names);
