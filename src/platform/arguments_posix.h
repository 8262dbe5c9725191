// Turning a path typed in host form ('/usr/bin', 'src/', 'my file.txt') into
// the program's form ('C:\usr\bin\', 'src\', 'MYFILE~1.TXT') before the
// program sees its command line.
#pragma once

#include <string>

#include "platform/platform.h"

/// What became of a typed argument.
enum class HostArgumentResult {
  /// Not a host path: it goes to the program as typed.
  kAsTyped,
  /// A host path, now in the program's form.
  kTranslated,
  /// A host path that the program could not even read: a component that does
  /// not exist holds a space, a '+' or a character outside the code page.
  kRefused,
};

/// Decides whether a typed argument (UTF-8) is a host path and, when it is,
/// writes its program form (UTF-8) into `program_form`. It is a host path when
/// it starts with '/', or with a drive letter, ':' and '/'; when it is '.' or
/// '..'; when it holds a '/' and what stands before its last '/' is an
/// existing directory; or when it names an existing entry whose name is not a
/// valid short name. '/' becomes '\', an absolute path gets 'C:' before it,
/// each existing component that needs an alias becomes its alias, a path that
/// names an existing directory (or was typed with a trailing '/') ends in '\',
/// and wildcards in the last component are kept. A bare name without '/' is
/// only aliased: it still names the entry itself. Absolute paths are resolved
/// below `drive`'s host root, relative ones from its current directory; drive
/// C: is the only drive there is.
HostArgumentResult ToProgramArgument(const std::string& typed, const Drive& drive,
                                     std::string& program_form);
