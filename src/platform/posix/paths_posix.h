// Host directories opened, listed and named, never through a shell; the
// program's form of their paths is program_form_posix's.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <dirent.h>

#include "platform/names/short_names.h"
#include "platform/os2types.h"

/// An open host directory, held only to find and examine its entries; the
/// descriptor is closed when the object goes.
class HostDirectory {
 public:
  HostDirectory() = default;
  explicit HostDirectory(int fd) : fd_(fd) {}
  ~HostDirectory();
  HostDirectory(HostDirectory&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  HostDirectory& operator=(HostDirectory&& other) noexcept;
  HostDirectory(const HostDirectory&) = delete;
  HostDirectory& operator=(const HostDirectory&) = delete;

  /// The descriptor, or -1 when nothing is open.
  int fd() const { return fd_; }
  bool is_open() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

/// The result code of a host error (errno) met on the way to a directory or
/// while opening it for listing: ERROR_ACCESS_DENIED, ERROR_TOO_MANY_OPEN_FILES,
/// ERROR_NOT_ENOUGH_MEMORY, else ERROR_PATH_NOT_FOUND.
USHORT HostPathErrorCode(int error);

/// Opens a host directory by its host path; the result is not open on failure.
HostDirectory OpenHostDirectory(const std::string& host_path);

/// Opens the directory an entry of an open directory names, links followed;
/// the result is not open when it is none or cannot be entered (errno says
/// why).
HostDirectory OpenHostSubdirectory(const HostDirectory& parent, const char* host_name);

/// A host path below another: `root`, '/' and `below` (just `root` when
/// `below` is empty), one '/' between them.
std::string JoinHostPath(const std::string& root, const std::string& below);

/// Reads the names of an open directory one at a time, '.' and '..' left out,
/// in the order the host lists them.
class HostNameReader {
 public:
  /// Starts at the beginning of the directory; not open when it cannot be read.
  explicit HostNameReader(const HostDirectory& directory);
  ~HostNameReader();
  HostNameReader(const HostNameReader&) = delete;
  HostNameReader& operator=(const HostNameReader&) = delete;

  bool is_open() const { return stream_ != nullptr; }
  /// Why the directory could not be read: ERROR_ACCESS_DENIED when the host
  /// refused it, ERROR_TOO_MANY_OPEN_FILES when it has no descriptor left,
  /// ERROR_NOT_ENOUGH_MEMORY when it has no memory, else
  /// ERROR_PATH_NOT_FOUND; 0 when it is open.
  USHORT open_result() const { return open_result_; }
  /// The next name, valid until the next call; false at the end.
  bool Next(std::string_view& name);
  /// The kind the listing gives the name Next gave last.
  HostEntryKind kind() const { return kind_; }
  /// Stops reading and releases the directory stream.
  void Close();

 private:
  DIR* stream_ = nullptr;
  USHORT open_result_ = NO_ERROR;
  HostEntryKind kind_ = HostEntryKind::kUnknown;
};

/// The parts of a host path between separators (each character of
/// `separators` is one), empty ones left out.
std::vector<std::string> SplitHostPath(std::string_view path, std::string_view separators);

/// When the names of a directory get their aliases: all at once, or (in a
/// large directory) each as it is asked for, see DirectoryNames.
enum class HostNameAliases { kAll, kWhenAsked };

/// Reads every name of an open directory into `names` and assigns the
/// aliases, or prepares them to be given when asked. Returns 0, or the
/// reader's open_result() when the directory cannot be read; throws
/// std::bad_alloc when the names cannot be held.
USHORT ReadHostNames(const HostDirectory& directory, DirectoryNames& names,
                     HostNameAliases aliases = HostNameAliases::kAll);
