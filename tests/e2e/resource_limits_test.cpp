// The binary under real resource limits (prlimit): address space that runs
// out is a notice or one line and status 1, never an abort; descriptors that
// run out are never a missing path nor an unknown terminal. Every limit is
// taken from a baseline measured on this build: the least limit under which
// a small directory is listed or shown.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "clean_exit.h"
#include "support/temp_dir.h"
#include "terminal_harness.h"

namespace {

namespace fs = std::filesystem;

constexpr char kPrlimit[] = "/usr/bin/prlimit";
constexpr std::uint64_t kMebibyte = 1 << 20;
/// How fine the least address space is found.
constexpr std::uint64_t kAddressSpaceStep = 64 * 1024;
/// Far more than any run here needs.
constexpr std::uint64_t kMostAddressSpace = std::uint64_t{1} << 32;
constexpr int kMostDescriptors = 256;
/// Entries of the large directory: every one gets an alias.
constexpr int kLargeEntries = 30000;

// The least value in (low, high] for which `holds` holds, it holding for
// every larger one; high itself when it holds nowhere below.
std::uint64_t LeastWhere(std::uint64_t low, std::uint64_t high, std::uint64_t step,
                         const std::function<bool(std::uint64_t)>& holds) {
  while (high - low > step) {
    const std::uint64_t middle = low + (high - low) / 2;
    (holds(middle) ? high : low) = middle;
  }
  return high;
}

// The listing's header rows, an empty line, the entry lines and an empty
// line: the count of entry lines, or -1 when the text is not so made.
int EntryLines(const std::string& out) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = out.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(out.substr(start, end - start));
  }
  if (start != out.size() || lines.size() < 5 || !lines[3].empty() || !lines.back().empty()) {
    return -1;
  }
  return static_cast<int>(lines.size()) - 5;
}

class ResourceLimitsTest : public ::testing::Test {
 protected:
  ResourceLimitsTest() {
    small = fs::path(root.path()) / "SMALL";
    large = fs::path(root.path()) / "LARGE";
    fs::create_directory(small);
    fs::create_directory(large);
    for (const char* name : {"ALPHA.TXT", "BETA.TXT", "GAMMA.TXT"}) {
      root.MakeFile(std::string("SMALL/") + name, "x");
    }
  }

  void MakeLargeDirectory() {
    for (int i = 0; i < kLargeEntries; ++i) {
      root.MakeFile("LARGE/entry with a long name " + std::to_string(i) + ".text");
    }
  }

  // The listing of a directory under a limit ("--as=N", "--nofile=N").
  e2e::CapturedRun ListUnder(const std::string& limit, const fs::path& directory) {
    return e2e::RunWithoutTerminal(
        {kPrlimit, limit, "--", DIRVIEW_BINARY, directory.string() + "/"});
  }

  // The viewer on a directory under a limit, until it shows `shown` on a list
  // row, a notice on the status row, or a line of its own; false when none
  // of these came.
  bool ViewUnder(const std::string& limit, const fs::path& directory, const std::string& shown) {
    terminal = std::make_unique<e2e::Terminal>();
    if (!terminal->Start({kPrlimit, limit, "--", DIRVIEW_BINARY, directory.string() + "/"})) {
      return false;
    }
    return terminal->WaitFor([&shown](const e2e::Terminal& t) {
      const std::string screen = t.Text();
      return screen.find(shown) != std::string::npos ||
             screen.find("dirview:") != std::string::npos ||
             t.RowText(24).find(" !") != std::string::npos;
    });
  }

  bool ViewerShows(const std::string& text) const {
    return terminal->Text().find(text) != std::string::npos;
  }

  // Esc, and the end with status 0 and the terminal given back.
  void ExpectCleanExit() { e2e::ExpectCleanExit(*terminal); }

  // The exit of a viewer that ended at once: status 1, the terminal as it was.
  void ExpectFailedStart() {
    const auto status = terminal->WaitForExit();
    ASSERT_TRUE(status.has_value()) << terminal->Dump();
    EXPECT_TRUE(status->exited && status->code == 1) << terminal->Dump();
    EXPECT_FALSE(terminal->AltScreen());
  }

  TempDir root{kShortTempPattern};
  fs::path small;
  fs::path large;
  std::unique_ptr<e2e::Terminal> terminal;
};

std::string AddressSpace(std::uint64_t bytes) {
  return "--as=" + std::to_string(bytes);
}

std::string Descriptors(std::uint64_t count) {
  return "--nofile=" + std::to_string(count);
}

#if defined(DIRVIEW_SANITIZED)
#define SKIP_WHEN_SANITIZED(reason) GTEST_SKIP() << reason
#else
#define SKIP_WHEN_SANITIZED(reason) static_cast<void>(0)
#endif
constexpr char kSanitizersAddressSpace[] =
    "the sanitizers reserve more address space than any limit here allows";
