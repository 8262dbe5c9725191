/*
 * Prints listings through CupsPrinter to a private CUPS scheduler and checks the bytes that
 * arrive, the state of the jobs and the reports on failure. The first tests cover the conversion
 * from code page to UTF-8 on its own. The fixture then starts a spooler, and tests add a queue,
 * call PrintListing, wait for the jobs to end and read what the queue captured. Failures are
 * arranged before the open, by a missing library, or by pausing or killing the scheduler, and each
 * must end in the matching report on the status row.
 */
#include "platform/host/cups_printer.h"

#include <cups/cups.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "print/printout.h"
#include "print_cups/private_spooler.h"
#include "support/print_test_support.h"
#include "support/test_host.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr char kQueue[] = "listing";
constexpr char kJobTitle[] = "dirview listing";

// The bytes of one write as the printer sends them on: through the device's
// conversion.
std::string Converted(const std::string& code_page) {
  // The length is passed on, so a zero byte is converted like the others instead of ending the
  // text.
  return PrinterText(reinterpret_cast<const BYTE*>(code_page.data()),
                     static_cast<USHORT>(code_page.size()));
}

TEST(PrinterTextTest, GivesEachCodePageByteAsTheCharacterTheScreenShows) {
  const struct {
    // A std::string rather than a character pointer, because the row with a single zero byte needs
    // an explicit length; as a plain literal it would be empty.
    std::string bytes;
    std::string utf8;
  } cases[] = {
      {"PLAIN TEXT 123", "PLAIN TEXT 123"},
      {"\r\n", "\r\n"},
      {"CAF\x82", "CAF\xC3\xA9"},                // e acute
      {"R\x90SUM\x90", "R\xC3\x89SUM\xC3\x89"},  // E acute
      {"\x10", "\xE2\x96\xBA"},                  // the cut marker
      {std::string("\x00", 1), " "},
      {"\xB3\xC4", "\xE2\x94\x82\xE2\x94\x80"},  // box drawing
      {"\xFF", "\xC2\xA0"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Converted(c.bytes), c.utf8) << c.bytes;
  }
}

TEST(PrinterTextTest, OnlyAWriteOfExactlyCrLfIsALineEnd) {
  // CR shows as a note, LF as an inverse circle.
  const std::string cr = "\xE2\x99\xAA";
  const std::string lf = "\xE2\x97\x99";
  // The rule looks at the write as a whole: two line ends in one write come out as four glyphs,
  // and so does a CR LF pair with anything before or after it lose its meaning as a line end.
  const struct {
    std::string bytes;
    std::string utf8;
  } cases[] = {
      {"\r\n", "\r\n"},
      {"\r", cr},
      {"\n", lf},
      {"\n\r", lf + cr},
      {"\r\n\r\n", cr + lf + cr + lf},
      {"\r\nX", cr + lf + "X"},
      {"X\r\n", "X" + cr + lf},
      {"C:\\A\r\nFORGED LINE\\*.*", "C:\\A" + cr + lf + "FORGED LINE\\*.*"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Converted(c.bytes), c.utf8) << c.bytes;
  }
}

class CupsPrintTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The spooler's reasons in its own English, whatever the caller's locale.
    ::setenv("LC_ALL", "C", 1);
    InstallPlatform(&platform);
    // A fatal failure in SetUp keeps the test body from running, so no test prints without its own
    // scheduler.
    ASSERT_TRUE(spooler.Start()) << spooler.error();
    host.printer = &printer;
    SetExampleHeaderRows(program);
    program.control.PathRow = Row("C:\\R\x90SUM\x90\\*.*");
    // The last of the 80 columns, so the converted row must still end with the marker although the
    // accented letters before it have grown to two bytes.
    program.control.PathRow[79] = '\x10';
  }
  void TearDown() override { InstallPlatform(nullptr); }

  // Prints and tells how long it took.
  Clock::duration TimedPrintListing() {
    // A steady clock, so a change of the system time cannot upset the limits checked on the
    // result.
    const auto start = Clock::now();
    PrintListing(program);
    return Clock::now() - start;
  }

  // What the printout of the current list sends, converted as the printer is.
  std::string ExpectedPrintout() {
    // Prints the same list to a recorder, so nothing goes to the spooler, then makes the fixture's
    // CUPS printer the host's printer again. A test that wants another printer must therefore set
    // it after this call.
    RecordingPrinter recording;
    host.printer = &recording;
    PrintListing(program);
    host.printer = &printer;
    std::string printout;
    for (const std::string& write : recording.writes) {
      // Converted write by write: joining the writes first would turn the line ends into glyphs.
      printout += Converted(write);
    }
    return printout;
  }

  void ExpectReported(const std::string& message) {
    // The whole lists are compared, so this holds only when the test has had exactly one failed
    // printout so far.
    EXPECT_EQ(host.status_at_sleep, std::vector<StatusRow>{PrintingStatus(message)});
    EXPECT_EQ(host.beeps, (std::vector<std::pair<USHORT, USHORT>>{{1500, 300}}));
    EXPECT_EQ(host.sleeps, std::vector<ULONG>{4000});
    EXPECT_EQ(CurrentStatusRow(), PathStatus(program));
  }

  // Declared first and so destroyed last, after the printer that talks to it.
  PrivateSpooler spooler;
  StatusWatchingHost host;
  Platform platform{host};
  ProgramData program;
  CupsPrinter printer;
};

