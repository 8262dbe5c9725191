// The examination of a search's entries ahead of the program, on its threads,
// on real temporary directories.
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
#include "support/child_process.h"
#include "support/fixtures.h"
#include "support/search_fixture.h"

namespace fs = std::filesystem;

namespace {

using SearchExaminationTest = DirectorySearchTest;

TEST_F(SearchExaminationTest, EntriesExaminedAheadGiveTheRecordsOfOneAfterTheOther) {
  MakeLargeDirectory(root, "big", 1500);
  const std::vector<Found> expected = ExaminedOneByOne(root.path() / "big");
  for (int round = 0; round < 5; ++round) {
    std::vector<Found> found = List("C:\\BIG\\*.*");
    ASSERT_GE(found.size(), 2u);
    EXPECT_EQ(found[0].name, ".");
    EXPECT_EQ(found[1].name, "..");
    found.erase(found.begin(), found.begin() + 2);
    ASSERT_EQ(found.size(), expected.size()) << "round " << round;
    for (std::size_t k = 0; k < found.size(); ++k) {
      ASSERT_TRUE(SameRecords({found[k]}, {expected[k]}))
          << "round " << round << ": " << found[k].name << " for " << expected[k].name << ", "
          << found[k].record.attrFile << " " << expected[k].record.attrFile << ", "
          << found[k].record.cbFile << " " << expected[k].record.cbFile;
    }
  }
  // A pattern and a mask leave out entries between those examined.
  std::vector<Found> directories;
  for (const Found& entry : expected) {
    if ((entry.record.attrFile & FILE_DIRECTORY) != 0) {
      directories.push_back(entry);
    }
  }
  std::vector<Found> found = List("C:\\BIG\\*.*", FILE_DIRECTORY);
  std::erase_if(found,
                [](const Found& entry) { return (entry.record.attrFile & FILE_DIRECTORY) == 0; });
  found.erase(found.begin(), found.begin() + 2);
  EXPECT_TRUE(SameRecords(found, directories));
  EXPECT_EQ(List("C:\\BIG\\E1?9").size(), 10u);
}

TEST_F(SearchExaminationTest, SearchesClosedOrReplacedHalfwayEndTheirThreads) {
  MakeLargeDirectory(root, "big", 3000);
  FILEFINDBUF record{};
  USHORT count = 1;
  for (const int read : {0, 1, 100, 700}) {
    HDIR handle = HDIR_CREATE;
    ASSERT_EQ(
        DosFindFirst("C:\\BIG\\*.*", &handle, kProgramMask, &record, sizeof record, &count, 0),
        NO_ERROR);
    for (int k = 0; k < read; ++k) {
      ASSERT_EQ(DosFindNext(handle, &record, sizeof record, &count), NO_ERROR);
    }
    HDIR system = HDIR_SYSTEM;
    ASSERT_EQ(
        DosFindFirst("C:\\BIG\\*.*", &system, kProgramMask, &record, sizeof record, &count, 0),
        NO_ERROR);
    EXPECT_EQ(DosFindClose(handle), NO_ERROR);
  }
  EXPECT_EQ(DosFindClose(HDIR_SYSTEM), NO_ERROR);
  EXPECT_TRUE(platform.searches.empty());
}

TEST_F(SearchExaminationTest, AForkedChildGoesOnWithItsParentsSearchAlone) {
#if defined(__SANITIZE_ADDRESS__)
  // This runtime's allocator takes no care of a fork: a lock that one of the
  // parent's threads held at the fork stays held in the child, which then
  // waits on its first allocation (about one run in twenty-five). The C
  // library's allocator, which the program uses, is fork-safe.
  GTEST_SKIP()
      << "the address sanitizer's allocator is not safe across a fork of a threaded process";
#endif
  MakeLargeDirectory(root, "big", 1500);
  const std::vector<Found> expected = ExaminedOneByOne(root.path() / "big");
  HDIR handle = HDIR_CREATE;
  FILEFINDBUF record{};
  USHORT count = 1;
  ASSERT_EQ(DosFindFirst("C:\\BIG\\*.*", &handle, kProgramMask, &record, sizeof record, &count, 0),
            NO_ERROR);
  std::vector<Found> found;
  for (int k = 0; k < 300; ++k) {
    ASSERT_EQ(DosFindNext(handle, &record, sizeof record, &count), NO_ERROR);
    found.push_back({NameOf(record), record});
  }
  // The child has none of the parent's threads: it must neither wait for them
  // nor lose the entries they had claimed.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  std::vector<Found> rest;
  while (DosFindNext(handle, &record, sizeof record, &count) == NO_ERROR) {
    rest.push_back({NameOf(record), record});
  }
  const std::vector<Found> expected_rest(expected.begin() + 299, expected.end());
  if (child == 0) {
    HDIR again = handle;
    const bool reused = DosFindFirst("C:\\BIG\\*.*", &again, kProgramMask, &record, sizeof record,
                                     &count, 0) == NO_ERROR;
    ::_exit(SameRecords(rest, expected_rest) && reused && DosFindClose(again) == NO_ERROR ? 0 : 1);
  }
  EXPECT_TRUE(SameRecords(rest, expected_rest));
  EXPECT_EQ(DosFindClose(handle), NO_ERROR);
  const std::optional<int> status = WaitForChild(child, std::chrono::seconds(20));
  if (!status) {
    KillChild(child);
  }
  ASSERT_TRUE(status && WIFEXITED(*status)) << "the child did not finish";
  EXPECT_EQ(WEXITSTATUS(*status), 0);
}

}  // namespace