constexpr char kSanitizersDescriptors[] =
    "the sanitizers' checks need descriptors of their own (the undefined-behaviour checker "
    "reads memory through a pipe), which the limits here take away";

TEST_F(ResourceLimitsTest, ListingOutOfMemorySaysSoWithItsHeaderRowsAndStatusOne) {
  SKIP_WHEN_SANITIZED(kSanitizersAddressSpace);
  const auto lists = [this](const fs::path& directory) {
    return [this, directory](std::uint64_t limit) {
      const e2e::CapturedRun run = ListUnder(AddressSpace(limit), directory);
      return run.status && run.status->exited && run.status->code == 0;
    };
  };
  const std::uint64_t baseline =
      LeastWhere(kMebibyte, kMostAddressSpace, kAddressSpaceStep, lists(small));
  MakeLargeDirectory();
  const std::uint64_t whole =
      LeastWhere(baseline, kMostAddressSpace, kAddressSpaceStep, lists(large));
  ASSERT_GT(whole, baseline + kMebibyte) << "the large directory takes memory of its own";

  const std::regex failure_line(R"(dirview: C:\\.*\\LARGE\\\*\.\*: NOT ENOUGH MEMORY !\n)");
  bool search_failed = false;
  bool reading_stopped = false;
  constexpr int kSteps = 32;
  for (int step = 0; step < kSteps; ++step) {
    const std::uint64_t limit = baseline + (whole - baseline) * step / kSteps;
    SCOPED_TRACE(limit);
    const e2e::CapturedRun run = ListUnder(AddressSpace(limit), large);
    ASSERT_TRUE(run.status.has_value());
    ASSERT_TRUE(run.status->exited) << "signal " << run.status->signal << ": " << run.err;
    const int entries = EntryLines(run.out);
    ASSERT_GE(entries, 0) << run.out;
    if (run.status->code == 0) {
      continue;
    }
    EXPECT_EQ(run.status->code, 1) << run.err;
    EXPECT_TRUE(std::regex_match(run.err, failure_line)) << run.err;
    // A failed first search lists nothing; reading that stopped lists the
    // entries before it.
    (entries == 0 ? search_failed : reading_stopped) = true;
  }
  EXPECT_TRUE(search_failed) << "no limit made the first search fail";
  EXPECT_TRUE(reading_stopped) << "no limit stopped the reading after the first entries";
}

TEST_F(ResourceLimitsTest, ViewerOutOfMemorySaysSoAndReadsAgainOnF9) {
  SKIP_WHEN_SANITIZED(kSanitizersAddressSpace);
  const std::uint64_t baseline =
      LeastWhere(kMebibyte, kMostAddressSpace, kAddressSpaceStep, [this](std::uint64_t limit) {
        const bool shown = ViewUnder(AddressSpace(limit), small, "ALPHA") && ViewerShows("ALPHA");
        terminal.reset();
        return shown;
      });
  MakeLargeDirectory();
  ASSERT_TRUE(ViewUnder(AddressSpace(baseline), large, "never shown")) << terminal->Dump();
  ASSERT_TRUE(terminal->WaitForText(24, "NOT ENOUGH MEMORY !")) << terminal->Dump();
  EXPECT_TRUE(terminal->WaitFor([](const e2e::Terminal& t) { return t.Bells() == 1; }));
  terminal->Press("F9");
  ASSERT_TRUE(terminal->WaitFor([](const e2e::Terminal& t) { return t.Bells() == 2; }))
      << "F9 reads again, and says so again\n"
      << terminal->Dump();
  EXPECT_NE(terminal->RowText(24).find("NOT ENOUGH MEMORY !"), std::string::npos);
  ExpectCleanExit();

  // Above it, up to where the whole directory is shown, memory runs out
  // wherever it may: a notice over what was read, or one line and status 1
  // with the terminal given back; never an abort.
  const std::uint64_t whole =
      LeastWhere(baseline, kMostAddressSpace, kAddressSpaceStep, [this](std::uint64_t limit) {
        // The list is full: it says so.
        const bool shown = ViewUnder(AddressSpace(limit), large, "never shown") &&
                           terminal->RowText(24).find("LIST FULL") != std::string::npos;
        terminal.reset();
        return shown;
      });
  bool reading_stopped = false;
  constexpr int kSteps = 16;
  for (int step = 1; step < kSteps; ++step) {
    const std::uint64_t limit = baseline + (whole - baseline) * step / kSteps;
    SCOPED_TRACE(limit);
    ASSERT_TRUE(ViewUnder(AddressSpace(limit), large, "never shown")) << terminal->Dump();
    if (ViewerShows("dirview:")) {
      ExpectFailedStart();
      continue;
    }
    if (terminal->RowText(24).find("NOT ENOUGH MEMORY !") != std::string::npos &&
        terminal->RowText(2).find(".") == 1) {
      reading_stopped = true;
    }
    ExpectCleanExit();
  }
  EXPECT_TRUE(reading_stopped) << "no limit stopped the reading after the first entries";
}

