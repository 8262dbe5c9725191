// The threads that examine entries ahead, on a real temporary directory.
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
#include "platform/posix/entry_prefetcher.h"
#include "support/fixtures.h"
#include "support/search_fixture.h"

namespace fs = std::filesystem;

namespace {

using EntryPrefetcherTest = DirectorySearchTest;

TEST_F(EntryPrefetcherTest, ThePrefetcherGivesEveryPositionInTurnWhateverItsLimitsAndThreads) {
  MakeLargeDirectory(root, "big", 700);
  const std::vector<Found> expected = ExaminedOneByOne(root.path() / "big");
  const int fd = ::open((root.path() / "big").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  const auto name_at = [&expected](std::size_t k) { return expected[k].name.c_str(); };
  for (const unsigned threads : {1u, 2u, 7u}) {
    for (const std::size_t step : {std::size_t{1}, std::size_t{37}, EntryPrefetcher::kWindow}) {
      EntryPrefetcher prefetcher(fd, name_at, threads);
      for (std::size_t k = 0; k < expected.size(); ++k) {
        if (k % step == 0) {
          // Beyond the window or the end is never examined.
          prefetcher.Publish(std::min(expected.size(), k + 2 * EntryPrefetcher::kWindow));
        }
        FILEFINDBUF record{};
        ASSERT_TRUE(prefetcher.Take(record)) << k;
        std::memcpy(record.achName, expected[k].record.achName, sizeof record.achName);
        record.cchName = expected[k].record.cchName;
        ASSERT_EQ(std::memcmp(&record, &expected[k].record, sizeof record), 0)
            << expected[k].name << " with " << threads << " threads, step " << step;
      }
    }
    // Ended with work published and nothing taken.
    EntryPrefetcher idle(fd, name_at, threads);
    idle.Publish(expected.size());
  }
  ::close(fd);
}

// A process bound to fewer cores than the machine has (taskset, a container's
// share) starts threads for those cores only, and none where it has one.
TEST_F(EntryPrefetcherTest, ThreadsForMachineCountsTheCoresTheProcessMayRunOn) {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  ASSERT_EQ(::sched_getaffinity(0, sizeof allowed, &allowed), 0);
  std::vector<int> cores;
  for (int core = 0; core < CPU_SETSIZE; ++core) {
    if (CPU_ISSET(core, &allowed)) {
      cores.push_back(core);
    }
  }
  for (const std::size_t bound : {std::size_t{1}, std::size_t{2}, std::size_t{3}}) {
    if (bound > cores.size()) {
      continue;
    }
    unsigned threads = 99;
    // On a thread of its own: the binding is that thread's alone.
    std::thread bound_thread([&cores, bound, &threads] {
      cpu_set_t set;
      CPU_ZERO(&set);
      for (std::size_t k = 0; k < bound; ++k) {
        CPU_SET(cores[k], &set);
      }
      if (::sched_setaffinity(0, sizeof set, &set) == 0) {
        threads = EntryPrefetcher::ThreadsForMachine();
      }
    });
    bound_thread.join();
    EXPECT_EQ(threads, bound - 1) << "bound to " << bound << " cores";
  }
}

}  // namespace
