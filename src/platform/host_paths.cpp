/*
 * Splits a drive-letter search path into its parts and walks directory components from a host root
 * to an open directory. Each step opens the next directory relative to the descriptor of the one
 * before, and HostDirectory closes the descriptors no longer needed. A component is tried under
 * its exact name first; only when that fails is the whole directory listed to match it by case or
 * by alias.
 */
#include "platform/host_paths.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/codepage.h"
#include "platform/host_names.h"

namespace {

// O_DIRECTORY makes opening anything but a directory fail, so an open result needs no further type
// check.
constexpr int kDirectoryFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

bool IsSeparator(char c) {
  return c == '\\' || c == '/';
}

// Inode numbers are unique only within one device, so both must match.
bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Opens a directory entry of an open directory, following links.
HostDirectory OpenChild(const HostDirectory& parent, const std::string& host_name) {
  return HostDirectory(::openat(parent.fd(), host_name.c_str(), kDirectoryFlags));
}

// Finds the entry of `parent` that a code-page component names when its exact
// host form does not exist: a name differing only in case (the first in byte
// order that is a directory), then a name whose alias it is.
HostDirectory LookUpComponent(const HostDirectory& parent, const std::string& component) {
  std::vector<std::string> names;
  if (!ReadHostNames(parent, names)) {
    return {};
  }
  // These pointers refer into names, which must stay unchanged until the loop over them is done.
  std::vector<const std::string*> same_but_case;
  std::string code_page;
  for (const std::string& name : names) {
    // A name's UTF-8 form is never shorter than its code-page form.
    if (name.size() >= component.size() && Utf8ToCodePage(name, code_page, '_') &&
        EqualIgnoringCase(code_page, component)) {
      same_but_case.push_back(&name);
    }
  }
  std::sort(same_but_case.begin(), same_but_case.end(),
            [](const std::string* a, const std::string* b) { return *a < *b; });
  for (const std::string* name : same_but_case) {
    HostDirectory child = OpenChild(parent, *name);
    if (child.is_open()) {
      return child;
    }
  }
  // An alias depends on the other names in its directory, so the full listing is named again. For
  // example, "long directory" alone is found as LONGDI~1.
  for (const DirectoryName& name : NameDirectory(std::move(names))) {
    if (name.aliased && EqualIgnoringCase(name.shown, component)) {
      return OpenChild(parent, name.host);
    }
  }
  return {};
}

}  // namespace

HostDirectory::~HostDirectory() {
  if (fd_ >= 0) {
    ::close(fd_);
  }
}

HostDirectory& HostDirectory::operator=(HostDirectory&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) {
      ::close(fd_);
    }
    fd_ = other.fd_;
    // Emptying the source leaves one owner, so the descriptor is not closed twice.
    other.fd_ = -1;
  }
  return *this;
}

HostDirectory OpenHostDirectory(const std::string& host_path) {
  return HostDirectory(::open(host_path.c_str(), kDirectoryFlags));
}

bool ReadHostNames(const HostDirectory& directory, std::vector<std::string>& names) {
  names.clear();
  // A descriptor of its own, so that the listing starts at the beginning and
  // closing the stream leaves the directory open.
  const int fd = ::openat(directory.fd(), ".", kDirectoryFlags);
  if (fd < 0) {
    return false;
  }
  DIR* stream = ::fdopendir(fd);
  // Only a successful fdopendir takes over the descriptor; here it must still be closed by hand.
  if (stream == nullptr) {
    ::close(fd);
    return false;
  }
  while (const struct dirent* entry = ::readdir(stream)) {
    const char* name = entry->d_name;
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) {
      continue;
    }
    names.emplace_back(name);
  }
  ::closedir(stream);
  return true;
}

// For "c:\docs\\old\*.txt" the drive is C, the directories are docs and old, and the pattern is
// *.txt. Empty pieces between doubled separators are dropped, and text ending in a separator gives
// an empty pattern.
bool ParseSearchPath(std::string_view text, SearchPath& path) {
  path = SearchPath{};
  if (text.size() < 3 || text[1] != ':' || !IsSeparator(text[2])) {
    return false;
  }
  const char letter = text[0];
  if (letter >= 'a' && letter <= 'z') {
    path.drive = static_cast<char>(letter - 'a' + 'A');
  } else if (letter >= 'A' && letter <= 'Z') {
    path.drive = letter;
  } else {
    return false;
  }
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

// The outputs are written only on success; until then the walk lives in current.
USHORT ResolveHostDirectory(const std::string& host_root,
                            const std::vector<std::string>& components, HostDirectory& directory,
                            bool& at_root) {
  HostDirectory current = OpenHostDirectory(host_root);
  struct stat root_status {};
  if (!current.is_open() || ::fstat(current.fd(), &root_status) != 0) {
    return ERROR_PATH_NOT_FOUND;
  }
  // Kept in step with current, so that ".." can be tested against the root at each level.
  struct stat status = root_status;
  for (const std::string& component : components) {
    if (component == ".") {
      continue;
    }
    HostDirectory child;
    if (component == "..") {
      // At the root ".." stays where it is: "..", "..", "a" leads to "a" under the root.
      if (SameFile(status, root_status)) {
        continue;
      }
      child = OpenChild(current, "..");
    } else {
      const int fd = ::openat(current.fd(), CodePageToUtf8(component).c_str(), kDirectoryFlags);
      // Saved at once, before another call can change errno.
      const int error = errno;
      child = HostDirectory(fd);
      // ENOTDIR counts too, since a directory differing only in case may stand beside a file of
      // the exact name. Other errors, such as denied access, end the walk.
      if (fd < 0 && (error == ENOENT || error == ENOTDIR)) {
        child = LookUpComponent(current, component);
      }
    }
    if (!child.is_open() || ::fstat(child.fd(), &status) != 0) {
      return ERROR_PATH_NOT_FOUND;
    }
    // The move closes the parent, so depth does not add open descriptors.
    current = std::move(child);
  }
  at_root = SameFile(status, root_status);
  directory = std::move(current);
  return NO_ERROR;
}