// Curses builds its table of capability names at its first lookup of a name
// and reads it unchecked, so the viewer has it built before the directory is
// read; where its memory cannot be had, the viewer says so and ends.
TEST_F(ResourceLimitsTest, ViewerWithoutMemoryForTheCapabilityNamesSaysSoAndEnds) {
#if defined(DIRVIEW_CURSES_LINKED_IN)
  GTEST_SKIP() << "curses is linked into the program, so no preloaded module stands in for "
                  "its table's builder; the builds that load it run this";
#endif
  const TempDir preload_folder{kShortTempPattern};
  e2e::TerminalOptions options;
  options.environment = e2e::PreloadEnvironment(NO_CAPABILITY_NAMES_PRELOAD, preload_folder.path());
  terminal = std::make_unique<e2e::Terminal>(std::move(options));
  ASSERT_TRUE(terminal->Start({DIRVIEW_BINARY, small.string() + "/"}));
  ASSERT_TRUE(terminal->WaitForText(0, "dirview: not enough memory for the terminal"))
      << terminal->Dump();
  ExpectFailedStart();
  EXPECT_FALSE(terminal->EverAltScreen());
  EXPECT_EQ(terminal->RowText(1).find_first_not_of(' '), std::string::npos) << terminal->Dump();
}

TEST_F(ResourceLimitsTest, ListingWithoutDescriptorsSaysSearchFailedAndWhy) {
  SKIP_WHEN_SANITIZED(kSanitizersDescriptors);
  const auto lists = [this](std::uint64_t limit) {
    const e2e::CapturedRun run = ListUnder(Descriptors(limit), small);
    return run.status && run.status->exited && run.status->code == 0;
  };
  const std::uint64_t baseline = LeastWhere(0, kMostDescriptors, 1, lists);
  const e2e::CapturedRun run = ListUnder(Descriptors(baseline - 1), small);
  ASSERT_TRUE(run.status.has_value());
  EXPECT_TRUE(run.status->exited && run.status->code == 1) << run.err;
  EXPECT_EQ(EntryLines(run.out), 0) << run.out;
  EXPECT_TRUE(std::regex_match(
      run.err,
      std::regex(R"(dirview: C:\\.*\\SMALL\\\*\.\*: SEARCH FAILED ! \(too many open files\)\n)")))
      << run.err;
}

TEST_F(ResourceLimitsTest, ViewerWithoutDescriptorsNeverBlamesThePathOrTheTerminalType) {
  SKIP_WHEN_SANITIZED(kSanitizersDescriptors);
  const auto shows = [this](std::uint64_t limit) {
    const bool shown = ViewUnder(Descriptors(limit), small, "ALPHA") && ViewerShows("ALPHA");
    terminal.reset();
    return shown;
  };
  const std::uint64_t baseline = LeastWhere(0, kMostDescriptors, 1, shows);
  // Below the baseline down to where the program's loader itself fails: a
  // notice that the search failed, or one line that names the cause. The
  // terminal is taken over while the directory is read, so how many
  // descriptors are open at once varies from run to run: just below the
  // baseline, the whole screen may still come.
  int failures_named = 0;
  for (std::uint64_t limit = baseline - 1; limit > 0; --limit) {
    SCOPED_TRACE(limit);
    ASSERT_TRUE(ViewUnder(Descriptors(limit), small, "ALPHA")) << terminal->Dump();
    // The loader's line names the binary's path, so it may wrap.
    const std::string screen = terminal->Text();
    if (screen.find("error while loading shared libraries") != std::string::npos) {
      break;
    }
    if (terminal->RowText(24).find("SEARCH FAILED !") != std::string::npos) {
      ++failures_named;
      ExpectCleanExit();
      continue;
    }
    EXPECT_EQ(terminal->RowText(24).find(" !"), std::string::npos) << terminal->Dump();
    if (screen.find("ALPHA") != std::string::npos && screen.find("dirview:") == std::string::npos) {
      ExpectCleanExit();
      continue;
    }
    ++failures_named;
    EXPECT_NE(screen.find("Too many open files"), std::string::npos) << terminal->Dump();
    ExpectFailedStart();
  }
  EXPECT_GT(failures_named, 0) << "no limit below the baseline made the start fail";
}

}  // namespace
