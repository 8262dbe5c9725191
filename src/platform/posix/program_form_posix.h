// Host paths and the program's form, both ways: a host path typed as the
// argument ('src/', 'my file.txt') walked into the program's form ('SRC\',
// 'MYFILE~1.TXT'), the program's paths ('C:\DIR\...\PATTERN') resolved onto
// host directories, and the working directory named as the program sees it.
// The names of the directories read on the way are kept from the argument's
// checks until the next search has resolved its path, so that the alias the
// host computed is the one the program resolves, and a directory is not read
// once for the check and again for the search.
#pragma once

#include <sys/stat.h>

#include <string>
#include <string_view>
#include <vector>

#include "platform/names/short_names.h"
#include "platform/os2types.h"
#include "platform/platform.h"
#include "platform/posix/paths_posix.h"

/// True when a name or pattern holds a wildcard ('*' or '?').
bool HasWildcards(std::string_view text);

/// True for '/' and '\', which both separate the components of a path.
bool IsPathSeparator(char c);

/// A drive letter in upper case; any other byte as it is.
char UpperDriveLetter(char c);

/// True when two statuses are of one file (device and inode).
bool SameHostFile(const struct stat& a, const struct stat& b);

/// True when two open directories are one; false when either is not open or
/// cannot be examined.
bool SameHostDirectory(const HostDirectory& a, const HostDirectory& b);

/// The name the program sees for the entry `host_name` of an open directory,
/// in the code page: its alias when the directory's names give it one, else
/// the host name itself. Where the directory cannot be listed, or the entry is
/// not in it or could get no alias there, the name as it would be shown alone.
/// The directory's names are read once and kept (see ReadSearchNames).
std::string ShownNameOf(const HostDirectory& parent, const std::string& host_name);

/// What became of a typed argument.
enum class HostArgumentResult {
  /// Not a host path: it goes to the program as typed.
  kAsTyped,
  /// A host path, now in the program's form.
  kTranslated,
  /// A host path through a component that does not exist, or one that the
  /// program's scanner could not read (a space, a '+', a character outside
  /// the code page) and that does not exist to have an alias.
  kNoSuchEntry,
  /// A host path that goes through a file as if it were a directory.
  kNotADirectory,
};

/// The shown name of ShownNameOf in UTF-8, as the program's form of an
/// argument holds it.
std::string ShownNameInUtf8(const HostDirectory& parent, const std::string& host_name);

/// Appends the program form of the host path `path` (UTF-8, '/' and '\' both
/// separating), walked from `start` (a directory not open: the host cannot
/// tell what is there; with `start_missing`, one that does not exist), to
/// `out`: each existing component as its shown name
/// (UTF-8), '\' between them and after a directory, a '\' first when
/// `absolute`. '..' never climbs above `root`. Every component before the
/// last must exist as a directory and the last must exist, as lstat sees it,
/// unless it holds a wildcard or is empty: else kNoSuchEntry or
/// kNotADirectory; where the host cannot tell (no search right, a link loop),
/// the rest goes on as typed if the program's scanner can read it, else
/// kNoSuchEntry. kTranslated otherwise.
HostArgumentResult AppendProgramPath(std::string_view path, HostDirectory start, bool start_missing,
                                     const HostDirectory& root, bool absolute, std::string& out);

/// True when the program's scanner takes a part (UTF-8) whole as the name it
/// is: it is code-page text without a space, a '+' or a zero byte.
bool PassesScanner(std::string_view part);

/// The drive's current directory below its root, components joined by '\',
/// no leading or trailing '\', empty at the root: each component as its host
/// name in the code page (its shown name where the code page cannot hold it
/// or it holds a '\'), or with `short_form` each as its short name. Never
/// fails: a directory that cannot be listed names its component as if alone.
std::string ProgramCurrentDirectory(const Drive& drive, bool short_form);

/// A search path split into its drive letter (upper case), its directory
/// components and its last part, the pattern.
struct SearchPath {
  char drive = 0;
  std::vector<std::string> directories;
  std::string pattern;
};

/// Splits 'X:\DIR\...\PATTERN' (either slash separates; empty components are
/// skipped). False when the text does not start with a drive letter, a colon
/// and a separator.
bool ParseSearchPath(std::string_view text, SearchPath& path);

/// Resolves code-page directory components below a drive's host root: each
/// names one entry, as DirectoryNames::Resolve finds it (its exact host form
/// first), which must be a directory; '.' and '..' as the host resolves them,
/// but never above the root. Opens the directory reached in *directory and tells
/// whether it is the root. Returns 0, ERROR_ACCESS_DENIED when the host
/// refuses to search a directory on the way, ERROR_TOO_MANY_OPEN_FILES or
/// ERROR_NOT_ENOUGH_MEMORY when it has no descriptor or memory left to open
/// one, or ERROR_PATH_NOT_FOUND when a component is missing, is not a
/// directory or is a link loop. A directory whose names a lookup reads is
/// kept (see ReadSearchNames).
USHORT ResolveHostDirectory(const std::string& host_root,
                            const std::vector<std::string>& components, HostDirectory& directory,
                            bool& at_root);

/// The names of the directory a search has just resolved, for the search:
/// the names kept for it when the argument's checks or the path's lookups
/// read it (they have all their aliases), else read now with `aliases`.
/// Afterwards every kept name is forgotten, so that each later search reads
/// afresh; while an ArgumentCheck is under way, the names are kept instead
/// (those read now only when they have all their aliases). Returns 0 or the
/// reader's open_result(); throws std::bad_alloc when the names cannot be
/// held. Without an installed platform nothing is kept.
USHORT ReadSearchNames(const HostDirectory& directory, DirectoryNames& names,
                       HostNameAliases aliases);

/// While one lives, the searches made to check the argument keep the names
/// they read for the program's first search (see ReadSearchNames). Needs the
/// installed platform.
class ArgumentCheck {
 public:
  ArgumentCheck();
  ~ArgumentCheck();
  ArgumentCheck(const ArgumentCheck&) = delete;
  ArgumentCheck& operator=(const ArgumentCheck&) = delete;
};
