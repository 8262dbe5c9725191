// Times ReadDirectory, and a whole search with DosFindFirst/DosFindNext, on
// generated directories of 1,000 and 100,000 entries with short names in upper
// case and in lower case (shown as they are) and with long names (all given
// aliases of one basis). Reading
// the larger directory stops at what the arena holds. Prints the median of
// several runs, after a first run that brings the directory into memory, and
// beside it the time of the host's own listing of the same directory.
//
//   bench_read_directory [runs [directory [read]]]
//
// With a directory, times that one instead of generated ones; with "read"
// after it, ReadDirectory alone (for a profiler).
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "control/main_cycle.h"
#include "list/directory_list.h"
#include "platform/doscalls.h"
#include "platform/host_interface.h"
#include "platform/platform.h"
#include "program_data.h"
#include "support/temp_dir.h"
#include "support/test_host.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

enum class NameKind { kUpper, kLower, kLong };

bool MakeEntries(const fs::path& directory, int count, NameKind kind) {
  char name[64];
  for (int i = 0; i < count; ++i) {
    switch (kind) {
      case NameKind::kUpper:
        std::snprintf(name, sizeof name, "F%07d.DAT", i);
        break;
      case NameKind::kLower:
        std::snprintf(name, sizeof name, "f%07d.dat", i);
        break;
      case NameKind::kLong:
        std::snprintf(name, sizeof name, "Generated entry number %06d.text", i);
        break;
    }
    const int fd = ::open((directory / name).c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    if (fd < 0) {
      std::perror(name);
      return false;
    }
    ::close(fd);
  }
  return true;
}

double Milliseconds(Clock::duration elapsed) {
  return std::chrono::duration<double, std::milli>(elapsed).count();
}

double Median(std::vector<double> values) {
  if (values.empty()) {
    return 0;
  }
  std::sort(values.begin(), values.end());
  const std::size_t middle = values.size() / 2;
  return values.size() % 2 != 0 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// One ReadDirectory into a fresh arena; gives the entries read.
USHORT ReadOnce(ProgramData& program) {
  AllocateArena(program);
  ReadDirectory(program);
  const USHORT count = program.list.EntryCount;
  ResetForRefresh(program);
  return count;
}

// The host's own listing of the directory, names only: the floor under both.
unsigned ListOnce(const fs::path& directory) {
  unsigned names = 0;
  if (DIR* stream = ::opendir(directory.c_str())) {
    while (::readdir(stream) != nullptr) {
      ++names;
    }
    ::closedir(stream);
  }
  return names;
}

// One whole search; gives the entries returned.
unsigned SearchOnce(const char* search_path) {
  HDIR handle = HDIR_CREATE;
  FILEFINDBUF record{};
  USHORT count = 1;
  unsigned entries = 0;
  USHORT result = DosFindFirst(search_path, &handle, FILE_HIDDEN | FILE_SYSTEM | FILE_DIRECTORY,
                               &record, sizeof record, &count, 0);
  while (result == NO_ERROR) {
    ++entries;
    result = DosFindNext(handle, &record, sizeof record, &count);
  }
  DosFindClose(handle);
  return entries;
}

// Times both on a directory and prints one line that starts with `what`.
void Measure(const fs::path& directory, const std::string& what, int runs, bool read_only = false) {
  TestHost host;
  Platform platform(host);
  InstallPlatform(&platform);
  platform.drives['C'] = Drive{directory.string(), ""};
  static constexpr char kSearchPath[] = "C:\\*.*";

  ProgramData program;
  std::memcpy(program.control.SearchBuffer.data(), kSearchPath, sizeof kSearchPath);
  USHORT read = ReadOnce(program);
  std::vector<double> read_ms;
  for (int run = 0; run < runs; ++run) {
    const auto start = Clock::now();
    read = ReadOnce(program);
    read_ms.push_back(Milliseconds(Clock::now() - start));
  }

  unsigned searched = read_only ? 0 : SearchOnce(kSearchPath);
  std::vector<double> search_ms;
  for (int run = 0; run < runs && !read_only; ++run) {
    const auto start = Clock::now();
    searched = SearchOnce(kSearchPath);
    search_ms.push_back(Milliseconds(Clock::now() - start));
  }
  InstallPlatform(nullptr);

  std::vector<double> list_ms;
  for (int run = 0; run < runs; ++run) {
    const auto start = Clock::now();
    ListOnce(directory);
    list_ms.push_back(Milliseconds(Clock::now() - start));
  }
  std::printf(
      "%s: ReadDirectory %7.2f ms (%u entries), whole search %7.2f ms (%u), host readdir "
      "alone %6.2f ms\n",
      what.c_str(), Median(read_ms), unsigned{read}, Median(search_ms), searched, Median(list_ms));
}

void MeasureGenerated(int count, NameKind kind, int runs) {
  std::optional<TempDir> generated;
  try {
    generated.emplace((fs::temp_directory_path() / "dirview-bench-XXXXXX").string());
  } catch (const std::system_error& error) {
    std::fprintf(stderr, "%s\n", error.what());
    std::exit(1);
  }
  const fs::path directory = generated->path();
  if (MakeEntries(directory, count, kind)) {
    static constexpr const char* kKinds[] = {"upper", "lower", "long "};
    char what[64];
    std::snprintf(what, sizeof what, "%7d entries, %s names", count,
                  kKinds[static_cast<int>(kind)]);
    Measure(directory, what, runs);
  }
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 11;
  std::printf("median of %d runs\n", runs);
  if (argc > 2) {
    Measure(argv[2], argv[2], runs, argc > 3 && std::strcmp(argv[3], "read") == 0);
    return 0;
  }
  for (const int count : {1000, 100000}) {
    for (const NameKind kind : {NameKind::kUpper, NameKind::kLower, NameKind::kLong}) {
      MeasureGenerated(count, kind, runs);
    }
  }
  return 0;
}
