// The record fields of one host directory entry: attributes, last-write stamp
// and sizes, from the entry's status. Entries are examined, never opened.
#pragma once

#include <ctime>

#include "platform/os2types.h"

/// Packs a host time as a local date and time, for entries and volumes alike:
/// seconds rounded down to even; before 1980 it becomes 1980-01-01 00:00:00,
/// after 2107 2107-12-31 23:59:58 (the last packed stamp), and a time the
/// host cannot convert 1980-01-01 00:00:00.
void PackHostTime(std::time_t host_time, USHORT& date, USHORT& time);

/// Fills the stamps, sizes and attributes of an entry of an open directory:
/// directory 0x10 (links followed), hidden 0x02 for a name starting with a dot
/// ('.' and '..' excepted), system 0x04 for a FIFO, socket or device, read-only
/// 0x01 when the owner may not write, archive 0x20 on all but directories.
/// Sizes saturate at 0xFFFFFFFF; a directory's are 0. A broken link gives its
/// own stamp and size 0. The other fields are left alone. Returns false when
/// the entry no longer exists.
bool DescribeHostEntry(int directory_fd, const char* host_name, FILEFINDBUF& record);
