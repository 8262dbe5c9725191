// A file system whose listing gives no entry types (many FUSE and network
// file systems): each entry's status is asked for once, in parallel, by the
// platform's search and by the binary's listing alike. The file system is a
// FUSE one of the test's own that counts the statuses per name; where FUSE
// cannot be mounted the tests are skipped, saying why.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "counting_file_system.h"
#include "platform/doscalls.h"
#include "platform/posix/entry_prefetcher.h"
#include "support/fixtures.h"
#include "support/search_fixture.h"
#include "terminal_harness.h"

namespace {

namespace fs = std::filesystem;
using e2e::CountingFileSystem;

// Files and directories in turn, and names that get aliases among them: the
// order needs every directory known before its first entry.
std::vector<CountingFileSystem::Entry> MixedEntries(int count) {
  std::vector<CountingFileSystem::Entry> entries;
  for (int i = 0; i < count; ++i) {
    const bool directory = i % 3 == 0;
    std::string name = (i % 4 == 1 ? "long entry name " : "e") + std::to_string(i);
    entries.push_back({directory ? name : name + ".txt", directory});
  }
  return entries;
}

class SlowFileSystemTest : public DirectorySearchTest {
 protected:
  // Mounts the file system on MNT under drive C:'s root; false (the test then
  // skips) where that cannot be done.
  bool Mount(std::vector<CountingFileSystem::Entry> entries,
             CountingFileSystem::Options options = {}) {
    mount_point = root.path() / "mnt";
    fs::create_directory(mount_point);
    entries_ = entries;
    file_system =
        std::make_unique<CountingFileSystem>(mount_point.string(), std::move(entries), options);
    if (!file_system->mounted()) {
      skip_reason = "FUSE is not available: " + file_system->why_not();
      return false;
    }
    MapDrive('C', root.path());
    return true;
  }

  // Every entry a search of MNT gives, by name, with its attributes.
  std::map<std::string, USHORT> SearchAll(const char* pattern = "C:\\MNT\\*.*") {
    std::map<std::string, USHORT> found;
    USHORT first_result = NO_ERROR;
    for (const Found& entry : List(pattern, kProgramMask, &first_result)) {
      found[entry.name] = entry.record.attrFile;
    }
    EXPECT_TRUE(first_result == NO_ERROR || first_result == ERROR_NO_MORE_FILES) << first_result;
    return found;
  }

  // Expects every entry's status asked for exactly once.
  void ExpectEachExaminedOnce() {
    const std::map<std::string, int> counts = file_system->StatusCounts();
    for (const CountingFileSystem::Entry& entry : entries_) {
      const auto count = counts.find(entry.name);
      EXPECT_EQ(count == counts.end() ? 0 : count->second, 1) << entry.name;
    }
  }

  ~SlowFileSystemTest() override {
    // Unmounted before the tree under it goes.
    file_system.reset();
  }

  fs::path mount_point;
  std::unique_ptr<CountingFileSystem> file_system;
  std::vector<CountingFileSystem::Entry> entries_;
  std::string skip_reason;
};

TEST_F(SlowFileSystemTest, SearchExaminesEachEntryOnceAndTakesItsKindFromThat) {
  // Fewer entries than a search examines ahead on threads, and more.
  for (const int count : {12, 300}) {
    SCOPED_TRACE(count);
    if (!Mount(MixedEntries(count))) {
      GTEST_SKIP() << skip_reason;
    }
    const std::map<std::string, USHORT> found = SearchAll();
    // '.' and '..' besides the entries, every directory shown as one.
    ASSERT_EQ(found.size(), entries_.size() + 2);
    int directories = 0;
    for (const auto& [name, attributes] : found) {
      if (name != "." && name != ".." && (attributes & FILE_DIRECTORY) != 0) {
        ++directories;
      }
    }
    EXPECT_EQ(directories, (count + 2) / 3);
    ExpectEachExaminedOnce();
    file_system.reset();
    fs::remove(mount_point);
  }
}

TEST_F(SlowFileSystemTest, ExactLookupExaminesItsEntryOnce) {
  if (!Mount(MixedEntries(6))) {
    GTEST_SKIP() << skip_reason;
  }
  const std::map<std::string, USHORT> found = SearchAll("C:\\MNT\\E2.TXT");
  ASSERT_EQ(found.count("e2.txt"), 1u);
  EXPECT_EQ(file_system->StatusCounts(), (std::map<std::string, int>{{"e2.txt", 1}}));
}

TEST_F(SlowFileSystemTest, FewEntriesAreExaminedInParallel) {
  if (EntryPrefetcher::ThreadsForMachine() == 0) {
    GTEST_SKIP() << "a machine of one core examines every entry on the program's thread";
  }
  // Each status waits for another to be asked for meanwhile: only statuses
  // asked for in parallel meet. The names are kept: the kernel may look up
  // the names of one directory one at a time.
  if (!Mount(MixedEntries(6), {.wait_for_company = std::chrono::seconds(2), .names_kept = true})) {
    GTEST_SKIP() << skip_reason;
  }
  SearchAll();
  EXPECT_GE(file_system->MostAtOnce(), 2);
  ExpectEachExaminedOnce();
}

TEST_F(SlowFileSystemTest, ListingOfTheBinaryExaminesEachEntryOnce) {
  if (!Mount(MixedEntries(40))) {
    GTEST_SKIP() << skip_reason;
  }
  const e2e::CapturedRun run =
      e2e::RunWithoutTerminal({DIRVIEW_BINARY, mount_point.string() + "/"});
  ASSERT_TRUE(run.status.has_value());
  EXPECT_TRUE(run.status->exited && run.status->code == 0) << run.err;
  // Header rows, an empty line, '.', '..', the entries, an empty line.
  std::size_t lines = 0;
  for (const char c : run.out) {
    lines += c == '\n' ? 1 : 0;
  }
  EXPECT_EQ(lines, 4 + 2 + entries_.size() + 1) << run.out;
  ExpectEachExaminedOnce();
}

}  // namespace
