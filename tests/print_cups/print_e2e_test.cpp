// F5 in the real dirview binary on an emulated terminal, printing on a private
// scheduler: the printout is the listing on screen, and the status row shows
// the path again afterwards.
#include <cups/cups.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "clean_exit.h"
#include "print_cups/private_spooler.h"
#include "support/temp_dir.h"
#include "terminal_harness.h"

namespace fs = std::filesystem;

namespace {

// The queue's name is also the file name Captured() reads under the spooler's out folder, and the
// refusal message expected in the RefusedOnSigterm case spells it out, so a new name must be
// changed there too.
constexpr char kQueue[] = "listing";
// With "." and ".." this makes 32 entries: 21 fill screen rows 2 to 22 and 11 are left for a
// second page. Three-digit numbers, 100 to 129, keep name order and number order the same.
constexpr int kFiles = 30;

// Splits a printout at its CR LF line ends.
std::vector<std::string> PrintedLines(const std::string& printout) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  // The search runs before each test of the loop, and start then skips the two bytes of the line
  // end. "a\r\n\r\n" gives "a" and "", so empty lines are kept.
  for (std::size_t end; (end = printout.find("\r\n", start)) != std::string::npos;
       start = end + 2) {
    lines.push_back(printout.substr(start, end - start));
  }
  // Bytes after the last CR LF are not returned as a line; they fail here instead. The check is
  // not fatal, as a fatal one cannot be used in a function that returns a value.
  EXPECT_EQ(start, printout.size()) << "the printout ends with a line end";
  return lines;
}

// The cells of a row from a column on, as UTF-8.
std::string Cells(const e2e::Terminal& terminal, int row, int from, int count) {
  std::string text;
  // Counts cells, not bytes: a cell's text may take several bytes in UTF-8, so a substring of the
  // row could cut at the wrong place.
  for (int column = from; column < from + count; ++column) {
    text += terminal.Cell(row, column).text;
  }
  return text;
}

// Gives each test its own folder of files, scheduler and terminal. SetUp only starts the
// scheduler; the test adds its queue and brings the spooler into the state it needs, then calls
// StartViewer.
class PrintEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    // The sizes run from 0 to 1073 bytes in steps of 37, so no two files have the same size and a
    // row printed for the wrong file shows.
    for (int i = 0; i < kFiles; ++i) {
      std::ofstream(folder_ / ("FILE" + std::to_string(100 + i) + ".TXT"))
          << std::string(static_cast<std::size_t>(i * 37), 'x');
    }
    // A fatal failure in SetUp keeps the test body from running, so no test goes on without a
    // scheduler.
    ASSERT_TRUE(spooler.Start()) << spooler.error();
  }

  // Returns once the path row is shown, so a key pressed next meets a drawn screen. The working
  // directory in the options is overwritten; the rest, such as the environment, is kept. The
  // reference lasts as long as the terminal member holds this object.
  e2e::Terminal& StartViewer(e2e::TerminalOptions options = {}) {
    options.working_directory = folder_.string();
    terminal = std::make_unique<e2e::Terminal>(options);
    EXPECT_TRUE(terminal->Start({DIRVIEW_BINARY}));
    EXPECT_TRUE(terminal->WaitForText(24, PathRow())) << terminal->Dump();
    return *terminal;
  }

  // Uses only the last part of the folder's path, so it fits a folder directly under /tmp:
  // /tmp/abc gives C:\tmp\abc\*.*.
  std::string PathRow() const { return "C:\\tmp\\" + folder_.filename().string() + "\\*.*"; }

  // Waits for the spooler's jobs to end: one, and printed.
  void ExpectOneJobPrinted(const e2e::Terminal& screen) {
    std::vector<SpooledJob> jobs;
    ASSERT_TRUE(spooler.WaitForJobsToEnd(jobs)) << screen.Dump();
    // The list holds finished jobs as well, so a printout sent twice fails here.
    ASSERT_EQ(jobs.size(), 1u);
    // WaitForJobsToEnd also takes canceled and aborted jobs as ended; only this check tells that
    // the job was printed.
    EXPECT_EQ(jobs[0].state, IPP_JSTATE_COMPLETED);
  }

  void ExpectCleanExit() { e2e::ExpectCleanExit(*terminal); }

  // The environment that preloads the module hiding the CUPS library.
  std::vector<std::pair<std::string, std::string>> WithoutCupsLibrary() const {
    // The module goes into the viewer's environment alone. The test's own process keeps its CUPS
    // library and can still ask the scheduler for jobs.
    return e2e::PreloadEnvironment(NO_CUPS_PRELOAD, preload_folder_.path());
  }

  // A short name, so the path row shows the folder as it is.
  TempDir temp_{kShortTempPattern};
  // Kept apart from folder_, where any further file would become an entry of the listing.
  TempDir preload_folder_{kShortTempPattern};
  // Initialized from temp_, so it must stay declared after it.
  const fs::path folder_ = temp_.path();
  PrivateSpooler spooler;
  // Declared last, so it is destroyed first, before the scheduler and the folders the viewer was
  // started with.
  std::unique_ptr<e2e::Terminal> terminal;
};