TEST_F(CupsPrintTest, OneEntryListingArrivesByteForByteInUtf8) {
  // The second argument makes the queue the default destination, which is where the printer sends
  // a job when PRINTER names no other.
  ASSERT_TRUE(spooler.AddQueue(kQueue, true)) << spooler.error();
  AppendEntry(program, MakeRecord("CAF\x82    .TXT", 1234));

  PrintListing(program);

  std::vector<SpooledJob> jobs;
  // The scheduler works on the job after PrintListing has returned, so the captured output is read
  // only once the job has ended.
  ASSERT_TRUE(spooler.WaitForJobsToEnd(jobs)) << spooler.error();
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(jobs[0].title, kJobTitle);
  EXPECT_EQ(jobs[0].state, IPP_JSTATE_COMPLETED);
  EXPECT_EQ(spooler.Captured(kQueue),
            " DIRVIEW 0.1.0 - DIRECTORY VIEWER                       SYS DATE: 07/09/03 14:05\r\n"
            "VOLSER: DATA        04/25/88 13:05  (OS2/ID:01020304)      1,234,567 BYTES FREE \r\n"
            "C:\\R\xC3\x89SUM\xC3\x89\\*.*                                                   "
            "               \xE2\x96\xBA\r\n"
            "\r\n"
            "CAF\xC3\xA9    .TXT     A    1234 04/25/88 13:05 \r\n"
            "\r\n");
  EXPECT_TRUE(host.beeps.empty());
  EXPECT_TRUE(host.sleeps.empty());
  EXPECT_EQ(CurrentStatusRow(), PathStatus(program));
  EXPECT_EQ(printer.LastFailure(), "");
}

TEST_F(CupsPrintTest, CrAndLfInARowArePrintedAsTheirGlyphsAndStartNoLine) {
  ASSERT_TRUE(spooler.AddQueue(kQueue, true)) << spooler.error();
  program.control.PathRow = Row("C:\\A\r\nFORGED LINE\\*.*");
  AppendEntry(program, MakeRecord("README  .TXT", 1234));

  PrintListing(program);

  std::vector<SpooledJob> jobs;
  ASSERT_TRUE(spooler.WaitForJobsToEnd(jobs)) << spooler.error();
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(jobs[0].state, IPP_JSTATE_COMPLETED);
  const std::string job = spooler.Captured(kQueue);
  // Title, volume and path rows, an empty line, the entry, an empty line.
  std::vector<std::string> lines;
  std::size_t start = 0;
  // Each round cuts one line and moves start past its two-byte end. When no further line end is
  // found, start stands just behind the last one.
  for (std::size_t end; (end = job.find("\r\n", start)) != std::string::npos; start = end + 2) {
    lines.push_back(job.substr(start, end - start));
  }
  // Equal only if the job ends with a line end; bytes left over after it would make start smaller
  // than the size.
  EXPECT_EQ(start, job.size());
  ASSERT_EQ(lines.size(), 6u) << job;
  // 25 bytes: 4 for the start of the path, 3 for each of the two glyphs and 15 for the rest of the
  // text.
  EXPECT_EQ(lines[2].substr(0, 25),
            "C:\\A\xE2\x99\xAA\xE2\x97\x99"
            "FORGED LINE\\*.*");
  for (const std::string& line : lines) {
    // The lines were cut at CR LF pairs, so this also finds a CR or LF standing alone.
    EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos) << line;
  }
  EXPECT_TRUE(host.sleeps.empty());
}

