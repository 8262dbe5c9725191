// The real dirview binary in an emulated terminal on prepared directories:
// the first screen row by row with its colours, paging, sorting, the bell,
// refresh and exit.
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "clean_exit.h"
#include "support/temp_dir.h"
#include "terminal_harness.h"

namespace fs = std::filesystem;

namespace {

// A directory under /tmp whose name is a valid short name, so the path row
// shows it as it is, with files of given sizes and stamps.
class ShortTempDir : public TempDir {
 public:
  ShortTempDir() : TempDir(kShortTempPattern) {}
  // The path row's text for a pattern in this directory.
  std::string PathRowFor(const std::string& pattern) const {
    return "C:\\tmp\\" + path().filename().string() + "\\" + pattern;
  }
  using TempDir::MakeFile;
  void MakeFile(const std::string& name, std::size_t size, std::time_t mtime) {
    const fs::path file = MakeFile(name, std::string(size, 'x'));
    const timeval times[2] = {{mtime, 0}, {mtime, 0}};
    ::utimes(file.c_str(), times);
  }
};

// 2003-07-09 14:04:10 local time.
std::time_t Stamp(int minute_offset = 0) {
  std::tm when{};
  when.tm_year = 103;
  when.tm_mon = 6;
  when.tm_mday = 9;
  when.tm_hour = 14;
  when.tm_min = 4 + minute_offset;
  when.tm_sec = 10;
  when.tm_isdst = -1;
  return std::mktime(&when);
}

std::string Padded(std::string text, std::size_t width = 80) {
  text.resize(width, ' ');
  return text;
}

// A list row as the viewer shows it: column 0 blank, then the entry line.
std::string EntryRow(const std::string& name, const std::string& attributes,
                     const std::string& size, const std::string& date_time = "07/09/03 14:04") {
  return Padded(" " + Padded(name, 12) + "  " + attributes + size + " " + date_time);
}
const std::string kDirectorySize = "  <DIR> ";

// The first characters of a list row: its name and attribute columns.
std::string RowStart(const e2e::Terminal& terminal, int row) {
  return terminal.RowText(row).substr(0, 27);
}

// The colours a cell attribute shows as: CGA order onto the terminal's palette.
struct Colours {
  int foreground;
  int background;
  bool blink;
};
constexpr Colours kHeader{e2e::kWhite, e2e::kRed, false};
constexpr Colours kInfo{e2e::kWhite, e2e::kBlue, false};
constexpr Colours kStatus{e2e::kRed + 8, e2e::kBlue, true};
constexpr Colours kList{e2e::kYellow, e2e::kBlack, false};

// Checks a whole row's colours; returns a description of the first mismatch.
std::string RowColours(const e2e::Terminal& terminal, int row, Colours expected, int from = 0,
                       int to = 79) {
  for (int column = from; column <= to; ++column) {
    const e2e::ScreenCell cell = terminal.Cell(row, column);
    if (cell.foreground != expected.foreground || cell.background != expected.background ||
        cell.blink != expected.blink) {
      return "row " + std::to_string(row) + " column " + std::to_string(column) + ": fg " +
             std::to_string(cell.foreground) + " bg " + std::to_string(cell.background) +
             (cell.blink ? " blink" : "");
    }
  }
  return "";
}

class ViewerEndToEnd : public ::testing::Test {
 protected:
  e2e::Terminal& Start(const std::vector<std::string>& arguments = {},
                       const std::string& below = "", bool unprivileged = false) {
    e2e::TerminalOptions options;
    options.working_directory = (dir.path() / below).string();
    options.unprivileged = unprivileged;
    terminal = std::make_unique<e2e::Terminal>(options);
    std::vector<std::string> argv = {
        unprivileged ? e2e::ReachableCopyOf(DIRVIEW_BINARY, dir.path().string()) : DIRVIEW_BINARY};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    EXPECT_TRUE(terminal->Start(argv));
    return *terminal;
  }

  // Waits until the status row shows the path again (a sort or a redraw is done).
  bool WaitForPathRow(const std::string& pattern = "*.*") {
    return terminal->WaitForText(24, dir.PathRowFor(pattern));
  }

  void ExpectCleanExit() { e2e::ExpectCleanExit(*terminal); }

