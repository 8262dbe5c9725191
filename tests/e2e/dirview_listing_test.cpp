// The listing on standard output: the real binary with a pipe or a file for
// standard output, against the printout of the same directory made in this
// process by the program's own routines.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "control/main_cycle.h"
#include "control/search_spec.h"
#include "list/sorts.h"
#include "platform/codepage.h"
#include "platform/doscalls.h"
#include "platform/platform.h"
#include "platform/process_start.h"
#include "print/printout.h"
#include "program_data.h"
#include "support/fixtures.h"
#include "support/test_host.h"
#include "terminal_harness.h"

namespace {

namespace fs = std::filesystem;

// The printout of a directory as the binary started there with `argument`
// would print it, the clock read now: its bytes as the printer gets them.
std::string PrintoutBytes(const fs::path& directory, const std::string& argument,
                          void (*sort)(ProgramData&)) {
  TestHost host;
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  host.clock.year = static_cast<USHORT>(local.tm_year + 1900);
  host.clock.month = static_cast<BYTE>(local.tm_mon + 1);
  host.clock.day = static_cast<BYTE>(local.tm_mday);
  host.clock.hours = static_cast<BYTE>(local.tm_hour);
  host.clock.minutes = static_cast<BYTE>(local.tm_min);
  Platform platform(host);
  InstallPlatform(&platform);
  platform.drives['C'] = Drive{"/", directory.relative_path().string()};
  const StartRequest request = ReadStartRequest(
      argument.empty() ? std::vector<std::string>{} : std::vector<std::string>{argument},
      platform.drives['C'], false);
  CommandLineBlock block;
  EXPECT_EQ(BuildCommandLineBlock("dirview", request.argument, block), NO_ERROR);
  auto program = std::make_unique<ProgramData>();
  BuildSearchSpec(*program, static_cast<const CHAR*>(MAKEP(block.environment, block.offset)));
  ReadListing(*program, sort);
  PrintListing(*program);
  InstallPlatform(nullptr);
  std::string bytes;
  for (const std::string& write : host.recording_printer.writes) {
    bytes += write;
  }
  return bytes;
}

// Printer bytes as the listing writes them: UTF-8 as the screen shows the
// characters, each line without its trailing spaces and ended by LF alone.
std::string AsListing(const std::string& printout) {
  std::string listing;
  std::size_t start = 0;
  for (std::size_t end; (end = printout.find("\r\n", start)) != std::string::npos;
       start = end + 2) {
    std::string_view line(printout.data() + start, end - start);
    while (!line.empty() && line.back() == ' ') {
      line.remove_suffix(1);
    }
    for (const char c : line) {
      AppendUtf8(CodePageGlyph(static_cast<BYTE>(c)), listing);
    }
    listing += '\n';
  }
  EXPECT_EQ(start, printout.size()) << "the printout ends in a line end";
  return listing;
}

std::string ReadWhole(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void SetStamp(const fs::path& file, int year, int month, int day, int hours, int minutes) {
  const std::time_t stamp = LocalTime(year, month, day, hours, minutes);
  const timespec times[2] = {{stamp, 0}, {stamp, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
}

class ListingTest : public ::testing::Test {
 protected:
  ListingTest() {
    // Names, sizes and stamps chosen so that each sort gives its own order,
    // with ties that only the name sort before it settles.
    SetStamp(root.MakeFile("zeta.c", std::string(300, 'z')), 2020, 5, 1, 9, 30);
    SetStamp(root.MakeFile("alpha.txt", std::string(10, 'a')), 2021, 1, 2, 3, 4);
    SetStamp(root.MakeFile("Mixed Case Name.md", std::string(10, 'm')), 1999, 12, 31, 23, 58);
    SetStamp(root.MakeFile("beta.c", std::string(7000, 'b')), 2021, 1, 2, 3, 4);
    SetStamp(root.MakeFile("caf\xC3\xA9.h"), 2010, 6, 6, 6, 6);
    SetStamp(root.MakeFile(".hidden"), 2015, 3, 3, 3, 3);
    SetStamp(root.MakeFile("sub/inner.c", "x"), 2012, 2, 2, 2, 2);
    SetStamp(root.path() / "sub", 2012, 2, 2, 2, 2);
    ::chmod(root.MakeFile("readonly.txt", "r").c_str(), 0444);
  }

  // Runs the binary in the tree and checks that it writes what the printout
  // prints for the same argument and order. The free space of a shared disk
  // moves all the time: the volume rows must agree up to the free figure,
  // which must be one. A minute may turn between the two, and the stamp of
  // '..' (the shared temporary folder) move: a difference is tried again, a
  // fault shows every time.
  void ExpectListingAsPrintout(const std::vector<std::string>& options, const std::string& argument,
                               void (*sort)(ProgramData&), bool to_file) {
    std::vector<std::string> argv = {DIRVIEW_BINARY};
    argv.insert(argv.end(), options.begin(), options.end());
    if (!argument.empty()) {
      argv.push_back(argument);
    }
    const fs::path output_file = output.path() / "listing.txt";
    for (int attempt = 0;; ++attempt) {
      const e2e::CapturedRun run =
          e2e::RunWithoutTerminal(argv, 5000,
                                  {.working_directory = root.path().string(),
                                   .stdout_path = to_file ? output_file.string() : ""});
      const std::string expected = AsListing(PrintoutBytes(root.path(), argument, sort));
      ASSERT_TRUE(run.status.has_value());
      EXPECT_TRUE(run.status->exited);
      EXPECT_EQ(run.status->code, 0);
      EXPECT_EQ(run.err, "");
      const std::string listing = to_file ? ReadWhole(output_file) : run.out;
      EXPECT_TRUE(std::regex_search(listing, kFreeFigure)) << listing;
      const std::string seen = std::regex_replace(listing, kFreeFigure, "$1");
      const std::string printed = std::regex_replace(expected, kFreeFigure, "$1");
      if (seen != printed && attempt < 3) {
        continue;
      }
      EXPECT_EQ(seen, printed);
      return;
    }
  }

  // The free figure at the end of the volume row.
  const std::regex kFreeFigure{"(\\(OS2/ID:[0-9A-F]{8}\\)) +[0-9,]+ [KMGT]?BYTES FREE\n"};

  TempDir root;
  TempDir output;
};

TEST_F(ListingTest, WritesThePrintoutsRowsInEveryOrderToAPipeAndToAFile) {
  struct Case {
    std::vector<std::string> options;
    void (*sort)(ProgramData&);
  };
  const Case cases[] = {
      {{}, SortByName},
      {{"--sort=name"}, SortByName},
      {{"--sort=ext"}, SortByExt},
      {{"--sort=size"}, SortBySize},
      {{"--sort=date"}, SortByDateTime},
  };
  for (const Case& c : cases) {
    for (const bool to_file : {false, true}) {
      SCOPED_TRACE((c.options.empty() ? "no option" : c.options[0]) +
                   (to_file ? " into a file" : " into a pipe"));
      ExpectListingAsPrintout(c.options, "", c.sort, to_file);
    }
  }
  SCOPED_TRACE("a pattern and a host path");
  ExpectListingAsPrintout({"--sort=size"}, "*.C", SortBySize, false);
  ExpectListingAsPrintout({}, (root.path() / "Mixed Case Name.md").string(), SortByName, false);
}

TEST_F(ListingTest, TheListingIsUtf8WithLineFeedsAndNoTrailingSpaces) {
  const e2e::CapturedRun run =
      e2e::RunWithoutTerminal({DIRVIEW_BINARY}, 5000, {.working_directory = root.path().string()});
  ASSERT_TRUE(run.status.has_value());
  EXPECT_EQ(run.status->code, 0);
  EXPECT_EQ(run.out.find('\r'), std::string::npos);
  EXPECT_EQ(run.out.find(" \n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("\ncaf\xC3\xA9    .h       A       0 06/06/10 06:06\n"), std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("\nMIXEDC~1.MD      A      10 12/31/99 23:58\n"), std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("\nsub                 <DIR>  02/02/12 02:02\n"), std::string::npos)
      << run.out;
  // Header rows, an empty line, 10 entries with '.' and '..', an empty line.
  EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 3 + 1 + 10 + 1) << run.out;
  EXPECT_TRUE(run.out.ends_with("09:30\n\n")) << run.out;
}

TEST_F(ListingTest, AFailedSearchWritesTheHeaderRowsAndSaysWhyWithStatusOne) {
  struct Case {
    std::string argument;
    std::string path_row;
    std::string notice;  // empty: no failure
  };
  // The argument is cut at 128 characters; 'C:\' and 127 of them do not fit
  // the search path.
  const std::string long_path = "\\" + std::string(130, 'P');
  const std::string here = "C:" + [&] {
    std::string path = root.path().string();
    std::replace(path.begin(), path.end(), '/', '\\');
    return path;
  }();
  const Case cases[] = {
      {"/nonexistent/x", "C:\\NONEXISTENT\\X", "PATH NOT FOUND !"},
      {"zeta.c\\x\\", here + "\\ZETA.C\\X\\*.*", "PATH NOT FOUND !"},
      {"Q:*.*", "Q:\\*.*", "INVALID DRIVE !"},
      {long_path, "C:\\" + std::string(76, 'P') + "\xE2\x96\xBA", "PATH TOO LONG !"},
      {"*.XYZ", here + "\\*.XYZ", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.argument);
    const e2e::CapturedRun run = e2e::RunWithoutTerminal(
        {DIRVIEW_BINARY, c.argument}, 5000, {.working_directory = root.path().string()});
    ASSERT_TRUE(run.status.has_value());
    EXPECT_TRUE(run.status->exited);
    EXPECT_EQ(run.status->code, c.notice.empty() ? 0 : 1);
    // Three header rows and the two empty lines around no entries.
    EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 5) << run.out;
    EXPECT_TRUE(run.out.starts_with(" DIRVIEW ")) << run.out;
    EXPECT_TRUE(run.out.ends_with("\n" + c.path_row + "\n\n\n")) << run.out;
    EXPECT_EQ(run.err, c.notice.empty() ? "" : "dirview: " + c.path_row + ": " + c.notice + "\n");
  }
}

TEST_F(ListingTest, AListCutAtTheArenaSaysSoOnStandardErrorWithStatusZero) {
  for (int i = 0; i < 1700; ++i) {
    root.MakeFile("f" + std::to_string(i) + ".txt");
  }
  const e2e::CapturedRun run =
      e2e::RunWithoutTerminal({DIRVIEW_BINARY}, 5000, {.working_directory = root.path().string()});
  ASSERT_TRUE(run.status.has_value());
  EXPECT_TRUE(run.status->exited);
  EXPECT_EQ(run.status->code, 0);
  EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 3 + 1 + 1630 + 1);
  EXPECT_TRUE(run.err.starts_with("dirview: C:\\")) << run.err;
  EXPECT_TRUE(
      run.err.ends_with("\\*.*: the list is full: only the first 1630 entries are listed\n"))
      << run.err;
}

TEST_F(ListingTest, AReaderThatStopsEndsTheListingAtOnceAndSilently) {
  // More lines than a pipe holds, so that the writer meets the closed pipe.
  for (int i = 0; i < 2000; ++i) {
    root.MakeFile("f" + std::to_string(i) + ".txt");
  }
  const auto start = std::chrono::steady_clock::now();
  const e2e::CapturedRun run = e2e::RunWithoutTerminal(
      {"/bin/bash", "-c", "\"$0\" | head -1; echo \"status ${PIPESTATUS[0]}\"", DIRVIEW_BINARY},
      5000, {.working_directory = root.path().string()});
  const auto elapsed = std::chrono::steady_clock::now() - start;
  ASSERT_TRUE(run.status.has_value());
  EXPECT_TRUE(run.out.starts_with(" DIRVIEW ")) << run.out;
  EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 2) << run.out;
  // Ended by SIGPIPE (128 + 13) or with status 0, and nothing said.
  EXPECT_TRUE(run.out.ends_with("status 141\n") || run.out.ends_with("status 0\n")) << run.out;
  EXPECT_EQ(run.err, "");
  EXPECT_LT(elapsed, std::chrono::seconds(3));
}

TEST_F(ListingTest, AClosedStandardOutputIsOneLineAndStatusTwo) {
  const e2e::CapturedRun run = e2e::RunWithoutTerminal(
      {DIRVIEW_BINARY}, 5000, {.working_directory = root.path().string(), .stdout_closed = true});
  ASSERT_TRUE(run.status.has_value());
  EXPECT_TRUE(run.status->exited);
  EXPECT_EQ(run.status->code, 2);
  EXPECT_EQ(run.err,
            "dirview: standard output is closed; it must be a terminal, a file or a pipe\n");
}

}  // namespace

namespace {

TEST(ListingLibraries, TheListingLoadsNoPrintingLibrary) {
  TempDir tree;
  tree.MakeFile("a.txt");
  // The loader's own account of what it maps, on standard error.
  const e2e::CapturedRun linked = e2e::RunWithoutTerminal(
      {DIRVIEW_BINARY}, 5000, {.environment = {{"LD_TRACE_LOADED_OBJECTS", "1"}}});
  if (linked.out.find("libcups") != std::string::npos) {
    GTEST_SKIP() << "this build links libcups at start";
  }
  const e2e::CapturedRun run = e2e::RunWithoutTerminal(
      {DIRVIEW_BINARY}, 5000,
      {.working_directory = tree.path().string(), .environment = {{"LD_DEBUG", "libs"}}});
  ASSERT_TRUE(run.status.has_value());
  EXPECT_EQ(run.status->code, 0);
  EXPECT_NE(run.err.find("calling init"), std::string::npos) << "the loader said nothing";
  EXPECT_EQ(run.err.find("libcups"), std::string::npos) << run.err;
}

}  // namespace