TEST_F(CupsPrintTest, AnOpenPrintoutCountsAsLostUntilItIsFinished) {
  ASSERT_TRUE(spooler.AddQueue(kQueue, true)) << spooler.error();
  ASSERT_TRUE(printer.Open());
  // The failure is set as soon as the printer is open, still stands after the writes, and is
  // cleared by a close that succeeds.
  EXPECT_EQ(printer.LastFailure(), "the job was lost on the way: dirview ended before it was sent");
  const std::string row = "ONE ROW\r\n";
  // Seven bytes of text, then the line end as a write of its own; sent together, the CR and LF
  // would be printed as glyphs.
  ASSERT_TRUE(printer.Write(reinterpret_cast<const BYTE*>(row.data()), 7));
  ASSERT_TRUE(printer.Write(reinterpret_cast<const BYTE*>(row.data() + 7), 2));
  EXPECT_NE(printer.LastFailure(), "");
  ASSERT_TRUE(printer.Close());
  EXPECT_EQ(printer.LastFailure(), "");
  std::vector<SpooledJob> jobs;
  ASSERT_TRUE(spooler.WaitForJobsToEnd(jobs)) << spooler.error();
  EXPECT_EQ(spooler.Captured(kQueue), row);
}

TEST_F(CupsPrintTest, PrinterVariableChoosesTheDestination) {
  ASSERT_TRUE(spooler.AddQueue(kQueue, true)) << spooler.error();
  // Not the default, so a job that arrives here shows that PRINTER takes precedence over the
  // default queue.
  ASSERT_TRUE(spooler.AddQueue("other", false)) << spooler.error();
  ::setenv("PRINTER", "other", 1);
  AppendEntry(program, MakeRecord("README  .TXT", 1234));
  const std::string expected = ExpectedPrintout();

  PrintListing(program);

  std::vector<SpooledJob> jobs;
  ASSERT_TRUE(spooler.WaitForJobsToEnd(jobs));
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(jobs[0].state, IPP_JSTATE_COMPLETED);
  EXPECT_EQ(spooler.Captured("other"), expected);
  // The default queue must stay empty, which rules out a job sent to both.
  EXPECT_EQ(spooler.Captured(kQueue), "");
  EXPECT_TRUE(host.sleeps.empty());
}

// Ways the default destination cannot take a job.
struct OpenFailure {
  const char* name;
  // Runs in the test body, after SetUp has started the spooler. An ASSERT inside it needs a void
  // function and leaves only that function, so the test goes on, though it is marked as failed.
  std::function<void(PrivateSpooler&)> arrange;
  /// Why the printer says the printout was not printed.
  std::function<std::string(const PrivateSpooler&)> failure;
  // GoogleTest finds this through the argument's type and prints the name instead of the raw bytes
  // of the struct.
  friend void PrintTo(const OpenFailure& failure, std::ostream* out) { *out << failure.name; }
};

class CupsOpenErrorTest : public CupsPrintTest,
                          public ::testing::WithParamInterface<OpenFailure> {};