TEST_F(PrintEndToEnd, F5PrintsTheListingOnScreenAndGivesThePathRowBack) {
  ASSERT_TRUE(spooler.AddQueue(kQueue, true)) << spooler.error();
  e2e::Terminal& screen = StartViewer();
  const std::string screen_before = screen.Dump();

  ASSERT_TRUE(screen.Press("F5"));
  ExpectOneJobPrinted(screen);
  // The job may end before the viewer has redrawn its status row, so the row is waited for before
  // the screen is compared.
  ASSERT_TRUE(screen.WaitFor([&](const e2e::Terminal& t) {
    return t.RowText(24).find(PathRow()) == 0;
  })) << screen.Dump();
  EXPECT_EQ(screen.Cell(24, 0).background, e2e::kBlue);
  EXPECT_FALSE(screen.Cell(24, 0).blink);
  EXPECT_EQ(screen.Dump(), screen_before) << "the page on screen stays";
  EXPECT_EQ(screen.Bells(), 0);

  // Title, volume and path rows as on screen, an empty line, every entry
  // (".", ".." and the files, by name as on screen), an empty line.
  const std::vector<std::string> lines = PrintedLines(spooler.Captured(kQueue));
  const std::size_t entries = kFiles + 2;
  // Three heading rows, an empty line, 32 entries and a closing empty line: 37 lines.
  ASSERT_EQ(lines.size(), 3 + 1 + entries + 1);
  EXPECT_EQ(lines[0], screen.RowText(0));
  EXPECT_EQ(lines[1], screen.RowText(1));
  EXPECT_EQ(lines[2], screen.RowText(24));
  EXPECT_EQ(lines[3], "");
  for (int row = 2; row <= 22; ++row) {
    EXPECT_EQ(lines[static_cast<std::size_t>(row + 2)], Cells(screen, row, 1, 42)) << "row " << row;
  }
  for (std::size_t i = 21; i < entries; ++i) {
    EXPECT_EQ(lines[4 + i].substr(0, 12), "FILE" + std::to_string(100 + i - 2) + " .TXT")
        << "the entries after the page follow in name order";
    EXPECT_EQ(lines[4 + i].size(), 42u);
  }
  EXPECT_EQ(lines.back(), "");
  ExpectCleanExit();
}

// The shared objects mapped into a running process, one path a line.
std::string MappedFiles(pid_t pid) {
  std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
  std::string mapped;
  for (std::string line; std::getline(maps, line);) {
    // Anonymous mappings and names such as [heap] have no slash and are skipped. A library mapped
    // in several segments is listed once for each.
    if (const auto slash = line.find('/'); slash != std::string::npos) {
      mapped += line.substr(slash) + "\n";
    }
  }
  return mapped;
}

