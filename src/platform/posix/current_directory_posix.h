// The current directory of a drive as the program sees it, named from the
// host's tree.
#pragma once

#include <string>

#include "platform/platform.h"

/// The drive's current directory below its root, components joined by '\',
/// no leading or trailing '\', empty at the root: each component as its host
/// name in the code page (its shown name where the code page cannot hold it
/// or it holds a '\'), or with `short_form` each as its short name. Never
/// fails: a directory that cannot be listed names its component as if alone.
std::string ProgramCurrentDirectory(const Drive& drive, bool short_form);
