#include "platform/posix/paths_posix.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/names/short_names.h"

namespace {

// Directories on the way are only passed through: entering one needs the
// right to search it, not to read it.
constexpr int kDirectoryFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;
constexpr int kListingFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
/// The bytes of a directory's size that one of its entries takes at least:
/// 12 on ext4 (8 bytes and the name, padded to 4), 20 on tmpfs, more
/// elsewhere.
constexpr off_t kLeastEntryBytes = 12;
/// The most names room is made for ahead. A size that promises more may be
/// one of a directory that once held many more entries (ext4's never
/// shrinks): beyond this the names' room grows as they come, so that what is
/// reserved stays near what the directory holds.
constexpr off_t kMostReservedNames = off_t{1} << 14;

}  // namespace

USHORT HostPathErrorCode(int error) {
  switch (error) {
    case EACCES:
    case EPERM:
      return ERROR_ACCESS_DENIED;
    case EMFILE:
    case ENFILE:
      return ERROR_TOO_MANY_OPEN_FILES;
    case ENOMEM:
      return ERROR_NOT_ENOUGH_MEMORY;
    default:
      return ERROR_PATH_NOT_FOUND;
  }
}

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
    other.fd_ = -1;
  }
  return *this;
}

HostDirectory OpenHostSubdirectory(const HostDirectory& parent, const char* host_name) {
  return HostDirectory(::openat(parent.fd(), host_name, kDirectoryFlags));
}

std::string JoinHostPath(const std::string& root, const std::string& below) {
  if (below.empty()) {
    return root;
  }
  return root.ends_with('/') ? root + below : root + '/' + below;
}

HostDirectory OpenHostDirectory(const std::string& host_path) {
  return HostDirectory(::open(host_path.c_str(), kDirectoryFlags));
}

HostNameReader::HostNameReader(const HostDirectory& directory) {
  // A descriptor of its own, so that the listing starts at the beginning and
  // closing the stream leaves the directory open.
  const int fd = ::openat(directory.fd(), ".", kListingFlags);
  if (fd < 0) {
    open_result_ = HostPathErrorCode(errno);
    return;
  }
  stream_ = ::fdopendir(fd);
  if (stream_ == nullptr) {
    open_result_ = HostPathErrorCode(errno);
    ::close(fd);
  }
}

HostNameReader::~HostNameReader() {
  Close();
}

bool HostNameReader::Next(std::string_view& name) {
  while (stream_ != nullptr) {
    const struct dirent* entry = ::readdir(stream_);
    if (entry == nullptr) {
      return false;
    }
    const char* text = entry->d_name;
    if (text[0] == '.' && (text[1] == '\0' || (text[1] == '.' && text[2] == '\0'))) {
      continue;
    }
    name = text;
    switch (entry->d_type) {
      case DT_DIR:
        kind_ = HostEntryKind::kDirectory;
        break;
      case DT_LNK:
      case DT_UNKNOWN:
        kind_ = HostEntryKind::kUnknown;
        break;
      default:
        kind_ = HostEntryKind::kOther;
        break;
    }
    return true;
  }
  return false;
}

void HostNameReader::Close() {
  if (stream_ != nullptr) {
    ::closedir(stream_);
    stream_ = nullptr;
  }
}

USHORT ReadHostNames(const HostDirectory& directory, DirectoryNames& names,
                     HostNameAliases aliases) {
  HostNameReader reader(directory);
  if (!reader.is_open()) {
    return reader.open_result();
  }
  // A directory's size bounds the names it holds (no entry takes fewer than
  // kLeastEntryBytes of it on the common file systems): room for the names
  // of a small directory at once, so that they are never copied as they grow.
  // The bound overstates a large one several times over, and reserved room
  // counts against a limit on the address space.
  struct stat status {};
  if (::fstat(directory.fd(), &status) == 0 && status.st_size > 0) {
    names.Reserve(static_cast<std::size_t>(
        std::min<off_t>(status.st_size / kLeastEntryBytes, kMostReservedNames)));
  }
  std::string_view name;
  while (reader.Next(name)) {
    names.Add(name, reader.kind());
  }
  if (aliases == HostNameAliases::kWhenAsked) {
    names.PrepareAliases();
  } else {
    names.AssignAliases();
  }
  return NO_ERROR;
}

std::vector<std::string> SplitHostPath(std::string_view path, std::string_view separators) {
  std::vector<std::string> components;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= path.size(); ++i) {
    if (i == path.size() || separators.find(path[i]) != std::string_view::npos) {
      if (i > start) {
        components.emplace_back(path.substr(start, i - start));
      }
      start = i + 1;
    }
  }
  return components;
}