TEST_F(PrintEndToEnd, TheCupsLibraryIsLoadedByTheFirstPrintoutOnly) {
  ASSERT_TRUE(spooler.AddQueue(kQueue, true)) << spooler.error();
  e2e::Terminal& screen = StartViewer();
  ASSERT_TRUE(screen.Press("PgDn"));
  // The first page ends with entry 20, FILE118, so FILE119 at the top shows that the viewer has
  // paged and is in use before its map is read.
  ASSERT_TRUE(screen.WaitForText(2, "FILE119 .TXT")) << screen.Dump();
  const std::string before = MappedFiles(screen.Pid());
  // libc is shared in every build, so the map is the real one.
  ASSERT_NE(before.find("/libc.so"), std::string::npos) << before;
  EXPECT_EQ(before.find("libcups"), std::string::npos) << before;

  ASSERT_TRUE(screen.Press("F5"));
  ExpectOneJobPrinted(screen);
  // Read before the clean exit, as the map is there only while the process lives.
  EXPECT_NE(MappedFiles(screen.Pid()).find("libcups"), std::string::npos);
  ExpectCleanExit();
}

// How F5 ends when the printout cannot be opened: the message, the bell and
// the pause, then the path row again.
void ExpectOpenErrorThenPathRow(e2e::Terminal& screen, const std::string& path_row) {
  // Taken before the key is sent, so the time measured covers the whole pause and can only be
  // longer than it.
  const auto pressed = std::chrono::steady_clock::now();
  ASSERT_TRUE(screen.Press("F5"));
  ASSERT_TRUE(screen.WaitForText(24, "PRINTING !         OPEN ERROR ON LPT1 - PRINT TERMINATED !"))
      << screen.Dump();
  EXPECT_EQ(screen.Cell(24, 18).background, e2e::kBlue);
  EXPECT_TRUE(screen.Cell(24, 18).blink);
  EXPECT_TRUE(screen.WaitFor([](const e2e::Terminal& t) { return t.Bells() == 1; }));
  // This wait allows more than the 6000 ms checked below, so a pause that is somewhat too long
  // fails on its measured time.
  ASSERT_TRUE(screen.WaitFor(
      [&](const e2e::Terminal& t) { return t.RowText(24).find(path_row) == 0; }, 8000))
      << screen.Dump();
  const auto shown = std::chrono::steady_clock::now() - pressed;
  EXPECT_GE(shown, std::chrono::milliseconds(3900)) << "the message stays for the pause";
  EXPECT_LT(shown, std::chrono::milliseconds(6000));
}

TEST_F(PrintEndToEnd, WithoutTheCupsLibraryTheViewerWorksAndF5GivesTheOpenError) {
  // The queue is the default and the scheduler runs, which leaves the hidden library as the only
  // reason for the open error.
  ASSERT_TRUE(spooler.AddQueue(kQueue, true)) << spooler.error();
  e2e::TerminalOptions options;
  options.environment = WithoutCupsLibrary();
  e2e::Terminal& screen = StartViewer(std::move(options));
  ASSERT_TRUE(screen.Press("PgDn"));
  ASSERT_TRUE(screen.WaitForText(2, "FILE119 .TXT")) << screen.Dump();

  ExpectOpenErrorThenPathRow(screen, PathRow());
  std::vector<SpooledJob> jobs;
  ASSERT_TRUE(spooler.ListJobs(jobs));
  // An empty list counts only because ListJobs returned true: the scheduler answered and had no
  // job.
  EXPECT_TRUE(jobs.empty());
  EXPECT_EQ(MappedFiles(screen.Pid()).find("libcups"), std::string::npos);
  ExpectCleanExit();
}

TEST_F(PrintEndToEnd, F5WithoutASchedulerShowsTheOpenErrorThenThePathRow) {
  ASSERT_TRUE(spooler.AddQueue(kQueue, true)) << spooler.error();
  // Stopped only after AddQueue, since lpadmin needs a running scheduler.
  spooler.Stop();
  e2e::Terminal& screen = StartViewer();

  ExpectOpenErrorThenPathRow(screen, PathRow());
  ExpectCleanExit();
}

// What the run wrote after it left the alternate screen: with the terminal
// given back, the end's own lines.
std::string WrittenAfterTheScreen(const e2e::Terminal& terminal) {
  const std::string output = terminal.Output();
  // Takes the last switch back from the alternate screen. The result begins with that sequence
  // itself, and is empty while the screen is still shown.
  const std::size_t left = output.rfind("\x1b[?1049l");
  return left == std::string::npos ? "" : output.substr(left);
}

constexpr char kNotPrinted[] = "dirview: the last printout was not printed: ";

