// Turning a path typed in host form ('/usr/bin', 'src/', 'my file.txt') into
// the program's form ('C:\usr\bin\', 'src\', 'MYFILE~1.TXT') before the
// program sees its command line, checking one typed in the program's form,
// and refusing either when it names nothing.
#pragma once

#include <string>
#include <string_view>

#include "platform/platform.h"
#include "platform/posix/program_form_posix.h"

/// True for the program's own form with switches: a part holding '*', '?',
/// '\' or ':' and no '/', space or '+', then one or more '/' each followed by
/// letters or digits ('*.c/w', 'SUB\*.C/W').
bool IsSwitchForm(std::string_view typed);

/// Decides whether a typed argument (UTF-8) is a host path and, when it is,
/// checks it and writes its program form (UTF-8) into `program_form`.
///
/// It is a host path when it starts with '/', './', '../' or a drive letter,
/// ':' and '/'; when it is '.' or '..'; when it holds a '/' and is not in the
/// switch form; or when it is a bare name of an existing entry whose name is
/// not a valid short name (then it becomes that entry's alias and still names
/// the entry itself). A bare name that holds a '\' is the program's form,
/// never a host name.
///
/// In a host path '/' and '\' both separate components. Every component before
/// the last must exist as a directory and the last must exist, as lstat sees
/// it, unless it holds a wildcard or is empty (a trailing separator): else
/// kNoSuchEntry or kNotADirectory. Where the host cannot tell (no search
/// right, a link loop, a drive other than C:), the rest goes on as typed for
/// the program to judge, provided its scanner can read it. '/' becomes '\', an
/// absolute path gets 'C:' before it, each existing component becomes its
/// shown name, and a path that names a directory ends in '\'. Absolute paths
/// are resolved below `drive`'s host root, relative ones from its current
/// directory; drive C: is the only drive there is.
HostArgumentResult ToProgramArgument(const std::string& typed, const Drive& drive,
                                     std::string& program_form);

/// For an argument in the program's form (one that ToProgramArgument gives
/// back as typed), writes what the program is to read into `program_form`:
/// the leading spaces that the program skips are left out, and each part
/// between '\' that the program's scanner could not read whole (one that
/// holds a space, a '+' that starts no switch, a character the code page
/// lacks or bytes that are not UTF-8) becomes the shown name of the entry
/// whose host name it is, in the directory that the program's search path
/// for the parts before it names. The switches after the pattern ('/W',
/// '+W') stay as typed. kNoSuchEntry when such a part names no entry (or its
/// directory cannot be had); else kAsTyped. Needs the installed platform.
HostArgumentResult NameUnreadableParts(const std::string& typed, std::string& program_form);

/// True when an argument in the program's form names nothing: its last part
/// is not empty and holds no wildcard, and the program's own search for it
/// (the search path BuildSearchSpec makes of it, the attributes ReadDirectory
/// asks for) answers 18, no match. A search path that the program would cut,
/// a working directory that cannot be had, and every other answer of the
/// search (a missing directory, another drive, no access) give false: the
/// program says those itself. Needs the installed platform.
bool NamesNoEntry(const std::string& program_form);
