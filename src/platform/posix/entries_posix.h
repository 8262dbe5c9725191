// The record fields of one host directory entry: attributes, last-write stamp
// and sizes, from the entry's status. Entries are examined, never opened.
#pragma once

#include <cstdint>
#include <ctime>

#include "platform/os2types.h"

/// Packs a host time as a local date and time, for entries and volumes alike:
/// seconds rounded down to even; before 1980 it becomes 1980-01-01 00:00:00,
/// after 2107 2107-12-31 23:59:58 (the last packed stamp), and a time the
/// host cannot convert 1980-01-01 00:00:00.
void PackHostTime(std::time_t host_time, USHORT& date, USHORT& time);

/// What a record needs of an entry's status.
struct HostEntryStatus {
  unsigned mode = 0;
  std::int64_t modified = 0;
  std::uint64_t size = 0;
  std::uint64_t blocks = 0;
  /// A link whose target is missing or cannot be reached: its own status.
  bool broken_link = false;
};

/// True for a directory, links followed; a broken link is none.
bool IsDirectoryStatus(const HostEntryStatus& status);

/// Reads the status of an entry of an open directory, links followed (a
/// broken link as itself); false when the entry no longer exists.
bool ExamineHostEntry(int directory_fd, const char* host_name, HostEntryStatus& status);

/// Fills a record's stamps, sizes and attributes from an entry's status, as
/// DescribeHostEntry says.
void FillHostEntryRecord(const HostEntryStatus& status, const char* host_name, FILEFINDBUF& record);

/// Fills the stamps, sizes and attributes of an entry of an open directory:
/// directory 0x10 (links followed), hidden 0x02 for a name starting with a dot
/// ('.' and '..' excepted), system 0x04 for a FIFO, socket or device, read-only
/// 0x01 when the owner may not write, archive 0x20 on all but directories.
/// Sizes saturate at 0xFFFFFFFF; a directory's are 0. A broken link gives its
/// own stamp and size 0. The other fields are left alone. Returns false when
/// the entry no longer exists.
bool DescribeHostEntry(int directory_fd, const char* host_name, FILEFINDBUF& record);
