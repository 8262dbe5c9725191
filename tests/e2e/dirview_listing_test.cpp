// The listing on standard output: the real binary with a pipe or a file for
// standard output, against the printout of the same directory made in this
// process by the program's own routines.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <csignal>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "control/listing.h"
#include "control/search_spec.h"
#include "list/sorts.h"
#include "platform/doscalls.h"
#include "platform/names/codepage.h"
#include "platform/platform.h"
#include "print/printout.h"
#include "process/process_start.h"
#include "program_data.h"
#include "support/fixtures.h"
#include "support/sort_table.h"
#include "support/test_host.h"
#include "terminal_harness.h"

namespace {

namespace fs = std::filesystem;

// The printout of a directory as the binary started there with `argument`
// would print it, the clock read now: its bytes as the printer gets them.
std::string PrintoutBytes(const fs::path& directory, const std::string& argument,
                          const ListSort& sort) {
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
      platform.drives['C'], false, kSortOptionKeys);
  CommandLineBlock block;
  EXPECT_EQ(BuildCommandLineBlock(request.argument, block), NO_ERROR);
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
                               const ListSort& sort, bool to_file) {
    std::vector<std::string> argv = {DIRVIEW_BINARY};
    argv.insert(argv.end(), options.begin(), options.end());
    if (!argument.empty()) {
      argv.push_back(argument);
    }
    const fs::path output_file = output.path() / "listing.txt";
    for (int attempt = 0;; ++attempt) {
      const e2e::CapturedRun run =
          e2e::RunWithoutTerminal(argv, e2e::kWaitLimit_ms,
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

  // A short name of its own, shown as it is: a long one's alias hangs on the
  // other tests' folders that come and go beside it in the shared folder,
  // between the moment a host path is turned into aliases and the search.
  TempDir root{kShortTempPattern};
  TempDir output;
};

TEST_F(ListingTest, WritesThePrintoutsRowsInEveryOrderToAPipeAndToAFile) {
  struct Case {
    std::vector<std::string> options;
    const ListSort& sort;
  };
  const Case cases[] = {
      {{}, TableSort("name")},
      {{"--sort=name"}, TableSort("name")},
      {{"--sort=ext"}, TableSort("ext")},
      {{"--sort=size"}, TableSort("size")},
      {{"--sort=date"}, TableSort("date")},
      {{"--sort", "size"}, TableSort("size")},
      {{"--sort", "ext"}, TableSort("ext")},
  };
  for (const Case& c : cases) {
    for (const bool to_file : {false, true}) {
      SCOPED_TRACE((c.options.empty() ? "no option" : c.options[0] + " " + c.options.back()) +
                   (to_file ? " into a file" : " into a pipe"));
      ExpectListingAsPrintout(c.options, "", c.sort, to_file);
    }
  }
  SCOPED_TRACE("a pattern and a host path");
  ExpectListingAsPrintout({"--sort=size"}, "*.C", TableSort("size"), false);
  ExpectListingAsPrintout({}, (root.path() / "Mixed Case Name.md").string(), TableSort("name"),
                          false);
}

TEST_F(ListingTest, TheListingIsUtf8WithLineFeedsAndNoTrailingSpaces) {
  const e2e::CapturedRun run = e2e::RunWithoutTerminal({DIRVIEW_BINARY}, e2e::kWaitLimit_ms,
                                                       {.working_directory = root.path().string()});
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
  // 'C:\' and an absolute argument of 126 characters do not fit the search
  // path's 128 bytes with its zero.
  const std::string long_path = "\\" + std::string(125, 'P');
  const std::string here = "C:" + [&] {
    std::string path = root.path().string();
    std::replace(path.begin(), path.end(), '/', '\\');
    return path;
  }();
  const Case cases[] = {
      {"NOWHERE\\*.*", here + "\\NOWHERE\\*.*", "PATH NOT FOUND !"},
      {"zeta.c\\x\\", here + "\\ZETA.C\\X\\*.*", "PATH NOT FOUND !"},
      {"Q:*.*", "Q:\\*.*", "INVALID DRIVE !"},
      {long_path, "C:\\" + std::string(76, 'P') + "\xE2\x96\xBA", "PATH TOO LONG !"},
      {"*.XYZ", here + "\\*.XYZ", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.argument);
    const e2e::CapturedRun run =
        e2e::RunWithoutTerminal({DIRVIEW_BINARY, c.argument}, e2e::kWaitLimit_ms,
                                {.working_directory = root.path().string()});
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

// The lines of a text, without their line feeds.
std::vector<std::string> LinesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    lines.push_back(line);
  }
  return lines;
}

// --host-names: every entry line as without it, then a tab and the host name
// escaped as messages escape it with '\' doubled; every other line as it is.
// The sizes give each sort an order of its own, so a host name that followed
// a position rather than its entry would show.
TEST(HostNamesListing, EachEntryLineIsFollowedByATabAndItsHostNameInEveryOrder) {
  TempDir tree(kShortTempPattern);
  const struct {
    std::string host_name;
    std::size_t size;
    std::string field;
  } names[] = {
      {"short.c", 9, "short.c"},
      {"a rather long name.text", 1, "a rather long name.text"},
      {"with  two spaces", 8, "with  two spaces"},
      {"Makefile", 2, "Makefile"},
      {"makefile", 7, "makefile"},
      {"\xE2\x82\xACuro \xCE\xA9.txt", 3, "\xE2\x82\xACuro \xCE\xA9.txt"},
      {"esc\x1b]0;x\aname", 6, "esc\\e]0;x\\aname"},
      {"back\\slash\\e", 4, "back\\\\slash\\\\e"},
      {"tab\there", 5, "tab\\there"},
  };
  std::set<std::string> expected_fields = {".", "..", "dir of mine"};
  for (const auto& n : names) {
    tree.MakeFile("sub/" + n.host_name, std::string(n.size, 'x'));
    expected_fields.insert(n.field);
  }
  tree.MakeDir("sub/dir of mine");
  const std::string sub = (tree.path() / "sub").string();
  for (const std::vector<std::string>& sort : {std::vector<std::string>{},
                                               {"--sort=name"},
                                               {"--sort=ext"},
                                               {"--sort", "size"},
                                               {"--sort=date"}}) {
    SCOPED_TRACE(sort.empty() ? "unsorted" : sort.back());
    std::vector<std::string> plain_argv = {DIRVIEW_BINARY};
    plain_argv.insert(plain_argv.end(), sort.begin(), sort.end());
    std::vector<std::string> named_argv = plain_argv;
    named_argv.insert(named_argv.begin() + 1, "--host-names");
    // A minute may turn between the two runs: a difference is tried again.
    for (int attempt = 0;; ++attempt) {
      const e2e::CapturedRun plain =
          e2e::RunWithoutTerminal(plain_argv, e2e::kWaitLimit_ms, {.working_directory = sub});
      const e2e::CapturedRun named =
          e2e::RunWithoutTerminal(named_argv, e2e::kWaitLimit_ms, {.working_directory = sub});
      ASSERT_TRUE(plain.status.has_value() && named.status.has_value());
      EXPECT_EQ(named.status->code, 0);
      EXPECT_EQ(named.err, "");
      const std::regex free_figure("[0-9,]+ [KMGT]?BYTES FREE");
      const std::vector<std::string> plain_lines =
          LinesOf(std::regex_replace(plain.out, free_figure, "FREE"));
      const std::vector<std::string> named_lines =
          LinesOf(std::regex_replace(named.out, free_figure, "FREE"));
      ASSERT_EQ(named_lines.size(), plain_lines.size()) << named.out;
      ASSERT_EQ(plain_lines.size(), 3u + 1u + expected_fields.size() + 1u) << plain.out;
      bool same = true;
      std::set<std::string> fields;
      for (std::size_t i = 0; i < plain_lines.size(); ++i) {
        const bool entry_line = i >= 4 && i + 1 < plain_lines.size();
        const std::string& line = named_lines[i];
        if (!entry_line) {
          same = same && line == plain_lines[i];
          continue;
        }
        const std::size_t tab = line.find('\t');
        ASSERT_NE(tab, std::string::npos) << line;
        EXPECT_EQ(line.find('\t', tab + 1), std::string::npos) << "one tab: " << line;
        same = same && line.substr(0, tab) == plain_lines[i];
        fields.insert(line.substr(tab + 1));
      }
      if (!same && attempt < 3) {
        continue;
      }
      EXPECT_TRUE(same) << plain.out << named.out;
      EXPECT_EQ(fields, expected_fields) << named.out;
      break;
    }
  }
  // Each line's own entry: its shown name beside its host name.
  const e2e::CapturedRun named =
      e2e::RunWithoutTerminal({DIRVIEW_BINARY, "--host-names", "--sort=size"}, e2e::kWaitLimit_ms,
                              {.working_directory = sub});
  std::map<std::string, std::string> shown_to_field;
  for (const std::string& line : LinesOf(named.out)) {
    const std::size_t tab = line.find('\t');
    if (tab != std::string::npos) {
      std::string shown = line.substr(0, 12);
      shown_to_field[shown.erase(shown.find_last_not_of(' ') + 1)] = line.substr(tab + 1);
    }
  }
  const std::map<std::string, std::string> expected = {
      {".", "."},
      {"..", ".."},
      {"short   .c", "short.c"},
      {"ARATHE~1.TEX", "a rather long name.text"},
      {"WITHTW~1.", "with  two spaces"},
      {"Makefile.", "Makefile"},
      {"MAKEFI~1.", "makefile"},
      {"_URO_~1 .TXT", "\xE2\x82\xACuro \xCE\xA9.txt"},
      {"ESC__0~1.", "esc\\e]0;x\\aname"},
      {"BACK_S~1.", "back\\\\slash\\\\e"},
      {"TAB_HE~1.", "tab\\there"},
      {"DIROFM~1", "dir of mine"},
  };
  EXPECT_EQ(shown_to_field, expected) << named.out;
}

// The host names are the listing's: on the terminal the option is refused.
TEST(HostNamesListing, OnATerminalTheOptionIsRefusedInOneLine) {
  e2e::Terminal terminal;
  ASSERT_TRUE(terminal.Start({DIRVIEW_BINARY, "--host-names"}));
  const auto status = terminal.WaitForExit();
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(status->exited);
  EXPECT_EQ(status->code, 2);
  EXPECT_EQ(terminal.Output(),
            "dirview: --host-names is for the listing; standard output is a terminal\r\n");
  EXPECT_FALSE(terminal.EverAltScreen());
}

TEST_F(ListingTest, AListCutAtTheArenaSaysSoOnStandardErrorWithStatusZero) {
  for (int i = 0; i < 1700; ++i) {
    root.MakeFile("f" + std::to_string(i) + ".txt");
  }
  const e2e::CapturedRun run = e2e::RunWithoutTerminal({DIRVIEW_BINARY}, e2e::kWaitLimit_ms,
                                                       {.working_directory = root.path().string()});
  ASSERT_TRUE(run.status.has_value());
  EXPECT_TRUE(run.status->exited);
  EXPECT_EQ(run.status->code, 0);
  EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 3 + 1 + 1630 + 1);
  EXPECT_TRUE(run.err.starts_with("dirview: C:\\")) << run.err;
  EXPECT_TRUE(
      run.err.ends_with("\\*.*: the list is full: only the first 1630 entries are listed\n"))
      << run.err;
}

// Runs `dirview | head -1` from `directory` with SIGPIPE blocked or not in
// the pipeline (a mask survives exec, so the shell and dirview inherit it).
e2e::CapturedRun ListingIntoHeadOne(const fs::path& directory, bool sigpipe_blocked) {
  sigset_t pipe_signal;
  sigemptyset(&pipe_signal);
  sigaddset(&pipe_signal, SIGPIPE);
  sigset_t before;
  pthread_sigmask(sigpipe_blocked ? SIG_BLOCK : SIG_UNBLOCK, &pipe_signal, &before);
  e2e::CapturedRun run = e2e::RunWithoutTerminal(
      {"/bin/bash", "-c", "\"$0\" | head -1; echo \"status ${PIPESTATUS[0]}\"", DIRVIEW_BINARY},
      5000, {.working_directory = directory.string()});
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  return run;
}

TEST_F(ListingTest, AReaderThatStopsEndsTheListingAtOnceBySigpipeOrWithTheWriteError) {
  // More lines than a pipe holds, so that the writer meets the closed pipe.
  for (int i = 0; i < 2000; ++i) {
    root.MakeFile("f" + std::to_string(i) + ".txt");
  }
  for (const bool blocked : {false, true}) {
    SCOPED_TRACE(blocked ? "SIGPIPE blocked" : "SIGPIPE not blocked");
    const auto start = std::chrono::steady_clock::now();
    const e2e::CapturedRun run = ListingIntoHeadOne(root.path(), blocked);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    ASSERT_TRUE(run.status.has_value());
    EXPECT_TRUE(run.out.starts_with(" DIRVIEW ")) << run.out;
    EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 2) << run.out;
    if (blocked) {
      // The signal cannot end it: the write error is said, never silence.
      EXPECT_TRUE(run.out.ends_with("status 1\n")) << run.out;
      EXPECT_EQ(run.err, "dirview: cannot write the listing: Broken pipe\n");
    } else {
      // Ended by SIGPIPE (128 + 13), as other listing programs are.
      EXPECT_TRUE(run.out.ends_with("status 141\n")) << run.out;
      EXPECT_EQ(run.err, "");
    }
    EXPECT_LT(elapsed, std::chrono::seconds(3));
  }
}

