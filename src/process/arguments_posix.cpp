#include "process/arguments_posix.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <string_view>
#include <vector>

#include "platform/names/codepage.h"
#include "platform/names/short_names.h"
#include "platform/posix/paths_posix.h"

namespace {

constexpr char kOnlyDrive = 'C';
constexpr char kSubstitute = '_';

// Where a walk along a host path stands.
enum class Footing {
  // In an open directory of the host: the next component can be checked.
  kDirectory,
  // Below a directory that does not exist: nothing further exists.
  kMissing,
  // Where the host cannot tell (no search right, a link loop, another
  // drive): the rest is the program's to judge.
  kUnknown,
};

bool SameDirectory(const HostDirectory& a, const HostDirectory& b) {
  struct stat status_a {};
  struct stat status_b {};
  return a.is_open() && b.is_open() && ::fstat(a.fd(), &status_a) == 0 &&
         ::fstat(b.fd(), &status_b) == 0 && status_a.st_dev == status_b.st_dev &&
         status_a.st_ino == status_b.st_ino;
}

Footing FootingAt(const HostDirectory& directory) {
  return directory.is_open() ? Footing::kDirectory : Footing::kUnknown;
}

bool EntryExists(const HostDirectory& parent, const std::string& host_name) {
  struct stat status {};
  return parent.is_open() &&
         ::fstatat(parent.fd(), host_name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0;
}

// True for an entry that is a directory or a link to one.
bool EntryIsDirectory(const HostDirectory& parent, const std::string& host_name) {
  struct stat status {};
  return ::fstatat(parent.fd(), host_name.c_str(), &status, 0) == 0 && S_ISDIR(status.st_mode);
}

bool HasWildcards(std::string_view component) {
  return component.find_first_of("*?") != std::string_view::npos;
}

bool IsSeparator(char c) {
  return c == '/' || c == '\\';
}

bool IsLetterOrDigit(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

bool IsDriveLetter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// True when the program's scanner takes the component whole: it is code-page
// text without a space, a '+' or a zero byte.
bool PassesScanner(std::string_view component) {
  std::string code_page;
  return Utf8ToCodePage(component, code_page, kSubstitute) &&
         code_page.find_first_of(std::string_view(" +\0", 3)) == std::string::npos;
}

// The name the program sees for an existing entry, in UTF-8 like the rest of
// the program form.
std::string ShownName(const HostDirectory& parent, const std::string& host_name) {
  return CodePageToUtf8(ShownNameOf(parent, host_name));
}

// Appends the program form of a host path, walked from `start`, to `out`. An
// absolute path puts a '\' before its first component.
HostArgumentResult AppendProgramPath(std::string_view path, HostDirectory start, Footing footing,
                                     const HostDirectory& root, bool absolute, std::string& out) {
  const std::vector<std::string> components = SplitHostPath(path, "/\\");
  const bool trailing_separator = path.empty() || IsSeparator(path.back());
  HostDirectory current = std::move(start);
  // Whether what the path names so far is a directory.
  bool directory = true;
  for (std::size_t i = 0; i < components.size(); ++i) {
    const std::string& name = components[i];
    const bool last = i + 1 == components.size() && !trailing_separator;
    if (absolute || i > 0) {
      out += '\\';
    }
    if (name == "." || name == "..") {
      if (footing == Footing::kDirectory && name == ".." && !SameDirectory(current, root)) {
        current = OpenHostSubdirectory(current, name.c_str());
        footing = FootingAt(current);
      }
      out += name;
      directory = true;
      continue;
    }
    if (footing == Footing::kMissing) {
      return HostArgumentResult::kNoSuchEntry;
    }
    const bool pattern = last && HasWildcards(name) && PassesScanner(name);
    if (footing == Footing::kDirectory && !pattern) {
      struct stat status {};
      if (::fstatat(current.fd(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0) {
        out += ShownName(current, name);
        if (last) {
          directory = EntryIsDirectory(current, name);
          continue;
        }
        HostDirectory child = OpenHostSubdirectory(current, name.c_str());
        if (child.is_open()) {
          current = std::move(child);
          directory = true;
          continue;
        }
        if (errno == ENOTDIR) {
          return HostArgumentResult::kNotADirectory;
        }
        if (errno == ENOENT) {
          return HostArgumentResult::kNoSuchEntry;  // a dangling link
        }
        footing = Footing::kUnknown;
        directory = false;
        continue;
      }
      if (errno == ENOENT) {
        return HostArgumentResult::kNoSuchEntry;
      }
      if (errno == ENOTDIR) {
        return HostArgumentResult::kNotADirectory;
      }
      footing = Footing::kUnknown;
    }
    // A pattern, or a component the host cannot judge: the program gets it as
    // typed, so it must read it as typed.
    if (!PassesScanner(name)) {
      return HostArgumentResult::kNoSuchEntry;
    }
    out += name;
    directory = false;
  }
  if ((directory || trailing_separator) && (out.empty() || out.back() != '\\')) {
    out += '\\';
  }
  return HostArgumentResult::kTranslated;
}

}  // namespace

bool IsSwitchForm(std::string_view typed) {
  const std::size_t slash = typed.find('/');
  if (slash == std::string_view::npos) {
    return false;
  }
  const std::string_view part = typed.substr(0, slash);
  if (part.find_first_of("*?\\:") == std::string_view::npos ||
      part.find_first_of(" +") != std::string_view::npos) {
    return false;
  }
  std::string_view switches = typed.substr(slash);
  while (!switches.empty()) {
    if (switches.front() != '/') {
      return false;
    }
    switches.remove_prefix(1);
    std::size_t letters = 0;
    while (letters < switches.size() && IsLetterOrDigit(switches[letters])) {
      ++letters;
    }
    if (letters == 0) {
      return false;
    }
    switches.remove_prefix(letters);
  }
  return true;
}

HostArgumentResult ToProgramArgument(const std::string& typed, const Drive& drive,
                                     std::string& program_form) {
  program_form.clear();
  if (typed.empty()) {
    return HostArgumentResult::kAsTyped;
  }
  const HostDirectory root = OpenHostDirectory(drive.host_root);
  if (typed.front() == '/') {
    program_form = std::string(1, kOnlyDrive) + ':';
    HostDirectory start = OpenHostDirectory(drive.host_root);
    const Footing footing = FootingAt(start);
    return AppendProgramPath(typed, std::move(start), footing, root, true, program_form);
  }
  if (typed.size() >= 3 && IsDriveLetter(typed[0]) && typed[1] == ':' && typed[2] == '/') {
    const char upper = typed[0] >= 'a' ? static_cast<char>(typed[0] - 'a' + 'A') : typed[0];
    program_form = std::string(1, upper) + ':';
    HostDirectory start =
        upper == kOnlyDrive ? OpenHostDirectory(drive.host_root) : HostDirectory();
    const Footing footing = FootingAt(start);
    return AppendProgramPath(std::string_view(typed).substr(3), std::move(start), footing, root,
                             true, program_form);
  }

  HostDirectory working;
  Footing footing = Footing::kMissing;
  if (!drive.current_directory_missing) {
    working = OpenHostDirectory(JoinHostPath(drive.host_root, drive.current_directory));
    footing = FootingAt(working);
  }
  const bool has_slash = typed.find('/') != std::string::npos;
  if (typed == "." || typed == ".." || typed.starts_with("./") || typed.starts_with("../") ||
      (has_slash && !IsSwitchForm(typed))) {
    return AppendProgramPath(typed, std::move(working), footing, root, false, program_form);
  }
  // A bare name: only one that needs an alias is the host's; it names the
  // entry itself, a directory's included.
  if (!has_slash && EntryExists(working, typed)) {
    const std::string shown = ShownName(working, typed);
    if (shown != typed) {
      program_form = shown;
      return HostArgumentResult::kTranslated;
    }
  }
  return HostArgumentResult::kAsTyped;
}
