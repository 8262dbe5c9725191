/*
 * Turns the status of one directory entry into the packed stamp, sizes and attribute bits of a
 * find record. DescribeHostEntry examines the entry relative to an open directory and hands its
 * modification time to PackHostTime, which clamps it to the range the packed form holds. Sizes
 * pass through helpers that raise negative values to 0 and cap large ones.
 */
#include "platform/host_entries.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstring>
#include <limits>

namespace {

// Packed stamps hold 1980-01-01 00:00:00 to 2107-12-31 23:59:58.
constexpr int kFirstYear = 1980;
constexpr int kLastYear = 2107;
constexpr USHORT kFirstDate = (1 << 5) | 1;
// The year offset starts at bit 9, the month at bit 5 and the day at bit 0: 127, 12 and 31 give
// 0xFF9F.
constexpr USHORT kLastDate = ((kLastYear - kFirstYear) << 9) | (12 << 5) | 31;
constexpr USHORT kLastTime = (23 << 11) | (59 << 5) | (58 / 2);
constexpr std::uint64_t kSizeLimit = std::numeric_limits<ULONG>::max();
constexpr std::uint64_t kBlockSize = 512;

ULONG SaturatedSize(std::uint64_t size) {
  return static_cast<ULONG>(size > kSizeLimit ? kSizeLimit : size);
}

std::uint64_t NonNegative(std::int64_t value) {
  return value < 0 ? 0 : static_cast<std::uint64_t>(value);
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
  // 2024-03-15 13:45:31 packs to 0x586F and 0x6DAF, the odd second dropped. tm_mon counts from 0,
  // hence the added 1.
  date =
      static_cast<USHORT>(((year - kFirstYear) << 9) | ((local.tm_mon + 1) << 5) | local.tm_mday);
  // A leap second (60) still fits the five bits of two-second units.
  time = static_cast<USHORT>((local.tm_hour << 11) | (local.tm_min << 5) | (local.tm_sec / 2));
}

bool DescribeHostEntry(int directory_fd, const char* host_name, FILEFINDBUF& record) {
  struct stat status {};
  bool broken_link = false;
  if (::fstatat(directory_fd, host_name, &status, 0) != 0) {
    // A link whose target is missing or cannot be reached is listed as itself.
    if (::fstatat(directory_fd, host_name, &status, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISLNK(status.st_mode)) {
      // The record has not been touched yet at this point.
      return false;
    }
    broken_link = true;
  }

  USHORT attributes = 0;
  const bool is_directory = !broken_link && S_ISDIR(status.st_mode);
  if (is_directory) {
    attributes |= FILE_DIRECTORY;
  } else {
    attributes |= FILE_ARCHIVED;
  }
  if (host_name[0] == '.' && std::strcmp(host_name, ".") != 0 &&
      std::strcmp(host_name, "..") != 0) {
    attributes |= FILE_HIDDEN;
  }
  if (!broken_link && (S_ISFIFO(status.st_mode) || S_ISSOCK(status.st_mode) ||
                       S_ISCHR(status.st_mode) || S_ISBLK(status.st_mode))) {
    attributes |= FILE_SYSTEM;
  }
  if ((status.st_mode & S_IWUSR) == 0) {
    attributes |= FILE_READONLY;
  }
  record.attrFile = attributes;

  PackHostTime(status.st_mtim.tv_sec, record.fdateLastWrite, record.ftimeLastWrite);
  if (is_directory || broken_link) {
    record.cbFile = 0;
    record.cbFileAlloc = 0;
  } else {
    record.cbFile = SaturatedSize(NonNegative(status.st_size));
    // Linux counts st_blocks in 512-byte units. The limit is divided before anything is
    // multiplied, so the product cannot wrap: 8388607 blocks give 4294966784, one more saturates.
    const std::uint64_t blocks = NonNegative(status.st_blocks);
    record.cbFileAlloc =
        SaturatedSize(blocks > kSizeLimit / kBlockSize ? kSizeLimit : blocks * kBlockSize);
  }
  return true;
}