  ShortTempDir dir;
  std::unique_ptr<e2e::Terminal> terminal;
};

TEST_F(ViewerEndToEnd, FirstScreenRowByRow) {
  dir.MakeFile("README.TXT", 1234, Stamp());
  dir.MakeFile("a long file name.markdown", 40960, Stamp(1));
  dir.MakeFile(".profile", 7, Stamp(2));
  fs::create_directory(dir.path() / "SUB");
  ::chmod((dir.path() / "README.TXT").c_str(), 0444);
  e2e::Terminal& t = Start();
  ASSERT_TRUE(WaitForPathRow()) << t.Dump();
  ASSERT_TRUE(t.WaitForQuiet(200));

  const std::regex title(
      R"( DIRVIEW [0-9.]+ - DIRECTORY VIEWER +SYS DATE: \d\d/\d\d/\d\d \d\d:\d\d)");
  EXPECT_TRUE(std::regex_match(t.RowText(0), title)) << t.RowText(0);
  EXPECT_EQ(t.RowText(0).size(), 80u);
  const std::regex volume(
      R"(VOLSER: .{12}.{8} .{5}  \(OS2/ID:[0-9A-F]{8}\)  [ 0-9,]{12}[0-9] (BYTES FREE |[KMGT]BYTES FREE))");
  EXPECT_TRUE(std::regex_match(t.RowText(1), volume)) << t.RowText(1);

  // Sorted by name: the dot entries, then the aliases and the rest in byte order.
  EXPECT_EQ(RowStart(t, 2), EntryRow(".", "    ", kDirectorySize).substr(0, 27)) << t.Dump();
  EXPECT_EQ(RowStart(t, 3), EntryRow("..", "    ", kDirectorySize).substr(0, 27)) << t.Dump();
  EXPECT_EQ(t.RowText(4), EntryRow("ALONGF~1.MAR", "   A", "   40960", "07/09/03 14:05"));
  EXPECT_EQ(t.RowText(5), EntryRow("PROFIL~1.", "H  A", "       7", "07/09/03 14:06"));
  EXPECT_EQ(t.RowText(6), EntryRow("README  .TXT", "  RA", "    1234"));
  EXPECT_EQ(RowStart(t, 7), EntryRow("SUB", "    ", kDirectorySize).substr(0, 27)) << t.Dump();
  for (int row = 8; row <= 22; ++row) {
    EXPECT_EQ(t.RowText(row), Padded("")) << row;
  }
  EXPECT_EQ(t.RowText(23),
            "<PGUP/DN> :SORT=<F1>NAME <F2>EXT <F3>SIZE <F4>DATE <F5>PRT <F9>REFRESH <ESC>EXIT");
  EXPECT_EQ(t.RowText(24), Padded(dir.PathRowFor("*.*")));

  EXPECT_EQ(RowColours(t, 0, kHeader), "");
  EXPECT_EQ(RowColours(t, 1, kInfo), "");
  for (int row = 2; row <= 22; ++row) {
    EXPECT_EQ(RowColours(t, row, kList), "");
  }
  EXPECT_EQ(RowColours(t, 23, kHeader), "");
  EXPECT_EQ(RowColours(t, 24, kInfo), "");
  ExpectCleanExit();
}

TEST_F(ViewerEndToEnd, PagingSortingBellRefreshAndExit) {
  // 50 files: F10 ... F59, the larger the name the smaller the file.
  for (int i = 10; i < 60; ++i) {
    dir.MakeFile("F" + std::to_string(i) + ".DAT", static_cast<std::size_t>(100 - i), Stamp());
  }
  e2e::Terminal& t = Start();
  // 52 entries: ".", "..", then F10 to F59; pages start at entries 1, 22 and 43.
  const auto name_on = [&](int row) {
    std::string name = t.RowText(row).substr(1, 3);
    return name.erase(name.find_last_not_of(' ') + 1);
  };
  // The path row comes before the entries, and a page is drawn row by row: a
  // slow moment of the program shows a part of it. Each wait is for the frame
  // that holds the whole page.
  ASSERT_TRUE(t.WaitFor([&](const e2e::Terminal&) { return name_on(22) == "F28"; })) << t.Dump();
  ASSERT_TRUE(WaitForPathRow()) << t.Dump();
  EXPECT_EQ(name_on(2), ".");

  const struct {
    const char* key;
    const char* first;
    int last_row;
  } steps[] = {{"PgDn", "F29", 22}, {"End", "F50", 11}, {"PgUp", "F29", 22},
               {"Home", ".", 22},   {"End", "F50", 11}, {"Home", ".", 22}};
  for (const auto& step : steps) {
    t.Press(step.key);
    // The rows below the last entry are blank once the page is cleared, so
    // the last entry's row marks the page as drawn.
    EXPECT_TRUE(t.WaitFor([&](const e2e::Terminal&) {
      return name_on(2) == step.first && name_on(step.last_row) != "";
    })) << step.key
        << "\n"
        << t.Dump();
    EXPECT_EQ(name_on(2), step.first) << step.key;
    EXPECT_NE(name_on(step.last_row), "") << step.key;
    if (step.last_row < 22) {
      EXPECT_EQ(t.RowText(step.last_row + 1), Padded("")) << step.key << "\n" << t.Dump();
    }
  }

  // By size: the directories (size 0) first, then the files smallest first.
  t.Press("F3");
  EXPECT_TRUE(t.WaitFor([&](const e2e::Terminal&) { return name_on(22) == "F41"; })) << t.Dump();
  ASSERT_TRUE(WaitForPathRow());
  for (int row = 4; row <= 22; ++row) {
    EXPECT_EQ(name_on(row), "F" + std::to_string(59 - (row - 4))) << t.Dump();
  }

  const int bells = t.Bells();
  t.Press("x");
  ASSERT_TRUE(t.WaitFor([&](const e2e::Terminal&) { return t.Bells() == bells + 1; }))
      << "a letter rings the bell";
  EXPECT_EQ(name_on(4), "F59") << "and changes nothing";

  dir.MakeFile("A00.DAT", 1, Stamp());
  t.Press("F9");
  ASSERT_TRUE(t.WaitFor([&](const e2e::Terminal&) { return name_on(4) == "A00"; }))
      << "the refresh reads the new file and sorts by name\n"
      << t.Dump();
  // A second bell for the letter would have come before the refreshed page.
  EXPECT_EQ(t.Bells(), bells + 1) << "the letter rang the bell once";
  ExpectCleanExit();
}

TEST_F(ViewerEndToEnd, ArgumentWithASubdirectoryAndAPatternThatMatchesNothing) {
  dir.MakeFile("SUB/ONE.C", 1, Stamp());
  dir.MakeFile("SUB/TWO.H", 1, Stamp());
  dir.MakeFile("SUB/three.c", 1, Stamp());
  {
    e2e::Terminal& t = Start({"sub\\*.c"});
    ASSERT_TRUE(WaitForPathRow("SUB\\*.C")) << t.Dump();
    ASSERT_TRUE(t.WaitForQuiet(100));
    EXPECT_EQ(t.RowText(2), EntryRow("ONE     .C", "   A", "       1")) << t.Dump();
    EXPECT_EQ(t.RowText(3), EntryRow("three   .c", "   A", "       1")) << t.Dump();
    EXPECT_EQ(t.RowText(4), Padded(""));
    ExpectCleanExit();
  }
  {
    e2e::Terminal& t = Start({"*.NONE"});
    ASSERT_TRUE(WaitForPathRow("*.NONE")) << t.Dump();
    const int bells = t.Bells();
    t.Press("PgDn x F3");
    ASSERT_TRUE(t.WaitForQuiet(200));
    EXPECT_EQ(t.Bells(), bells) << "an empty list ignores keys silently";
    for (int row = 2; row <= 22; ++row) {
      EXPECT_EQ(t.RowText(row), Padded("")) << row;
    }
    ExpectCleanExit();
  }
}

TEST_F(ViewerEndToEnd, ArgumentsAndTreesGiveTheirPathsListsAndNotices) {
  dir.MakeFile("WORK/SUB/ONE.C", 1, Stamp());
  dir.MakeFile("WORK/SUB/TWO.H", 1, Stamp());
  dir.MakeFile("WORK/FILE.TXT", 1, Stamp());
  dir.MakeFile("WORK/SECRET/X.TXT", 1, Stamp());
  fs::create_symlink("LOOP", dir.path() / "WORK/LOOP");
  // Six components of 20 characters: 125 characters as they are; then fifteen
  // short names, 134 characters with no shorter form.
  std::string long_named;
  std::string aliases;
  for (int i = 0; i < 6; ++i) {
    long_named += (i ? "/" : "") + std::string("component-number-") + std::to_string(10 + i);
    aliases += (i ? "\\" : "") + std::string("COMPON~1");
  }
  dir.MakeFile(long_named + "/INSIDE.TXT", 1, Stamp());
  std::string short_named;
  for (int i = 0; i < 15; ++i) {
    short_named += (i ? "/" : "") + std::string("ABCDEFGH");
  }
  dir.MakeFile(short_named + "/INSIDE.TXT", 1, Stamp());
  // The unprivileged user must reach the tree (and the binary's copy in BIN)
  // but not read SECRET.
  ::chmod(dir.path().c_str(), 0755);
  ::chmod((dir.path() / "WORK/SECRET").c_str(), 0);

  const std::string work = dir.PathRowFor("WORK\\");
  const struct {
    const char* what;
    std::string argument;
    std::string below;
    // Row 24 before any key: the path row, or the notice in its colours.
    std::string path_row;
    std::string notice;
    // The names on rows 2, 3, ...
    std::vector<std::string> names;
    bool unprivileged = false;
  } cases[] = {
      {"a relative directory", "SUB\\", "WORK", work + "SUB\\*.*", "", {".", "..", "ONE", "TWO"}},
      {"the same after the drive",
       "c:sub\\",
       "WORK",
       work + "SUB\\*.*",
       "",
       {".", "..", "ONE", "TWO"}},
      {"the parent",
       "..\\",
       "WORK/SUB",
       work + "SUB\\..\\*.*",
       "",
       {".", "..", "FILE", "LOOP", "SECRET", "SUB"}},
      {"a pattern matching nothing", "*.NONE", "WORK", work + "*.NONE", "", {}},
      {"a missing directory", "NOWHERE\\", "WORK", "", "PATH NOT FOUND !", {}},
      {"a file as a directory", "FILE.TXT\\", "WORK", "", "PATH NOT FOUND !", {}},
      {"a link loop", "LOOP\\*.*", "WORK", "", "PATH NOT FOUND !", {}},
      {"drive Q:", "Q:", "WORK", "", "INVALID DRIVE !", {}},
      {"an unreadable directory", "SECRET\\", "WORK", "", "ACCESS DENIED !", {}, true},
      {"an absolute argument that does not fit",
       "\\" + std::string(125, 'Z'),
       "WORK",
       "",
       "PATH TOO LONG !",
       {}},
      {"a deep long-named working directory",
       "",
       long_named,
       dir.PathRowFor(aliases + "\\*.*"),
       "",
       {".", "..", "INSIDE"}},
      {"a deep short-named working directory", "", short_named, "", "PATH TOO LONG !", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    e2e::Terminal& t = Start(
        c.argument.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.argument},
        c.below, c.unprivileged);
    const std::string row = c.notice.empty() ? c.path_row : c.notice;
    const auto name_on = [&](int row_index) {
      std::string name = t.RowText(row_index).substr(1, 8);
      return name.erase(name.find_last_not_of(' ') + 1);
    };
    const auto expected_name = [&](int row_index) {
      const std::size_t k = static_cast<std::size_t>(row_index - 2);
      return k < c.names.size() ? c.names[k] : "";
    };
    // The path row is drawn before the entries, and the notice's bell comes
    // after the frame that shows it: wait for the whole first screen.
    EXPECT_TRUE(t.WaitFor([&](const e2e::Terminal&) {
      for (int row_index = 2; row_index <= 22; ++row_index) {
        if (name_on(row_index) != expected_name(row_index)) {
          return false;
        }
      }
      return t.RowText(24).find(row) != std::string::npos &&
             t.Bells() >= (c.notice.empty() ? 0 : 1);
    })) << t.Dump();
    EXPECT_EQ(t.RowText(24), Padded(row)) << t.Dump();
    EXPECT_EQ(RowColours(t, 24, c.notice.empty() ? kInfo : kStatus), "") << t.Dump();
    EXPECT_EQ(t.Bells(), c.notice.empty() ? 0 : 1);
    for (int row_index = 2; row_index <= 22; ++row_index) {
      EXPECT_EQ(name_on(row_index), expected_name(row_index)) << "row " << row_index << "\n"
                                                              << t.Dump();
    }
    if (!c.notice.empty()) {
      // The refresh puts the path row back under its message, and reads again.
      t.Press("F9");
      ASSERT_TRUE(t.WaitFor([&](const e2e::Terminal&) { return t.Bells() == 2; })) << t.Dump();
      EXPECT_EQ(RowColours(t, 24, kStatus), "") << t.Dump();
      EXPECT_EQ(t.RowText(24), Padded(c.notice)) << t.Dump();
    }
    ExpectCleanExit();
  }
}

TEST_F(ViewerEndToEnd, SortOptionOpensInThatOrderWithoutAMessageAndF9ReadsByName) {
  // The larger the name, the smaller the file.
  for (int i = 10; i < 40; ++i) {
    dir.MakeFile("F" + std::to_string(i) + ".DAT", static_cast<std::size_t>(100 - i), Stamp());
  }
  for (const std::vector<std::string>& option :
       {std::vector<std::string>{"--sort=size"}, std::vector<std::string>{"--sort", "size"}}) {
    SCOPED_TRACE(option.back());
    e2e::Terminal& t = Start(option);
    const auto name_on = [&](int row) { return t.RowText(row).substr(1, 3); };
    // Rows 2 and 3 hold '.' and '..' (size 0), then the smallest file.
    ASSERT_TRUE(t.WaitFor([&](const e2e::Terminal&) { return name_on(22) == "F21"; })) << t.Dump();
    ASSERT_TRUE(WaitForPathRow()) << t.Dump();
    for (int row = 4; row <= 22; ++row) {
      EXPECT_EQ(name_on(row), "F" + std::to_string(39 - (row - 4))) << t.Dump();
    }
    EXPECT_EQ(t.Output().find("SORTING BY SIZE"), std::string::npos)
        << "the first page comes sorted, without a sort message";
    EXPECT_EQ(t.Bells(), 0);
    t.Press("F9");
    ASSERT_TRUE(t.WaitFor([&](const e2e::Terminal&) {
      return name_on(4) == "F10" && name_on(22) == "F28";
    })) << "the refresh reads again in name order\n"
        << t.Dump();
    ASSERT_TRUE(WaitForPathRow()) << t.Dump();
    ExpectCleanExit();
  }
}

// On a terminal of 24 rows the screen goes without its key-help row: rows 0-22
// as on 25 rows, the last row (path row, notices, the printer's messages) on
// row 23. Paging, sorting and resizing to 25 rows and back keep it so.
TEST_F(ViewerEndToEnd, ATerminalOfTwentyFourRowsShowsTheScreenWithoutItsKeyHelpRow) {
  // 50 files: F10 ... F59, the larger the name the smaller the file.
  for (int i = 10; i < 60; ++i) {
    dir.MakeFile("F" + std::to_string(i) + ".DAT", static_cast<std::size_t>(100 - i), Stamp());
  }
  e2e::TerminalOptions options;
  options.rows = 24;
  options.working_directory = dir.path().string();
  // No spooler: F5 gives the open error at once, and never prints.
  options.environment = {{"CUPS_SERVER", (dir.path() / "no-spooler").string()},
                         {"PRINTER", "none"}};
  terminal = std::make_unique<e2e::Terminal>(options);
  ASSERT_TRUE(terminal->Start({DIRVIEW_BINARY}));
  e2e::Terminal& t = *terminal;
  const std::string key_help =
      "<PGUP/DN> :SORT=<F1>NAME <F2>EXT <F3>SIZE <F4>DATE <F5>PRT <F9>REFRESH <ESC>EXIT";
  const std::string path_row = Padded(dir.PathRowFor("*.*"));
  const auto name_on = [&](int row) {
    std::string name = t.RowText(row).substr(1, 3);
    return name.erase(name.find_last_not_of(' ') + 1);
  };
  // A page shown whole on 24 rows: its first and last names, the path row last.
  const auto shows_page = [&](const std::string& first, int last_row, const std::string& last) {
    return t.WaitFor([&](const e2e::Terminal&) {
      return name_on(2) == first && name_on(last_row) == last && t.RowText(23) == path_row;
    });
  };
  // The frame of 25 rows less its key-help row, in its colours.
  const auto expect_frame = [&](const char* when) {
    SCOPED_TRACE(when);
    EXPECT_EQ(t.Rows(), 24);
    EXPECT_TRUE(t.RowText(0).starts_with(" DIRVIEW ")) << t.Dump();
    EXPECT_TRUE(t.RowText(1).starts_with("VOLSER: ")) << t.Dump();
    EXPECT_EQ(RowColours(t, 0, kHeader), "");
    EXPECT_EQ(RowColours(t, 1, kInfo), "");
    for (int row = 2; row <= 22; ++row) {
      EXPECT_EQ(RowColours(t, row, kList), "");
    }
    EXPECT_EQ(t.RowText(23), path_row) << t.Dump();
    EXPECT_EQ(RowColours(t, 23, kInfo), "");
  };

  ASSERT_TRUE(shows_page(".", 22, "F28")) << t.Dump();
  ASSERT_TRUE(t.WaitForQuiet(100));
  expect_frame("the first page");
  EXPECT_EQ(t.RowText(22), EntryRow("F28     .DAT", "   A", "      72")) << t.Dump();
  EXPECT_EQ(t.Output().find("<PGUP/DN>"), std::string::npos) << "the key-help row was sent";

  // Pages of 21 entries, as on 25 rows.
  t.Press("PgDn");
  ASSERT_TRUE(shows_page("F29", 22, "F49")) << t.Dump();
  t.Press("End");
  ASSERT_TRUE(shows_page("F50", 11, "F59")) << t.Dump();
  EXPECT_EQ(t.RowText(12), Padded("")) << t.Dump();
  t.Press("PgUp");
  ASSERT_TRUE(shows_page("F29", 22, "F49")) << t.Dump();
  t.Press("Home");
  ASSERT_TRUE(shows_page(".", 22, "F28")) << t.Dump();

  // A sort: the sorted first page, and the path row back on the last row.
  t.Press("F3");
  ASSERT_TRUE(shows_page(".", 22, "F41")) << t.Dump();
  EXPECT_EQ(name_on(4), "F59") << t.Dump();
  expect_frame("after the sort by size");
  t.Press("F1");
  ASSERT_TRUE(shows_page(".", 22, "F28")) << t.Dump();

  // The printer's messages stand on the last row in their colours, through
  // the printer's pause, then the path row comes back.
  t.Press("F5");
  ASSERT_TRUE(t.WaitFor([&](const e2e::Terminal&) {
    return t.RowText(23).starts_with(
               "PRINTING !         OPEN ERROR ON LPT1 - PRINT TERMINATED !") &&
           t.Bells() == 1;
  })) << t.Dump();
  EXPECT_EQ(RowColours(t, 23, kStatus, 0, 9), "") << t.Dump();
  EXPECT_EQ(RowColours(t, 23, kStatus, 18, 57), "") << t.Dump();
  EXPECT_EQ(name_on(22), "F28") << t.Dump();
  ASSERT_TRUE(t.WaitForText(23, dir.PathRowFor("*.*"))) << t.Dump();
  expect_frame("after the printer's message");

  // 25 rows show the key-help row again, the path row below it; 24 rows
  // leave it out again; each screen is whole right after its resize.
  t.Resize(25, 80);
  ASSERT_TRUE(t.WaitFor([&](const e2e::Terminal&) {
    return t.RowText(23) == key_help && t.RowText(24) == path_row && name_on(22) == "F28" &&
           t.RowText(0).starts_with(" DIRVIEW ");
  })) << t.Dump();
  EXPECT_EQ(RowColours(t, 23, kHeader), "");
  EXPECT_EQ(RowColours(t, 24, kInfo), "");
  t.Resize(24, 80);
  ASSERT_TRUE(shows_page(".", 22, "F28")) << t.Dump();
  ASSERT_TRUE(t.WaitFor([&](const e2e::Terminal&) {
    return t.RowText(0).starts_with(" DIRVIEW ");
  })) << t.Dump();
  expect_frame("after 25 rows and back");
  EXPECT_EQ(t.Bells(), 1) << "a resize is no key";
  ExpectCleanExit();
}

// A notice on a terminal of 24 rows stands on its last row.
TEST_F(ViewerEndToEnd, ATerminalOfTwentyFourRowsShowsTheListFullNoticeOnItsLastRow) {
  for (int i = 0; i < 1700; ++i) {
    dir.MakeFile("F" + std::to_string(1000 + i) + ".DAT", 1, Stamp());
  }
  e2e::TerminalOptions options;
  options.rows = 24;
  options.working_directory = dir.path().string();
  terminal = std::make_unique<e2e::Terminal>(options);
  ASSERT_TRUE(terminal->Start({DIRVIEW_BINARY}));
  e2e::Terminal& t = *terminal;
  const std::string notice = "LIST FULL - ONLY 1630 ENTRIES SHOWN !";
  ASSERT_TRUE(t.WaitFor([&](const e2e::Terminal&) {
    // Which entries the directory gives first is its own affair: the page
    // is whole once its last row holds one.
    return t.RowText(23) == Padded(notice) && t.Bells() == 1 && t.RowText(22).substr(1, 1) == "F";
  })) << t.Dump();
  EXPECT_EQ(RowColours(t, 23, kStatus), "") << t.Dump();
  EXPECT_EQ(RowColours(t, 22, kList), "") << t.Dump();
  EXPECT_EQ(RowColours(t, 0, kHeader), "") << t.Dump();
  // The next status action puts the path row back.
  t.Press("F1");
  ASSERT_TRUE(t.WaitForText(23, dir.PathRowFor("*.*"))) << t.Dump();
  EXPECT_EQ(RowColours(t, 23, kInfo), "") << t.Dump();
  ExpectCleanExit();
}

// The viewer started in a working directory that has been removed.
bool StartInRemovedDirectory(e2e::Terminal& t, const fs::path& gone) {
  fs::create_directory(gone);
  return t.Start(
      {"/bin/sh", "-c", "cd \"$1\" && rmdir \"$1\" && exec \"$0\"", DIRVIEW_BINARY, gone.string()});
}

TEST_F(ViewerEndToEnd, ARemovedWorkingDirectorySaysPathNotFoundNeverTheRoot) {
  // The notice comes as the terminal is being taken over: again and again,
  // it is never lost.
  constexpr int kStarts = 8;
  for (int start = 0; start < kStarts; ++start) {
    SCOPED_TRACE(start);
    terminal = std::make_unique<e2e::Terminal>(e2e::TerminalOptions{});
    ASSERT_TRUE(StartInRemovedDirectory(*terminal, dir.path() / "GONE"));
    e2e::Terminal& t = *terminal;
    ASSERT_TRUE(t.WaitForText(24, "PATH NOT FOUND !")) << t.Dump();
    EXPECT_TRUE(t.WaitFor([](const e2e::Terminal& screen) { return screen.Bells() == 1; }));
    for (int row = 2; row <= 22; ++row) {
      EXPECT_EQ(t.RowText(row), Padded("")) << row << "\n" << t.Dump();
    }
    ExpectCleanExit();
  }
}

TEST_F(ViewerEndToEnd, ATerminalThatCannotBeDrivenIsRefusedAfterTheProgramHasStarted) {
  // The program starts while the terminal is taken over, and has its notice
  // and its beep at once: the refusal still comes alone, nothing drawn or
  // rung.
  for (const char* term : {"dumb", "no-such-terminal-type"}) {
    SCOPED_TRACE(term);
    e2e::Terminal t(e2e::TerminalOptions{.term = term});
    ASSERT_TRUE(StartInRemovedDirectory(t, dir.path() / "GONE"));
    const auto status = t.WaitForExit();
    ASSERT_TRUE(status.has_value()) << t.Dump();
    EXPECT_TRUE(status->exited);
    EXPECT_EQ(status->code, 1);
    EXPECT_TRUE(t.RowText(0).starts_with("dirview: the terminal type")) << t.Dump();
    EXPECT_EQ(t.RowText(1), Padded("")) << t.Dump();
    EXPECT_EQ(t.Bells(), 0);
    EXPECT_FALSE(t.EverAltScreen());
    EXPECT_EQ(t.Output().find('\x1b'), std::string::npos);
  }
}

}  // namespace
