// The records of a search's entries on real temporary directories: attributes,
// stamps and sizes as the host gives them.
#include <fcntl.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/doscalls.h"
#include "platform/posix/entries_posix.h"
#include "support/entry_lists.h"
#include "support/fixtures.h"
#include "support/search_fixture.h"

namespace fs = std::filesystem;

namespace {

using EntriesPosixTest = DirectorySearchTest;

// Links take the attributes of what they lead to, so dirlink counts as a directory and pipelink as
// a system entry. Only a link that leads nowhere is described by itself.
TEST_F(EntriesPosixTest, AttributesFollowTheKindOfEntry) {
  root.MakeFile("plain.txt", "abc");
  root.MakeFile(".hidden", "x");
  // A mode without write permission for anyone is what turns into FILE_READONLY.
  ASSERT_EQ(::chmod(root.MakeFile("locked.txt", "ro").c_str(), 0444), 0);
  ASSERT_EQ(::mkfifo((root.path() / "pipe").c_str(), 0644), 0);
  MakeSocket(root.path() / "sock");
  root.MakeDir("folder");
  // The targets are relative and resolve from the directory that holds the link, so they stay
  // inside the temporary root.
  fs::create_directory_symlink("folder", root.path() / "dirlink");
  fs::create_symlink("nowhere", root.path() / "broken");
  fs::create_symlink("pipe", root.path() / "pipelink");
  const std::time_t link_time = LocalTime(2001, 2, 3, 4, 5, 6);
  // The target of this link does not exist, so the time has to be set on the link itself, and the
  // record can only take it from there.
  SetModificationTime(root.path() / "broken", link_time, true);

  struct Expected {
    std::string name;
    USHORT attributes;
  };
  // Directories are the one kind without FILE_ARCHIVED. A pipe or socket has no attribute of its
  // own and shows as FILE_SYSTEM.
  const std::vector<Expected> cases = {
      {"plain.txt", FILE_ARCHIVED},
      {"HIDDEN~1", FILE_HIDDEN | FILE_ARCHIVED},
      {"locked.txt", FILE_READONLY | FILE_ARCHIVED},
      {"pipe", FILE_SYSTEM | FILE_ARCHIVED},
      {"sock", FILE_SYSTEM | FILE_ARCHIVED},
      {"folder", FILE_DIRECTORY},
      {"dirlink", FILE_DIRECTORY},
      {"broken", FILE_ARCHIVED},
      {"pipelink", FILE_SYSTEM | FILE_ARCHIVED},
  };
  const auto records = ByName("C:\\*.*");
  // The counts must agree, so an extra entry such as "." or ".." in the root would fail here.
  ASSERT_EQ(records.size(), cases.size());
  for (const Expected& c : cases) {
    ASSERT_EQ(records.count(c.name), 1u) << c.name;
    EXPECT_EQ(records.at(c.name).attrFile, c.attributes) << c.name;
  }
  EXPECT_EQ(records.at("plain.txt").cbFile, 3u);
  EXPECT_EQ(records.at("folder").cbFile, 0u);
  // A link's own size on the host is the length of its target, 7 for "nowhere", but the record
  // must say 0.
  EXPECT_EQ(records.at("broken").cbFile, 0u);
  EXPECT_EQ(records.at("broken").fdateLastWrite, PackDate(2001, 2, 3));
  EXPECT_EQ(records.at("broken").ftimeLastWrite, PackTime(4, 5, 6));
}

// A packed date counts years from 1980 in seven bits, so it ends at 2107, and a packed time counts
// seconds in twos. Times outside that range move to the nearest end, and odd seconds round down:
// 14:05:31 becomes 14:05:30.
TEST_F(EntriesPosixTest, StampsAreClampedAndRoundedToEvenSeconds) {
  struct StampCase {
    std::string name;
    std::time_t when;
    USHORT date;
    USHORT time;
  };
  const std::vector<StampCase> cases = {
      {"old", LocalTime(1975, 6, 1, 12, 0, 0), PackDate(1980, 1, 1), 0},
      {"future", LocalTime(2110, 1, 1, 0, 0, 0), PackDate(2107, 12, 31), PackTime(23, 59, 58)},
      {"odd", LocalTime(2003, 7, 9, 14, 5, 31), PackDate(2003, 7, 9), PackTime(14, 5, 30)},
      {"first", LocalTime(1980, 1, 1, 0, 0, 1), PackDate(1980, 1, 1), 0},
      {"last", LocalTime(2107, 12, 31, 23, 58, 59), PackDate(2107, 12, 31), PackTime(23, 58, 58)},
  };
  for (const StampCase& c : cases) {
    SetModificationTime(root.MakeFile(c.name), c.when);
  }
  const auto records = ByName("C:\\*.*");
  for (const StampCase& c : cases) {
    ASSERT_EQ(records.count(c.name), 1u) << c.name;
    const FILEFINDBUF& record = records.at(c.name);
    EXPECT_EQ(record.fdateLastWrite, c.date) << c.name;
    EXPECT_EQ(record.ftimeLastWrite, c.time) << c.name;
    // The two words are joined with OR so that one comparison shows both are zero. Only the last
    // write is filled in.
    EXPECT_EQ(record.fdateCreation | record.ftimeCreation, 0) << c.name;
    EXPECT_EQ(record.fdateLastAccess | record.ftimeLastAccess, 0) << c.name;
  }
}

// Calls the packing directly, so the cases don't depend on which times the file system can store.
// The year 3000 still has a calendar date and is clamped to the last stamp, but the largest time_t
// has none and gives the first stamp, as the smallest does.
TEST_F(EntriesPosixTest, PackedStampsAtTheEdges) {
  const struct {
    const char* what;
    std::time_t when;
    USHORT date;
    USHORT time;
  } cases[] = {
      {"the epoch", 0, PackDate(1980, 1, 1), 0},
      {"last second before 1980", LocalTime(1979, 12, 31, 23, 59, 59), PackDate(1980, 1, 1), 0},
      {"first stamp", LocalTime(1980, 1, 1, 0, 0, 0), PackDate(1980, 1, 1), 0},
      {"odd second", LocalTime(1980, 1, 1, 0, 0, 3), PackDate(1980, 1, 1), PackTime(0, 0, 2)},
      {"last minute of 2107", LocalTime(2107, 12, 31, 23, 59, 30), PackDate(2107, 12, 31),
       PackTime(23, 59, 30)},
      {"last stamp", LocalTime(2107, 12, 31, 23, 59, 58), PackDate(2107, 12, 31),
       PackTime(23, 59, 58)},
      {"last second of 2107", LocalTime(2107, 12, 31, 23, 59, 59), PackDate(2107, 12, 31),
       PackTime(23, 59, 58)},
      {"first second of 2108", LocalTime(2108, 1, 1, 0, 0, 0), PackDate(2107, 12, 31),
       PackTime(23, 59, 58)},
      {"year 3000", LocalTime(3000, 6, 1, 12, 0, 0), PackDate(2107, 12, 31), PackTime(23, 59, 58)},
      {"too late for a calendar", std::numeric_limits<std::time_t>::max(), PackDate(1980, 1, 1), 0},
      {"too early for a calendar", std::numeric_limits<std::time_t>::min(), PackDate(1980, 1, 1),
       0},
  };
  for (const auto& c : cases) {
    // No case expects 0xFFFF, so a word left unwritten would show.
    USHORT date = 0xFFFF;
    USHORT time = 0xFFFF;
    PackHostTime(c.when, date, time);
    EXPECT_EQ(date, c.date) << c.what;
    EXPECT_EQ(time, c.time) << c.what;
  }
}

// The size field has 32 bits. Cutting off the high bits of 5 GiB would leave 1 GiB, so the size
// must stop at 0xFFFFFFFF instead.
TEST_F(EntriesPosixTest, SizesSaturateAt32Bits) {
  const fs::path big = root.MakeFile("big.img");
  constexpr off_t kFiveGiB = off_t{5} << 30;
  // Growing a file with truncate sets its length without writing data, so the test needs hardly
  // any disk space where sparse files are supported.
  if (::truncate(big.c_str(), kFiveGiB) != 0) {
    GTEST_SKIP() << "this file system cannot hold a sparse file of 5 GiB: " << std::strerror(errno);
  }
  root.MakeFile("small.txt", std::string(1000, 'x'));
  const auto records = ByName("C:\\*.*");
  EXPECT_EQ(records.at("big.img").cbFile, 0xFFFFFFFFu);
  // The allocated size follows the space really used: under 1 MiB for the sparse file, though its
  // length is 5 GiB.
  EXPECT_LT(records.at("big.img").cbFileAlloc, 1u << 20);
  EXPECT_EQ(records.at("small.txt").cbFile, 1000u);
  EXPECT_GE(records.at("small.txt").cbFileAlloc, 1000u);
}

TEST_F(EntriesPosixTest, TheRecordIsFilledWholly) {
  root.MakeFile("a.b", "1");
  HDIR handle = HDIR_CREATE;
  FILEFINDBUF record;
  // Filling the record with 0xAA makes any byte the search leaves untouched visible in the checks
  // below.
  std::memset(&record, 0xAA, sizeof record);
  USHORT count = 1;
  ASSERT_EQ(DosFindFirst("C:\\A.B", &handle, kProgramMask, &record, sizeof record, &count, 0),
            NO_ERROR);
  EXPECT_EQ(count, 1);
  // HDIR_CREATE asks for a new handle, and the call must replace it with one that is neither of
  // the two special values.
  EXPECT_NE(handle, HDIR_CREATE);
  EXPECT_NE(handle, HDIR_SYSTEM);
  EXPECT_EQ(record.cchName, 3);
  EXPECT_EQ(std::string(record.achName, 3), "a.b");
  // The name "a.b" takes three bytes, and everything after it must be zero, not just the next
  // byte.
  for (std::size_t i = 3; i < sizeof record.achName; ++i) {
    EXPECT_EQ(record.achName[i], 0) << "name byte " << i;
  }
  EXPECT_EQ(
      record.fdateCreation | record.ftimeCreation | record.fdateLastAccess | record.ftimeLastAccess,
      0);
  EXPECT_EQ(DosFindClose(handle), NO_ERROR);
}

}  // namespace
