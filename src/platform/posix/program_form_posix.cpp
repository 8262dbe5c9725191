#include "platform/posix/program_form_posix.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <map>
#include <memory>
#include <utility>

#include "platform/names/codepage.h"

/// The names of directories read by the argument's checks and by path
/// lookups, by device and inode, each with all its aliases.
struct KeptHostNames {
  std::map<std::pair<dev_t, ino_t>, DirectoryNames> directories;
  /// Set while the argument is checked: searches keep what they read.
  bool checking = false;
};

namespace {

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

Footing FootingAt(const HostDirectory& directory) {
  return directory.is_open() ? Footing::kDirectory : Footing::kUnknown;
}

// True for an entry that is a directory or a link to one.
bool EntryIsDirectory(const HostDirectory& parent, const std::string& host_name) {
  struct stat status {};
  return ::fstatat(parent.fd(), host_name.c_str(), &status, 0) == 0 && S_ISDIR(status.st_mode);
}

// The same names given the same aliases again (they hold their text alone):
// a search's names are its own.
void CopyNames(const DirectoryNames& from, DirectoryNames& to) {
  to = DirectoryNames();
  to.Reserve(from.size());
  for (std::size_t i = 0; i < from.size(); ++i) {
    to.Add(from.host(i), from.kind(i));
  }
  to.AssignAliases();
}

// The kept names of the installed platform; null without one.
KeptHostNames* Kept() {
  Platform* platform = InstalledPlatform();
  if (platform == nullptr) {
    return nullptr;
  }
  if (!platform->kept_host_names) {
    platform->kept_host_names = std::make_shared<KeptHostNames>();
  }
  return platform->kept_host_names.get();
}

// Forgets every kept name, unless the argument is being checked.
void ForgetUnlessChecking() {
  if (KeptHostNames* kept = Kept(); kept != nullptr && !kept->checking) {
    kept->directories.clear();
  }
}

bool DirectoryKey(const HostDirectory& directory, std::pair<dev_t, ino_t>& key) {
  struct stat status {};
  if (!directory.is_open() || ::fstat(directory.fd(), &status) != 0) {
    return false;
  }
  key = {status.st_dev, status.st_ino};
  return true;
}

// The names of an open directory with all their aliases: the kept ones, or
// read now and kept. Null when the directory cannot be read, `result` then
// saying why.
const DirectoryNames* KeptNamesOf(const HostDirectory& directory, DirectoryNames& unkept,
                                  USHORT& result) {
  KeptHostNames* kept = Kept();
  std::pair<dev_t, ino_t> key;
  if (kept == nullptr || !DirectoryKey(directory, key)) {
    result = ReadHostNames(directory, unkept);
    return result == NO_ERROR ? &unkept : nullptr;
  }
  const auto found = kept->directories.find(key);
  if (found != kept->directories.end()) {
    result = NO_ERROR;
    return &found->second;
  }
  DirectoryNames names;
  result = ReadHostNames(directory, names);
  if (result != NO_ERROR) {
    return nullptr;
  }
  return &kept->directories.insert_or_assign(key, std::move(names)).first->second;
}

// Opens the entry of `parent` that a code-page component names when its exact
// host form does not exist, as DirectoryNames::Resolve finds it; not open
// when there is none, or it is no directory, or the parent cannot be listed,
// `result` then saying which.
HostDirectory LookUpComponent(const HostDirectory& parent, const std::string& component,
                              USHORT& result) {
  DirectoryNames unkept;
  const DirectoryNames* names = KeptNamesOf(parent, unkept, result);
  if (names == nullptr) {
    return {};
  }
  const std::size_t found = names->Resolve(component);
  if (found >= names->size()) {
    result = ERROR_PATH_NOT_FOUND;
    return {};
  }
  HostDirectory child = OpenHostSubdirectory(parent, names->host_c_str(found));
  if (!child.is_open()) {
    result = HostPathErrorCode(errno);
  }
  return child;
}

}  // namespace

bool HasWildcards(std::string_view text) {
  return text.find_first_of("*?") != std::string_view::npos;
}

bool IsPathSeparator(char c) {
  return c == '/' || c == '\\';
}