TEST_P(CupsOpenErrorTest, IsReportedAtOnceAndLeavesNoJob) {
  GetParam().arrange(spooler);
  AppendEntry(program, MakeRecord("README  .TXT", 1234));

  const auto took = TimedPrintListing();

  ExpectReported(" OPEN ERROR ON LPT1 - PRINT TERMINATED !");
  EXPECT_LT(took, 2s);
  EXPECT_EQ(printer.LastFailure(), GetParam().failure(spooler));
  std::vector<SpooledJob> jobs;
  // With the scheduler stopped the jobs cannot be listed, so the check applies only to the causes
  // that leave it running.
  if (spooler.ListJobs(jobs)) {
    EXPECT_TRUE(jobs.empty());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Causes, CupsOpenErrorTest,
    ::testing::Values(OpenFailure{"NoDefaultDestination",
                                  [](PrivateSpooler& s) { ASSERT_TRUE(s.AddQueue(kQueue, false)); },
                                  [](const PrivateSpooler&) -> std::string {
                                    return "no default printer (lpstat -d; set one with "
                                           "lpoptions -d NAME)";
                                  }},
                      OpenFailure{"PrinterVariableNamesAMissingQueue",
                                  [](PrivateSpooler& s) {
                                    ASSERT_TRUE(s.AddQueue(kQueue, true));
                                    ::setenv("PRINTER", "missing", 1);
                                  },
                                  [](const PrivateSpooler&) -> std::string {
                                    // The words after the colon are CUPS's own, so this exact
                                    // comparison depends on the locale chosen in SetUp.
                                    return "no default printer: PRINTER environment "
                                           "variable names default destination that does "
                                           "not exist.";
                                  }},
                      OpenFailure{"QueueRejectsJobs",
                                  [](PrivateSpooler& s) {
                                    ASSERT_TRUE(s.AddQueue(kQueue, true));
                                    // The queue exists and is the default, so the destination is
                                    // found and only the job itself is refused.
                                    ASSERT_TRUE(s.RejectJobs(kQueue));
                                  },
                                  [](const PrivateSpooler&) -> std::string {
                                    return "the printer refused the job: Destination "
                                           "\"listing\" is not accepting jobs.";
                                  }},
                      OpenFailure{"NoSchedulerRunning",
                                  [](PrivateSpooler& s) {
                                    ASSERT_TRUE(s.AddQueue(kQueue, true));
                                    // Stopped after the queue was added, so the missing scheduler
                                    // is the one thing wrong.
                                    s.Stop();
                                  },
                                  [](const PrivateSpooler& s) {
                                    // The socket path is known only once the spooler runs, which
                                    // is why the expected text is a function and not a fixed
                                    // string.
                                    return "the print server at " + s.socket_path() +
                                           " cannot be reached";
                                  }}),
    [](const ::testing::TestParamInfo<OpenFailure>& failure) {
      // The name becomes part of the test's name, so it must be unique and made of letters, digits
      // and underscores.
      return std::string(failure.param.name);
    });

TEST_F(CupsPrintTest, MissingCupsLibraryGivesTheOpenErrorAndLeavesNoJob) {
  ASSERT_TRUE(spooler.AddQueue(kQueue, true)) << spooler.error();
  AppendEntry(program, MakeRecord("README  .TXT", 1234));
  // A library name that cannot be loaded stands in for a system without CUPS, while the spooler
  // and its queue are in order.
  CupsPrinter without_library("libcups-missing.so.0");
  host.printer = &without_library;

  PrintListing(program);

  ExpectReported(" OPEN ERROR ON LPT1 - PRINT TERMINATED !");
  std::vector<SpooledJob> jobs;
  // The scheduler is running here, so a list that cannot be read is a failure in itself.
  ASSERT_TRUE(spooler.ListJobs(jobs));
  EXPECT_TRUE(jobs.empty());
  EXPECT_EQ(without_library.LastFailure(),
            "the CUPS library (libcups-missing.so.0) is not installed");
  EXPECT_FALSE(without_library.Open()) << "each open tries to load it again";
}

TEST_F(CupsPrintTest, FrozenSchedulerGivesTheOpenErrorWithinTheTimeout) {
  ASSERT_TRUE(spooler.AddQueue(kQueue, true)) << spooler.error();
  AppendEntry(program, MakeRecord("README  .TXT", 1234));
  spooler.Pause();

  const auto took = TimedPrintListing();
  // Resumed before the checks, so the scheduler runs again whatever they find.
  spooler.Resume();

  ExpectReported(" OPEN ERROR ON LPT1 - PRINT TERMINATED !");
  EXPECT_LT(took, 6500ms);
  // The lower limit shows that the printer waited for an answer; a stopped scheduler gives the
  // same message but is reported at once.
  EXPECT_GT(took, 4s);
  EXPECT_EQ(printer.LastFailure(),
            "the print server at " + spooler.socket_path() + " cannot be reached");
}

// The CUPS printer with the scheduler killed at a chosen write, or on closing.
class KillingPrinter : public PrinterDevice {
 public:
  KillingPrinter(PrinterDevice& inner, PrivateSpooler& spooler)
      : inner_(inner), spooler_(spooler) {}
  bool Open() override { return inner_.Open(); }
  bool Write(const BYTE* bytes, USHORT count) override {
    // Compares the index before counting up: the scheduler dies just before write kill_at_write is
    // passed on, counted from 0. The default of -1 never matches.
    if (writes++ == kill_at_write) {
      spooler_.Kill();
    }
    const bool taken = inner_.Write(bytes, count);
    // Keeps the first failure only; writes has already been counted up, so this write's index is
    // writes - 1.
    if (!taken && failed_write < 0) {
      failed_write = writes - 1;
    }
    return taken;
  }
  bool Close() override {
    if (kill_at_close) {
      spooler_.Kill();
    }
    closed = inner_.Close();
    return closed;
  }

  int kill_at_write = -1;
  bool kill_at_close = false;
  int writes = 0;
  int failed_write = -1;
  // Starts as true, so finding it false proves that Close was called and failed.
  bool closed = true;

 private:
  PrinterDevice& inner_;
  PrivateSpooler& spooler_;
};

struct KillPoint {
  const char* name;
  // The length of the list. A long one leaves many writes after the kill: 1000 entries make 7 +
  // 2000 + 1 = 2008 writes.
  int entries;
  int kill_at_write;  // -1: on closing
  friend void PrintTo(const KillPoint& point, std::ostream* out) { *out << point.name; }
};

class CupsKilledSchedulerTest : public CupsPrintTest,
                                public ::testing::WithParamInterface<KillPoint> {};

TEST_P(CupsKilledSchedulerTest, LosesThePrintoutWithAWriteErrorAndTheNextOneStartsAfresh) {
  const KillPoint& point = GetParam();
  ASSERT_TRUE(spooler.AddQueue(kQueue, true)) << spooler.error();
  for (int i = 0; i < point.entries; ++i) {
    char name[16];
    // The remainder keeps the number within seven digits, so the name is 12 characters and fits: i
    // = 42 gives F0000042.DAT.
    std::snprintf(name, sizeof name, "F%07d.DAT", i % 10000000);
    ASSERT_NE(AppendEntry(program, MakeRecord(name, static_cast<ULONG>(i))), 0);
  }
  // Must come before the killing printer is installed, because it sets the host's printer back to
  // the plain CUPS one.
  const std::string whole_listing = ExpectedPrintout();
  KillingPrinter killing(printer, spooler);
  killing.kill_at_write = point.kill_at_write;
  killing.kill_at_close = point.kill_at_write < 0;
  host.printer = &killing;

  const auto took = TimedPrintListing();

  ExpectReported(" WRITE ERROR ON LPT1 - PRINT TERMINATED !");
  EXPECT_LT(took, 3s);
  if (point.kill_at_write >= 0) {
    // The write at the kill may still be accepted, so the failure is expected at a later one. A
    // value of -1, meaning that no write failed, does not pass either.
    EXPECT_GT(killing.failed_write, point.kill_at_write) << "the writes never failed";
  }
  EXPECT_FALSE(killing.closed);
  // Searching backwards from position 0 can match only at the start, so this tests for the prefix.
  EXPECT_EQ(printer.LastFailure().rfind("the job was lost on the way: ", 0), 0u)
      << printer.LastFailure();
  // Some reason must follow the prefix; its wording is left open, as it can differ with the moment
  // of the kill.
  EXPECT_GT(printer.LastFailure().size(), std::strlen("the job was lost on the way: "));

  // The scheduler back: the lost job is cancelled, the next printout is whole.
  ASSERT_TRUE(spooler.Start()) << spooler.error();
  killing.kill_at_write = -1;
  killing.kill_at_close = false;
  PrintListing(program);

  // Only the first printout's error pause, so the second one ran without a report.
  EXPECT_EQ(host.sleeps.size(), 1u);
  EXPECT_EQ(printer.LastFailure(), "") << "a finished printout clears the earlier failure";
  std::vector<SpooledJob> jobs;
  ASSERT_TRUE(spooler.WaitForJobsToEnd(jobs, 2)) << "a job was left unfinished";
  ASSERT_EQ(jobs.size(), 2u);
  // Job numbers rise in the order of creation, so after sorting the lost job comes first and the
  // whole one second.
  std::sort(jobs.begin(), jobs.end(),
            [](const SpooledJob& a, const SpooledJob& b) { return a.id < b.id; });
  EXPECT_EQ(jobs[0].state, IPP_JSTATE_CANCELED);
  EXPECT_EQ(jobs[1].state, IPP_JSTATE_COMPLETED);
  // Equal to a single listing, so nothing of the cancelled job was added to the captured output.
  EXPECT_EQ(spooler.Captured(kQueue), whole_listing);
}

// Write 20 is the line end after the seventh entry, since entry i ends at write 8 + 2 * i. In the
// second case the ten writes of a one-entry listing are done before the scheduler dies.
INSTANTIATE_TEST_SUITE_P(Moments, CupsKilledSchedulerTest,
                         ::testing::Values(KillPoint{"InTheMiddleOfALongListing", 1000, 20},
                                           KillPoint{"OnClosing", 1, -1}),
                         [](const ::testing::TestParamInfo<KillPoint>& point) {
                           return std::string(point.param.name);
                         });

}  // namespace
