/*
 * Turns the host's status of a directory entry into the fields of a FILEFINDBUF. ExamineHostEntry
 * makes the system calls and yields a HostEntryStatus; FillHostEntryRecord derives attributes,
 * stamp and sizes from that alone, so the two can run at different times and on different threads.
 * DescribeHostEntry runs both in turn. The state shared between calls is the flag that remembers
 * whether statx works.
 */
#include "platform/posix/entries_posix.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <limits>

namespace {

// Packed stamps hold 1980-01-01 00:00:00 to 2107-12-31 23:59:58.
constexpr int kFirstYear = 1980;
constexpr int kLastYear = 2107;
constexpr USHORT kFirstDate = (1 << 5) | 1;
constexpr USHORT kLastDate = ((kLastYear - kFirstYear) << 9) | (12 << 5) | 31;
constexpr USHORT kLastTime = (23 << 11) | (59 << 5) | (58 / 2);
constexpr std::uint64_t kSizeLimit = std::numeric_limits<ULONG>::max();
// The unit of st_blocks and stx_blocks, whatever block size the file system itself uses.
constexpr std::uint64_t kBlockSize = 512;
/// Only what a record needs of an entry's status.
constexpr unsigned kStatusFields =
    STATX_TYPE | STATX_MODE | STATX_MTIME | STATX_SIZE | STATX_BLOCKS;

ULONG SaturatedSize(std::uint64_t size) {
  return static_cast<ULONG>(size > kSizeLimit ? kSizeLimit : size);
}

// A plain cast would turn -1 into a huge value, which would then saturate to the largest size.
std::uint64_t NonNegative(std::int64_t value) {
  return value < 0 ? 0 : static_cast<std::uint64_t>(value);
}

// False where the host has no statx (older kernels, some containers' filters).
std::atomic<bool> statx_usable{true};

// The status of an entry (`flags` as for statx); false with errno set.
bool ReadStatus(int directory_fd, const char* host_name, int flags, HostEntryStatus& status) {
  if (statx_usable.load(std::memory_order_relaxed)) {
    struct statx found {};
    if (::statx(directory_fd, host_name, flags, kStatusFields, &found) == 0) {
      status = {found.stx_mode, found.stx_mtime.tv_sec, found.stx_size, found.stx_blocks, false};
      return true;
    }
    // Any other error concerns the entry itself and is the answer; these two mean the call is not
    // available, so fstatat is tried.
    if (errno != ENOSYS && errno != EPERM) {
      return false;
    }
    // The flag only goes from true to false and guards no other data, so relaxed order is enough;
    // threads that fail together store the same value.
    statx_usable.store(false, std::memory_order_relaxed);
  }
  struct stat found {};
  if (::fstatat(directory_fd, host_name, &found, flags) != 0) {
    return false;
  }
  status = {found.st_mode, found.st_mtim.tv_sec, NonNegative(found.st_size),
            NonNegative(found.st_blocks), false};
  return true;
}

}  // namespace

void PackHostTime(std::time_t host_time, USHORT& date, USHORT& time) {
  struct tm local {};
  if (::localtime_r(&host_time, &local) == nullptr || local.tm_year + 1900 < kFirstYear) {
    date = kFirstDate;
    time = 0;
    return;
  }
  const int year = local.tm_year + 1900;
  if (year > kLastYear) {
    date = kLastDate;
    time = kLastTime;
    return;
  }
  // Example: 2024-03-15 13:45:30 gives the date (44 << 9) | (3 << 5) | 15 = 22639 and the time (13
  // << 11) | (45 << 5) | 15 = 28079.
  date =
      static_cast<USHORT>(((year - kFirstYear) << 9) | ((local.tm_mon + 1) << 5) | local.tm_mday);
  // A leap second (60) still fits the five bits of two-second units.
  time = static_cast<USHORT>((local.tm_hour << 11) | (local.tm_min << 5) | (local.tm_sec / 2));
}

bool ExamineHostEntry(int directory_fd, const char* host_name, HostEntryStatus& status) {
  if (ReadStatus(directory_fd, host_name, 0, status)) {
    return true;
  }
  // A link whose target is missing or cannot be reached is listed as itself.
  if (!ReadStatus(directory_fd, host_name, AT_SYMLINK_NOFOLLOW, status) || !S_ISLNK(status.mode)) {
    return false;
  }
  status.broken_link = true;
  return true;
}

bool DescribeHostEntry(int directory_fd, const char* host_name, FILEFINDBUF& record) {
  HostEntryStatus status;
  if (!ExamineHostEntry(directory_fd, host_name, status)) {
    return false;
  }
  FillHostEntryRecord(status, host_name, record);
  return true;
}

bool IsDirectoryStatus(const HostEntryStatus& status) {
  return !status.broken_link && S_ISDIR(status.mode);
}

void FillHostEntryRecord(const HostEntryStatus& status, const char* host_name,
                         FILEFINDBUF& record) {
  const bool broken_link = status.broken_link;

  USHORT attributes = 0;
  const bool is_directory = IsDirectoryStatus(status);
  if (is_directory) {
    attributes |= FILE_DIRECTORY;
  } else {
    attributes |= FILE_ARCHIVED;
  }
  if (host_name[0] == '.' && std::strcmp(host_name, ".") != 0 &&
      std::strcmp(host_name, "..") != 0) {
    attributes |= FILE_HIDDEN;
  }
  if (!broken_link && (S_ISFIFO(status.mode) || S_ISSOCK(status.mode) || S_ISCHR(status.mode) ||
                       S_ISBLK(status.mode))) {
    attributes |= FILE_SYSTEM;
  }
  if ((status.mode & S_IWUSR) == 0) {
    attributes |= FILE_READONLY;
  }
  record.attrFile = attributes;

  PackHostTime(static_cast<std::time_t>(status.modified), record.fdateLastWrite,
               record.ftimeLastWrite);
  // A link's own size is the length of its target's path, not of file data, so it is not reported.
  if (is_directory || broken_link) {
    record.cbFile = 0;
    record.cbFileAlloc = 0;
  } else {
    record.cbFile = SaturatedSize(status.size);
    const std::uint64_t blocks = status.blocks;
    // Compared before multiplying, so that the product cannot wrap: 8388607 blocks give 4294966784
    // bytes, which fits; one block more takes the limit.
    record.cbFileAlloc =
        SaturatedSize(blocks > kSizeLimit / kBlockSize ? kSizeLimit : blocks * kBlockSize);
  }
}
