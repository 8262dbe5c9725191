#include "platform/arguments_posix.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <string_view>
#include <vector>

#include "platform/codepage.h"
#include "platform/short_names.h"
#include "platform/paths_posix.h"

namespace {

constexpr int kDirectoryFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;
constexpr char kOnlyDrive = 'C';
constexpr char kSubstitute = '_';

bool SameDirectory(const HostDirectory& a, const HostDirectory& b) {
  struct stat status_a {};
  struct stat status_b {};
  return a.is_open() && b.is_open() && ::fstat(a.fd(), &status_a) == 0 &&
         ::fstat(b.fd(), &status_b) == 0 && status_a.st_dev == status_b.st_dev &&
         status_a.st_ino == status_b.st_ino;
}

HostDirectory OpenChild(const HostDirectory& parent, const std::string& host_name) {
  return HostDirectory(::openat(parent.fd(), host_name.c_str(), kDirectoryFlags));
}

bool EntryExists(const HostDirectory& parent, const std::string& host_name) {
  struct stat status {};
  return parent.is_open() &&
         ::fstatat(parent.fd(), host_name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0;
}

bool HasWildcards(std::string_view component) {
  return component.find_first_of("*?") != std::string_view::npos;
}

// True when the program's scanner takes the component whole: it is code-page
// text without a space, a '+' or a zero byte.
bool PassesScanner(std::string_view component) {
  std::string code_page;
  return Utf8ToCodePage(component, code_page, kSubstitute) &&
         code_page.find_first_of(std::string_view(" +\0", 3)) == std::string::npos;
}

// The name the program sees for an existing entry: its alias when it needs
// one, else the host name itself.
std::string ShownName(const HostDirectory& parent, const std::string& host_name) {
  DirectoryNames names;
  if (ReadHostNames(parent, names) == NO_ERROR) {
    const std::size_t i = names.Find(host_name);
    if (i < names.size() && names.aliased(i) && !names.shown(i).empty()) {
      return std::string(names.shown(i));
    }
  }
  return host_name;
}

std::vector<std::string> SplitComponents(std::string_view path) {
  std::vector<std::string> components;
  while (!path.empty()) {
    const std::size_t slash = path.find('/');
    const std::string_view component = path.substr(0, slash);
    if (!component.empty()) {
      components.emplace_back(component);
    }
    path.remove_prefix(slash == std::string_view::npos ? path.size() : slash + 1);
  }
  return components;
}

// Appends the program form of a '/'-separated host path, walked from `start`
// (not open when the path's start does not exist), to `out`. An absolute path
// puts a '\' before its first component.
HostArgumentResult AppendProgramPath(std::string_view path, HostDirectory start,
                                     const HostDirectory& root, bool absolute, std::string& out) {
  const std::vector<std::string> components = SplitComponents(path);
  HostDirectory current = std::move(start);
  // Whether the walk still stands in an existing directory, and whether what
  // the path names so far is a directory.
  bool reachable = current.is_open();
  bool directory = reachable;
  for (std::size_t i = 0; i < components.size(); ++i) {
    const std::string& name = components[i];
    const bool last = i + 1 == components.size();
    if (absolute || i > 0) {
      out += '\\';
    }
    if (name == "." || name == "..") {
      if (reachable && name == ".." && !SameDirectory(current, root)) {
        current = OpenChild(current, name);
        reachable = current.is_open();
      }
      out += name;
      directory = true;
      continue;
    }
    if (!(last && HasWildcards(name)) && reachable && EntryExists(current, name)) {
      out += ShownName(current, name);
      current = OpenChild(current, name);
      reachable = current.is_open();
      directory = reachable;
      continue;
    }
    // A pattern, or a component that does not exist: the program gets it as
    // typed, so it must read it as typed.
    if (!PassesScanner(name)) {
      return HostArgumentResult::kRefused;
    }
    out += name;
    reachable = false;
    directory = false;
  }
  const bool trailing_slash = path.empty() || path.back() == '/';
  if ((directory || trailing_slash) && (out.empty() || out.back() != '\\')) {
    out += '\\';
  }
  return HostArgumentResult::kTranslated;
}

std::string JoinHostPath(const std::string& root, const std::string& below) {
  if (below.empty()) {
    return root;
  }
  return root.ends_with('/') ? root + below : root + '/' + below;
}

}  // namespace

HostArgumentResult ToProgramArgument(const std::string& typed, const Drive& drive,
                                     std::string& program_form) {
  program_form.clear();
  if (typed.empty()) {
    return HostArgumentResult::kAsTyped;
  }
  const HostDirectory root = OpenHostDirectory(drive.host_root);
  if (typed.front() == '/') {
    program_form = std::string(1, kOnlyDrive) + ':';
    return AppendProgramPath(typed, OpenHostDirectory(drive.host_root), root, true, program_form);
  }
  const char letter = typed.front();
  if (typed.size() >= 3 && typed[1] == ':' && typed[2] == '/' &&
      ((letter >= 'a' && letter <= 'z') || (letter >= 'A' && letter <= 'Z'))) {
    const char upper = letter >= 'a' ? static_cast<char>(letter - 'a' + 'A') : letter;
    program_form = std::string(1, upper) + ':';
    HostDirectory start =
        upper == kOnlyDrive ? OpenHostDirectory(drive.host_root) : HostDirectory();
    return AppendProgramPath(std::string_view(typed).substr(3), std::move(start), root, true,
                             program_form);
  }

  HostDirectory working = OpenHostDirectory(JoinHostPath(drive.host_root, drive.current_directory));
  const std::size_t last_slash = typed.rfind('/');
  const bool relative_path = typed == "." || typed == ".." ||
                             (last_slash != std::string::npos &&
                              OpenChild(working, typed.substr(0, last_slash)).is_open());
  if (relative_path) {
    return AppendProgramPath(typed, std::move(working), root, false, program_form);
  }
  // A bare name: only one that needs an alias is the host's; it names the
  // entry itself, a directory's included.
  if (last_slash == std::string::npos && EntryExists(working, typed)) {
    const std::string shown = ShownName(working, typed);
    if (shown != typed) {
      program_form = shown;
      return HostArgumentResult::kTranslated;
    }
  }
  return HostArgumentResult::kAsTyped;
}
