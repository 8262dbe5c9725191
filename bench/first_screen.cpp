// Times dirview end to end in an emulated 80 x 25 terminal: from the start of
// the process until its first page is on the screen, and until Esc has ended
// it, on directories of 21, 1,600 and 100,000 entries; with the peak memory.
// The floor is `ls -la` of the same directory into a file.
//
//   build/bench/bench_first_screen [runs]
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "support/temp_dir.h"
#include "terminal_harness.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

double MillisecondsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The peak resident size of a running process, in KiB.
long PeakMemory_kib(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) {
      return std::strtol(line.c_str() + 6, nullptr, 10);
    }
  }
  return -1;
}

void MakeDirectory(const fs::path& dir, int entries) {
  fs::create_directories(dir);
  for (int i = 0; i < entries; ++i) {
    const std::string name = (dir / ("F" + std::to_string(100000 + i) + ".DAT")).string();
    const int fd = ::open(name.c_str(), O_CREAT | O_WRONLY, 0644);
    if (fd >= 0) {
      ::close(fd);
    }
  }
}

// One run of `ls -la dir > file`, in ms.
double TimeLs(const fs::path& dir, const fs::path& out) {
  const auto start = Clock::now();
  const pid_t child = ::fork();
  if (child == 0) {
    const int fd = ::open(out.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
    ::dup2(fd, 1);
    ::execlp("ls", "ls", "-la", dir.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return MillisecondsSince(start);
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
  std::optional<TempDir> base_directory;
  try {
    base_directory.emplace((fs::temp_directory_path() / "dvbXXXXXX").string());
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s\n", error.what());
    return 1;
  }
  const fs::path base = base_directory->path();
  std::printf("%9s %14s %12s %12s %12s\n", "entries", "first page ms", "exit ms", "peak KiB",
              "ls -la ms");
  for (const int entries : {21, 1600, 100000}) {
    const fs::path dir = base / ("d" + std::to_string(entries));
    MakeDirectory(dir, entries);
    std::vector<double> first_page, exit_time, ls_time;
    long peak = 0;
    for (int run = 0; run < runs; ++run) {
      e2e::TerminalOptions options;
      options.working_directory = dir.string();
      e2e::Terminal terminal(options);
      const auto start = Clock::now();
      if (!terminal.Start({DIRVIEW_BINARY})) {
        std::fprintf(stderr, "cannot start %s\n", DIRVIEW_BINARY);
        return 1;
      }
      // The first page is up when its first and last list rows show entries
      // and the bottom row has been written.
      const int last_row = std::min(22, 2 + entries + 2 - 1);
      const bool shown = terminal.WaitFor(
          [&](const e2e::Terminal& t) {
            return t.RowText(last_row).substr(1, 1) != " " && t.RowText(24).substr(0, 1) != " ";
          },
          20000);
      if (!shown) {
        std::fprintf(stderr, "the first page did not show:\n%s\n", terminal.Dump().c_str());
        return 1;
      }
      first_page.push_back(MillisecondsSince(start));
      peak = std::max(peak, PeakMemory_kib(terminal.Pid()));
      terminal.Press("Esc");
      if (!terminal.WaitForExit(10000)) {
        std::fprintf(stderr, "dirview did not end after Esc\n");
        return 1;
      }
      exit_time.push_back(MillisecondsSince(start));
      ls_time.push_back(TimeLs(dir, base / "ls.out"));
    }
    std::printf("%9d %14.1f %12.1f %12ld %12.1f\n", entries, Median(first_page), Median(exit_time),
                peak, Median(ls_time));
  }
  return 0;
}