// A printout that fails, the way the run ends, and the line it ends with.
struct EndingNoteCase {
  // Also the test's name suffix, so it may hold only letters, digits and underscores.
  const char* name;
  std::function<void(PrivateSpooler&)> arrange;
  bool without_library;
  /// The key typed to end the run ("Esc", "Ctrl-C"), or none and the signal
  /// sent; the signal the run ends by (0 for Esc).
  const char* ending_key;
  int ending_signal;
  // Worked out while the test runs, because the socket path is different for each spooler.
  std::function<std::string(const PrivateSpooler&)> cause;
  friend void PrintTo(const EndingNoteCase& c, std::ostream* out) { *out << c.name; }
};

class EndingNoteTest : public PrintEndToEnd,
                       public ::testing::WithParamInterface<EndingNoteCase> {};

TEST_P(EndingNoteTest, TheLastFailedPrintoutIsNamedOnStandardErrorAfterTheScreen) {
  const EndingNoteCase& c = GetParam();
  c.arrange(spooler);
  e2e::TerminalOptions options;
  if (c.without_library) {
    options.environment = WithoutCupsLibrary();
  }
  e2e::Terminal& screen = StartViewer(std::move(options));
  ExpectOpenErrorThenPathRow(screen, PathRow());
  EXPECT_EQ(WrittenAfterTheScreen(screen), "") << "nothing is said while the screen is shown";

  if (c.ending_key != nullptr) {
    ASSERT_TRUE(screen.Press(c.ending_key));
  } else {
    screen.Signal(c.ending_signal);
  }
  const auto status = screen.WaitForExit();
  ASSERT_TRUE(status.has_value()) << screen.Dump();
  // An end by Esc is no death by signal, so that case expects 0.
  EXPECT_EQ(status->signal, c.ending_signal);
  const std::string after = WrittenAfterTheScreen(screen);
  // The terminal turns the newline into CR LF; the test that sends standard error to a file
  // expects a bare newline.
  const std::string note = kNotPrinted + c.cause(spooler) + "\r\n";
  EXPECT_NE(after.find(note), std::string::npos) << after;
  EXPECT_EQ(after.find(kNotPrinted), after.rfind(kNotPrinted)) << "said once: " << after;
  EXPECT_EQ(after.substr(after.size() - note.size()), note) << "the last thing written";
}

INSTANTIATE_TEST_SUITE_P(
    Causes, EndingNoteTest,
    ::testing::Values(
        EndingNoteCase{"WithoutTheLibraryOnEsc",
                       [](PrivateSpooler& s) { ASSERT_TRUE(s.AddQueue(kQueue, true)); }, true,
                       "Esc", 0,
                       [](const PrivateSpooler&) -> std::string {
                         return "the CUPS library (libcups.so.2) is not installed";
                       }},
        EndingNoteCase{"NoDefaultPrinterOnCtrlC",
                       [](PrivateSpooler& s) { ASSERT_TRUE(s.AddQueue(kQueue, false)); }, false,
                       "Ctrl-C", SIGINT,
                       [](const PrivateSpooler&) -> std::string {
                         return "no default printer (lpstat -d; set one with lpoptions -d NAME)";
                       }},
        EndingNoteCase{"RefusedOnSigterm",
                       [](PrivateSpooler& s) {
                         ASSERT_TRUE(s.AddQueue(kQueue, true));
                         ASSERT_TRUE(s.RejectJobs(kQueue));
                       },
                       false, nullptr, SIGTERM,
                       [](const PrivateSpooler&) -> std::string {
                         return "the printer refused the job: Destination \"listing\" is not "
                                "accepting jobs.";
                       }},
        EndingNoteCase{"SpoolerStoppedOnSighup",
                       [](PrivateSpooler& s) {
                         ASSERT_TRUE(s.AddQueue(kQueue, true));
                         s.Stop();
                       },
                       false, nullptr, SIGHUP,
                       [](const PrivateSpooler& s) {
                         return "the print server at " + s.socket_path() + " cannot be reached";
                       }}),
    [](const ::testing::TestParamInfo<EndingNoteCase>& c) { return std::string(c.param.name); });