char UpperDriveLetter(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

bool SameHostFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool SameHostDirectory(const HostDirectory& a, const HostDirectory& b) {
  std::pair<dev_t, ino_t> key_a;
  std::pair<dev_t, ino_t> key_b;
  return DirectoryKey(a, key_a) && DirectoryKey(b, key_b) && key_a == key_b;
}

std::string ShownNameOf(const HostDirectory& parent, const std::string& host_name) {
  DirectoryNames unkept;
  USHORT read = NO_ERROR;
  if (const DirectoryNames* names = KeptNamesOf(parent, unkept, read); names != nullptr) {
    const std::size_t i = names->Find(host_name);
    if (i < names->size() && !names->shown(i).empty()) {
      return std::string(names->shown(i));
    }
  }
  DirectoryNames alone;
  alone.Add(host_name);
  alone.AssignAliases();
  return std::string(alone.shown(0));
}

std::string ShownNameInUtf8(const HostDirectory& parent, const std::string& host_name) {
  return CodePageToUtf8(ShownNameOf(parent, host_name));
}

bool PassesScanner(std::string_view part) {
  std::string code_page;
  return Utf8ToCodePage(part, code_page, kCodePageSubstitute) &&
         code_page.find_first_of(std::string_view(" +\0", 3)) == std::string::npos;
}

HostArgumentResult AppendProgramPath(std::string_view path, HostDirectory start, bool start_missing,
                                     const HostDirectory& root, bool absolute, std::string& out) {
  const std::vector<std::string> components = SplitHostPath(path, "/\\");
  const bool trailing_separator = path.empty() || IsPathSeparator(path.back());
  HostDirectory current = std::move(start);
  Footing footing = start_missing ? Footing::kMissing : FootingAt(current);
  // Whether what the path names so far is a directory.
  bool directory = true;
  for (std::size_t i = 0; i < components.size(); ++i) {
    const std::string& name = components[i];
    const bool last = i + 1 == components.size() && !trailing_separator;
    if (absolute || i > 0) {
      out += '\\';
    }
    if (name == "." || name == "..") {
      if (footing == Footing::kDirectory && name == ".." && !SameHostDirectory(current, root)) {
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
        out += ShownNameInUtf8(current, name);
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
    if (!pattern && !PassesScanner(name)) {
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

std::string ProgramCurrentDirectory(const Drive& drive, bool short_form) {
  std::string text;
  std::string parent = drive.host_root;
  for (const std::string& host_name : SplitHostPath(drive.current_directory, "/")) {
    std::string code_page;
    const bool converts = Utf8ToCodePage(host_name, code_page, kCodePageSubstitute);
    std::string shown;
    if (converts &&
        (short_form ? IsValidShortName(code_page) : code_page.find('\\') == std::string::npos)) {
      shown = std::move(code_page);
    } else {
      shown = ShownNameOf(OpenHostDirectory(parent), host_name);
    }
    if (!text.empty()) {
      text += '\\';
    }
    text += shown;
    parent = JoinHostPath(parent, host_name);
  }
  return text;
}

bool ParseSearchPath(std::string_view text, SearchPath& path) {
  path = SearchPath{};
  if (text.size() < 3 || text[1] != ':' || !IsPathSeparator(text[2])) {
    return false;
  }
  const char letter = UpperDriveLetter(text[0]);
  if (letter < 'A' || letter > 'Z') {
    return false;
  }
  path.drive = letter;
  std::string_view rest = text.substr(3);
  for (;;) {
    const std::size_t separator = rest.find_first_of("\\/");
    if (separator == std::string_view::npos) {
      path.pattern = std::string(rest);
      return true;
    }
    if (separator > 0) {
      path.directories.emplace_back(rest.substr(0, separator));
    }
    rest.remove_prefix(separator + 1);
  }
}

USHORT ResolveHostDirectory(const std::string& host_root,
                            const std::vector<std::string>& components, HostDirectory& directory,
                            bool& at_root) {
  HostDirectory current = OpenHostDirectory(host_root);
  struct stat root_status {};
  if (!current.is_open() || ::fstat(current.fd(), &root_status) != 0) {
    return HostPathErrorCode(errno);
  }
  struct stat status = root_status;
  for (const std::string& component : components) {
    if (component == ".") {
      continue;
    }
    HostDirectory child;
    int error = 0;
    if (component == "..") {
      if (SameHostFile(status, root_status)) {
        continue;
      }
      child = OpenHostSubdirectory(current, "..");
      error = errno;
    } else {
      child = OpenHostSubdirectory(current, CodePageToUtf8(component).c_str());
      error = errno;
      if (!child.is_open() && error == ENOENT) {
        // No entry of that exact name (or a broken link): another entry may
        // show the name. A parent that cannot be listed for want of
        // descriptors or memory says so; anything else the lookup meets
        // means the name is not there.
        USHORT looked_up = NO_ERROR;
        child = LookUpComponent(current, component, looked_up);
        if (!child.is_open() &&
            (looked_up == ERROR_TOO_MANY_OPEN_FILES || looked_up == ERROR_NOT_ENOUGH_MEMORY)) {
          ForgetUnlessChecking();
          return looked_up;
        }
      }
    }
    if (!child.is_open()) {
      ForgetUnlessChecking();
      return HostPathErrorCode(error);
    }
    if (::fstat(child.fd(), &status) != 0) {
      const int status_error = errno;
      ForgetUnlessChecking();
      return HostPathErrorCode(status_error);
    }
    current = std::move(child);
  }
  at_root = SameHostFile(status, root_status);
  directory = std::move(current);
  return NO_ERROR;
}

USHORT ReadSearchNames(const HostDirectory& directory, DirectoryNames& names,
                       HostNameAliases aliases) {
  KeptHostNames* kept = Kept();
  std::pair<dev_t, ino_t> key;
  if (kept == nullptr || !DirectoryKey(directory, key)) {
    return ReadHostNames(directory, names, aliases);
  }
  USHORT result = NO_ERROR;
  const auto found = kept->directories.find(key);
  if (found != kept->directories.end()) {
    if (kept->checking) {
      CopyNames(found->second, names);
    } else {
      names = std::move(found->second);
    }
  } else {
    // The names kept for other directories go before this one is read.
    ForgetUnlessChecking();
    result = ReadHostNames(directory, names, aliases);
    // Names still waiting for their aliases are not kept: a lookup would
    // have to give them all.
    if (result == NO_ERROR && kept->checking && aliases == HostNameAliases::kAll) {
      CopyNames(names, kept->directories[key]);
    }
  }
  ForgetUnlessChecking();
  return result;
}

ArgumentCheck::ArgumentCheck() {
  if (KeptHostNames* kept = Kept(); kept != nullptr) {
    kept->checking = true;
  }
}

ArgumentCheck::~ArgumentCheck() {
  if (KeptHostNames* kept = Kept(); kept != nullptr) {
    kept->checking = false;
  }
}