// The help, the version and the listing into a device that takes nothing:
// what was lost is said, with status 1.
TEST_F(ListingTest, AnAnswerThatCannotBeWrittenSaysSoWithStatusOne) {
  const struct {
    const char* option;
    const char* line;
  } cases[] = {
      {"--help", "dirview: cannot write the help: No space left on device\n"},
      {"-h", "dirview: cannot write the help: No space left on device\n"},
      {"--version", "dirview: cannot write the version: No space left on device\n"},
      {"-V", "dirview: cannot write the version: No space left on device\n"},
      {"--sort=name", "dirview: cannot write the listing: No space left on device\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.option);
    const e2e::CapturedRun run = e2e::RunWithoutTerminal(
        {DIRVIEW_BINARY, c.option}, e2e::kWaitLimit_ms,
        {.working_directory = root.path().string(), .stdout_path = "/dev/full"});
    ASSERT_TRUE(run.status.has_value());
    EXPECT_TRUE(run.status->exited);
    EXPECT_EQ(run.status->code, 1);
    EXPECT_EQ(run.err, c.line);
  }
}

TEST_F(ListingTest, AClosedStandardOutputIsOneLineAndStatusTwo) {
  const e2e::CapturedRun run =
      e2e::RunWithoutTerminal({DIRVIEW_BINARY}, e2e::kWaitLimit_ms,
                              {.working_directory = root.path().string(), .stdout_closed = true});
  ASSERT_TRUE(run.status.has_value());
  EXPECT_TRUE(run.status->exited);
  EXPECT_EQ(run.status->code, 2);
  EXPECT_EQ(run.err,
            "dirview: standard output is closed; it must be a terminal, a file or a pipe\n");
}

// The names of a listing's entry lines, trailing spaces cut.
std::vector<std::string> ListedNames(const std::string& listing) {
  std::vector<std::string> names;
  std::istringstream lines(listing);
  std::string line;
  for (int header = 0; header < 4 && std::getline(lines, line); ++header) {
  }
  while (std::getline(lines, line) && !line.empty()) {
    std::string name = line.substr(0, 12);
    names.push_back(name.erase(name.find_last_not_of(' ') + 1));
  }
  return names;
}

// The third line of a listing: the path row.
std::string PathRowOf(const std::string& listing) {
  std::istringstream lines(listing);
  std::string line;
  for (int row = 0; row < 3; ++row) {
    std::getline(lines, line);
  }
  return line;
}

// The argv that runs dirview with `argument` as the unprivileged user nobody
// when the tests run as root, from a copy of the binary in `folder` (of mode
// 0755), which nobody can reach wherever the checkout is.
std::vector<std::string> WithoutRights(const std::string& argument, const TempDir& folder) {
  if (::geteuid() != 0) {
    return {DIRVIEW_BINARY, argument};
  }
  return {"/usr/bin/setpriv",
          "--reuid=65534",
          "--regid=65534",
          "--clear-groups",
          e2e::ReachableCopyOf(DIRVIEW_BINARY, folder.path().string()),
          argument};
}

// The host-path rule on a real tree, in the listing:
//   src/x.c  src/y.h  file.txt  gone -> nowhere (dangling)  secret/x.c (no
//   rights)  My Docs/a.txt
TEST(HostPathListing, EachArgumentIsListedOrRefusedInOneLine) {
  TempDir tree(kShortTempPattern);
  tree.MakeFile("src/x.c");
  tree.MakeFile("src/y.h");
  tree.MakeFile("file.txt");
  tree.MakeFile("My Docs/a.txt");
  fs::create_symlink("nowhere", tree.path() / "gone");
  tree.MakeFile("secret/x.c");
  ::chmod(tree.path().c_str(), 0755);
  ::chmod((tree.path() / "secret").c_str(), 0);
  TempDir binary_folder(kShortTempPattern);
  ::chmod(binary_folder.path().c_str(), 0755);
  // The working directory as it is, then an argument raised to upper case.
  const std::string here = "C:\\tmp\\" + tree.path().filename().string();
  std::string upper_here = here;
  std::transform(upper_here.begin(), upper_here.end(), upper_here.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  const std::string absolute = tree.path().string();
  struct Case {
    std::string argument;
    int status;
    // The one line on standard error, without its line end; empty for none.
    std::string error;
    // For a listing: its path row and its names.
    std::string path_row{};
    std::vector<std::string> names{};
    bool without_rights = false;
  };
  const auto missing = [](const std::string& argument) {
    return "dirview: no such file or directory: '" + argument + "'";
  };
  const Case cases[] = {
      // Typed wrong: refused, never an empty list.
      {"srcc/", 2, missing("srcc/")},
      {"src/nosuch/", 2, missing("src/nosuch/")},
      {"no such dir/x", 2, missing("no such dir/x")},
      {"a+b/x", 2, missing("a+b/x")},
      {absolute + "/nonexistent", 2, missing(absolute + "/nonexistent")},
      {"file.txt/", 2, "dirview: not a directory: 'file.txt/'"},
      {"gone/x", 2, missing("gone/x")},
      {"src\\nothing/", 2, missing("src\\nothing/")},
      {"src/my *.c", 2, missing("src/my *.c")},
      // Right: listed.
      {"src/", 0, "", here + "\\SRC\\*.*", {".", "..", "x       .c", "y       .h"}},
      {"src/*.c", 0, "", here + "\\SRC\\*.C", {"x       .c"}},
      {"./src\\x.c", 0, "", here + "\\.\\SRC\\X.C", {"x       .c"}},
      {absolute + "/src\\y.h", 0, "", upper_here + "\\SRC\\Y.H", {"y       .h"}},
      {"src/*.none", 0, "", here + "\\SRC\\*.NONE", {}},
      {"gone", 0, "", here + "\\GONE", {"gone    ."}},
      {"My Docs/", 0, "", here + "\\MYDOCS~1\\*.*", {".", "..", "a       .txt"}},
      // The program's own forms keep the program's answers.
      {"NOSUCH\\*.*",
       1,
       "dirview: " + here + "\\NOSUCH\\*.*: PATH NOT FOUND !",
       here + "\\NOSUCH\\*.*",
       {}},
      {"*.txt/w", 0, "", here + "\\*.TXT", {"file    .txt"}},
      // Where the host cannot tell, the program says what it finds.
      {"secret/nothing",
       1,
       "dirview: " + here + "\\SECRET\\NOTHING: ACCESS DENIED !",
       here + "\\SECRET\\NOTHING",
       {},
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.argument);
    const std::vector<std::string> argv =
        c.without_rights ? WithoutRights(c.argument, binary_folder)
                         : std::vector<std::string>{DIRVIEW_BINARY, c.argument};
    const e2e::CapturedRun run = e2e::RunWithoutTerminal(
        argv, e2e::kWaitLimit_ms, {.working_directory = tree.path().string()});
    ASSERT_TRUE(run.status.has_value());
    EXPECT_TRUE(run.status->exited);
    EXPECT_EQ(run.status->code, c.status);
    EXPECT_EQ(run.err, c.error.empty() ? "" : c.error + "\n");
    if (c.status == 2) {
      EXPECT_EQ(run.out, "") << "nothing listed";
      continue;
    }
    EXPECT_EQ(PathRowOf(run.out), c.path_row) << run.out;
    EXPECT_EQ(ListedNames(run.out), c.names) << run.out;
  }
}

TEST(HostPathListing, AWorkingDirectoryThatIsGoneOrTooLongIsNamedOnStandardError) {
  TempDir tree(kShortTempPattern);
  tree.MakeFile("a.txt");
  // Removed under the program's feet before it starts.
  const fs::path gone = tree.MakeDir("gone");
  const e2e::CapturedRun removed = e2e::RunWithoutTerminal(
      {"/bin/sh", "-c", "cd \"$1\" && rmdir \"$1\" && exec \"$0\"", DIRVIEW_BINARY, gone.string()});
  ASSERT_TRUE(removed.status.has_value());
  EXPECT_TRUE(removed.status->exited);
  EXPECT_EQ(removed.status->code, 1);
  EXPECT_EQ(removed.err,
            "dirview: the working directory " + gone.string() + " (deleted): PATH NOT FOUND !\n");
  // No header rows either: their path row would name the root.
  EXPECT_EQ(removed.out, "") << "never the root";

  // Fifteen short names: 134 characters, with no shorter form.
  std::string deep = tree.path().string();
  for (int i = 0; i < 15; ++i) {
    deep += "/ABCDEFGH";
  }
  fs::create_directories(deep);
  const e2e::CapturedRun too_long =
      e2e::RunWithoutTerminal({DIRVIEW_BINARY}, e2e::kWaitLimit_ms, {.working_directory = deep});
  ASSERT_TRUE(too_long.status.has_value());
  EXPECT_EQ(too_long.status->code, 1);
  EXPECT_EQ(too_long.err, "dirview: the working directory " + deep + ": PATH TOO LONG !\n");
  EXPECT_EQ(too_long.out, "");

  // A relative pattern needs the working directory too; an absolute path
  // does not.
  const e2e::CapturedRun pattern = e2e::RunWithoutTerminal(
      {DIRVIEW_BINARY, "*.TXT"}, e2e::kWaitLimit_ms, {.working_directory = deep});
  ASSERT_TRUE(pattern.status.has_value());
  EXPECT_EQ(pattern.status->code, 1);
  EXPECT_EQ(pattern.err, "dirview: the working directory " + deep + ": PATH TOO LONG !\n");
  EXPECT_EQ(pattern.out, "");
  const e2e::CapturedRun absolute =
      e2e::RunWithoutTerminal({DIRVIEW_BINARY, tree.path().string() + "/"}, e2e::kWaitLimit_ms,
                              {.working_directory = deep});
  ASSERT_TRUE(absolute.status.has_value());
  EXPECT_EQ(absolute.status->code, 0);
  EXPECT_EQ(absolute.err, "");
  EXPECT_EQ(ListedNames(absolute.out),
            (std::vector<std::string>{".", "..", "ABCDEFGH", "a       .txt"}));
}

}  // namespace

namespace {

TEST(ListingLibraries, TheListingLoadsNoPrintingLibrary) {
  TempDir tree;
  tree.MakeFile("a.txt");
  // The loader's own account of what it maps, on standard error.
  const e2e::CapturedRun linked = e2e::RunWithoutTerminal(
      {DIRVIEW_BINARY}, e2e::kWaitLimit_ms, {.environment = {{"LD_TRACE_LOADED_OBJECTS", "1"}}});
  if (linked.out.find("libcups") != std::string::npos) {
    GTEST_SKIP() << "this build links libcups at start";
  }
  const e2e::CapturedRun run = e2e::RunWithoutTerminal(
      {DIRVIEW_BINARY}, e2e::kWaitLimit_ms,
      {.working_directory = tree.path().string(), .environment = {{"LD_DEBUG", "libs"}}});
  ASSERT_TRUE(run.status.has_value());
  EXPECT_EQ(run.status->code, 0);
  EXPECT_NE(run.err.find("calling init"), std::string::npos) << "the loader said nothing";
  EXPECT_EQ(run.err.find("libcups"), std::string::npos) << run.err;
}

}  // namespace