TEST_F(PrintEndToEnd, APrintoutThatWentThroughLeavesNoLineEvenAfterAFailedOne) {
  ASSERT_TRUE(spooler.AddQueue(kQueue, true)) << spooler.error();
  spooler.Stop();
  e2e::Terminal& screen = StartViewer();
  ExpectOpenErrorThenPathRow(screen, PathRow());

  // The same folder and socket are used again. The queue was written to disk at once, so it is
  // still there and is not added a second time.
  ASSERT_TRUE(spooler.Start()) << spooler.error();
  ASSERT_TRUE(screen.Press("F5"));
  ExpectOneJobPrinted(screen);
  ASSERT_TRUE(screen.WaitFor([&](const e2e::Terminal& t) {
    return t.RowText(24).find(PathRow()) == 0;
  })) << screen.Dump();

  ExpectCleanExit();
  const std::string after = WrittenAfterTheScreen(screen);
  EXPECT_EQ(after.find("dirview"), std::string::npos) << after;
}

TEST_F(PrintEndToEnd, TheLineGoesToStandardErrorWhereverThatLeads) {
  ASSERT_TRUE(spooler.AddQueue(kQueue, false)) << spooler.error();
  // In the spooler's folder, so that the file does not appear in the listing.
  const std::string errors = (fs::path(spooler.folder()) / "errors").string();
  e2e::TerminalOptions options;
  options.working_directory = folder_.string();
  terminal = std::make_unique<e2e::Terminal>(options);
  // The shell takes the binary as $0 and the file as $1, so neither path needs quoting inside the
  // script. With exec the viewer replaces the shell, so the signal and the exit status below are
  // the viewer's own.
  ASSERT_TRUE(terminal->Start({"/bin/sh", "-c", "exec \"$0\" 2>\"$1\"", DIRVIEW_BINARY, errors}));
  ASSERT_TRUE(terminal->WaitForText(24, PathRow())) << terminal->Dump();
  ExpectOpenErrorThenPathRow(*terminal, PathRow());

  terminal->Signal(SIGTERM);
  const auto status = terminal->WaitForExit();
  ASSERT_TRUE(status.has_value()) << terminal->Dump();
  EXPECT_EQ(status->signal, SIGTERM);
  std::ifstream file(errors);
  const std::string written(std::istreambuf_iterator<char>(file), {});
  EXPECT_EQ(written, std::string(kNotPrinted) +
                         "no default printer (lpstat -d; set one with lpoptions -d NAME)\n");
  EXPECT_EQ(terminal->Output().find(kNotPrinted), std::string::npos);
}

// The line goes only as far as the terminal takes it: a terminal that takes
// no output keeps neither the signal's end nor the line's write waiting.
TEST_F(PrintEndToEnd, TheLineNeverHoldsTheEndOfARunWhoseTerminalTakesNoOutput) {
  ASSERT_TRUE(spooler.AddQueue(kQueue, false)) << spooler.error();
  e2e::Terminal& screen = StartViewer();
  ExpectOpenErrorThenPathRow(screen, PathRow());
  ASSERT_TRUE(screen.HoldOutput(true));
  // Gives the viewer a new page to write while the terminal takes nothing, so the signal finds it
  // with output pending.
  ASSERT_TRUE(screen.Press("PgDn"));
  ASSERT_TRUE(screen.WaitForQuiet(200));

  screen.Signal(SIGTERM);
  const auto status = screen.WaitForExit();
  ASSERT_TRUE(status.has_value()) << "the run did not end while its output was held";
  EXPECT_EQ(status->signal, SIGTERM);
  EXPECT_TRUE(screen.HoldOutput(false));
}

TEST_F(PrintEndToEnd, AFaultAfterAFailedPrintoutEndsWithoutTheLine) {
  ASSERT_TRUE(spooler.AddQueue(kQueue, false)) << spooler.error();
  e2e::Terminal& screen = StartViewer();
  ExpectOpenErrorThenPathRow(screen, PathRow());

  screen.Signal(SIGSEGV);
  const auto status = screen.WaitForExit();
  ASSERT_TRUE(status.has_value()) << screen.Dump();
  EXPECT_EQ(status->signal, SIGSEGV);
  // Searches the whole output, so the check does not depend on the alternate screen having been
  // left.
  EXPECT_EQ(screen.Output().find(kNotPrinted), std::string::npos) << screen.Output();
}

}  // namespace
