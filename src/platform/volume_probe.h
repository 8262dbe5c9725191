// The facts of the file system holding a host directory, and the probe that
// reads them: the Linux file system's (volume_posix.h), or a test's.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

/// What is known of the file system holding a directory.
struct VolumeFacts {
  /// The label in UTF-8 (possibly empty), or nothing when none can be had.
  std::optional<std::string> label;
  /// When the file system was made, seconds since the epoch; 0 when unknown.
  std::int64_t creation_time_s = 0;
  /// Allocation figures as statvfs gives them.
  std::uint64_t fragment_size = 0;
  std::uint64_t total_fragments = 0;
  std::uint64_t available_fragments = 0;
  /// The file-system identifier.
  std::uint64_t fsid = 0;
  /// False when the allocation figures could not be read.
  bool allocation_known = false;
};

class VolumeProbe {
 public:
  virtual ~VolumeProbe() = default;

  /// The facts of the file system holding a host directory; false when the
  /// directory cannot be examined at all (the facts are then unspecified).
  virtual bool ProbeVolume(const std::string& host_directory, VolumeFacts& facts) = 0;
};
