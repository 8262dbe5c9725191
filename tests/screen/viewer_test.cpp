#include "screen/viewer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "control/main_cycle.h"
#include "list/directory_list.h"
#include "list/sorts.h"
#include "platform/doscalls.h"
#include "program_data.h"
#include "support/command_line.h"
#include "support/entry_lists.h"
#include "support/fixtures.h"
#include "support/sort_table.h"

namespace {

constexpr std::pair<USHORT, USHORT> kKeyBeep{2000, 50};

// The viewer over a list built in the arena by hand: entries E01, E02, ...
// in name order, so the first page after the opening sort is E01 to E21.
class ViewerTest : public PlatformTest {
 protected:
  void MakeList(int count, const std::vector<std::string>& extensions = {}) {
    AllocateArena(program);
    for (int i = 1; i <= count; ++i) {
      std::string extension = extensions.empty() ? "" : extensions[(i - 1) % extensions.size()];
      extension.resize(3, ' ');
      const std::string name =
          "E" + std::string(i < 10 ? "0" : "") + std::to_string(i) + "     ." + extension;
      AppendEntry(program, MakeRecord(name, static_cast<ULONG>(i)));
    }
  }

  // Opens the viewer on the list and expects `notice` on the status row after
  // its first page, in the status attribute, with one beep.
  void ExpectNoticeOverTheFirstPage(const std::string& notice) {
    ASSERT_EQ(Run(""), -1);
    EXPECT_EQ(ScreenRowText(platform, 24), notice + std::string(80 - notice.size(), ' '));
    EXPECT_EQ(ScreenRowAttributes(platform, 24).substr(0, 2), "9C");
    EXPECT_EQ(host.beeps.size(), 1u);
    EXPECT_EQ(EntryOnRow(2), "E01") << "the entries read before it are shown";
  }

  // Runs the viewer on the keys; returns its result, or -1 when it was still
  // waiting for a key at the end of the script.
  int Run(std::string_view keys) {
    if (!host.PushKeys(keys)) {
      ADD_FAILURE() << "a key the script cannot give: " << keys;
      return -2;
    }
    try {
      return RunViewer(program);
    } catch (const KeysExhausted&) {
      return -1;
    }
  }

  // The entry name on a list row ("E05"), or "" for a blank row.
  std::string EntryOnRow(int row) {
    const std::string text = ScreenRowText(platform, row).substr(1, 3);
    return text == "   " ? "" : text;
  }

  ProgramData program;
};

TEST_F(ViewerTest, PagingKeysMoveByPages) {
  // Each case: list size, keys, the entry on row 2 afterwards and the last
  // row with an entry; no paging key beeps.
  const struct {
    int count;
    const char* keys;
    const char* top;
    int last_row;
  } cases[] = {
      {21, "", "E01", 22},
      {21, "PgDn", "E01", 22},
      {21, "End", "E01", 22},
      {21, "PgUp Home", "E01", 22},
      {22, "PgDn", "E22", 2},
      {22, "End", "E22", 2},
      {22, "PgDn PgDn", "E22", 2},
      {22, "PgDn PgUp", "E01", 22},
      {22, "End Home", "E01", 22},
      {64, "End", "E64", 2},
      {64, "End PgUp", "E43", 22},
      {64, "PgDn", "E22", 22},
      {64, "PgDn End", "E64", 2},
      {64, "PgDn PgDn PgDn", "E64", 2},
      {64, "End PgUp PgUp PgUp", "E01", 22},
      {63, "End", "E43", 22},
      {42, "End", "E22", 22},
  };
  for (const auto& c : cases) {
    ProgramData fresh;
    program = fresh;
    host.beeps.clear();
    MakeList(c.count);
    ASSERT_EQ(Run(c.keys), -1);
    const std::string keys_text = std::to_string(c.count) + " entries, keys " + c.keys;
    EXPECT_EQ(EntryOnRow(2), c.top) << keys_text << "\n" << ScreenDump(platform);
    EXPECT_NE(EntryOnRow(c.last_row), "") << keys_text;
    std::vector<ExpectedRow> blank_rows;
    for (int row = c.last_row + 1; row <= 22; ++row) {
      blank_rows.push_back({row, "", AttributeRun(0x06)});
    }
    EXPECT_TRUE(ScreenRowsAre(platform, blank_rows)) << keys_text;
    EXPECT_TRUE(host.beeps.empty()) << keys_text << ": ignored keys never beep";
  }
}

TEST_F(ViewerTest, EmptyListIgnoresEveryKeyButRefreshAndExit) {
  MakeList(0);
  EXPECT_EQ(Run("PgDn PgUp Home End F1 F2 F3 F4 F5 a"), -1);
  EXPECT_TRUE(host.beeps.empty());
  for (int row = 2; row <= 22; ++row) {
    EXPECT_EQ(EntryOnRow(row), "");
  }
  EXPECT_EQ(Run("F9"), kOutcomeRefresh);
  EXPECT_EQ(ScreenRowText(platform, 24).substr(0, 22), "REFRESHING LIST !     ");
  EXPECT_EQ(ScreenRowAttributes(platform, 24).substr(0, 4), "9C9C");
}

TEST_F(ViewerTest, UnknownKeysBeepOncePerPressAndChangeNothing) {
  MakeList(30);
  ASSERT_EQ(Run(""), -1);
  const std::string before = ScreenDump(platform);
  // A letter, and keys that share a paging key's scan code with another
  // character code (keypad 9, the extended-key prefix).
  host.PushKeys("a a");
  host.PushKey('9', 0x49);
  host.PushKey(0xE0, 0x51);
  ASSERT_EQ(Run(""), -1);
  EXPECT_EQ(host.beeps, (std::vector<std::pair<USHORT, USHORT>>(4, kKeyBeep)));
  EXPECT_EQ(ScreenDump(platform), before);
}

TEST_F(ViewerTest, SortKeyOnThirdPageRedrawsFromTheFirstEntry) {
  MakeList(64, {"ZZZ", "MMM", "AAA"});
  ASSERT_EQ(Run("PgDn PgDn"), -1);
  EXPECT_EQ(EntryOnRow(2), "E43");
  ASSERT_EQ(Run("F2"), -1);
  // E03, E06, ... have the smallest extension; E03 is the first of them.
  EXPECT_EQ(EntryOnRow(2), "E03") << ScreenDump(platform);
  EXPECT_EQ(ScreenRowText(platform, 2).substr(10, 3), "AAA");
  EXPECT_EQ(program.list.TopNode, program.list.HeadNode);
}

TEST_F(ViewerTest, EachSortKeySortsByItsOwnKeyFromTheFirstEntry) {
  // Name, size and date orders all differ: sizes fall as names rise, and the
  // dates are (7i + 3) mod 25, so E21 is the oldest and E14 the next.
  MakeList(25);
  int i = 1;
  for (USHORT node = program.list.HeadNode; node != 0; node = NodeAt(program, node).next, ++i) {
    NodeAt(program, node).record.cbFile = static_cast<ULONG>(100 - i);
    NodeAt(program, node).record.fdateLastWrite = static_cast<USHORT>((7 * i + 3) % 25);
  }
  const struct {
    const char* key;
    const char* row_2;
    const char* row_3;
  } cases[] = {
      {"F4", "E21", "E14"},
      {"F3", "E25", "E24"},
      {"F1", "E01", "E02"},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(Run(std::string("PgDn ") + c.key), -1);
    EXPECT_EQ(EntryOnRow(2), c.row_2) << c.key << "\n" << ScreenDump(platform);
    EXPECT_EQ(EntryOnRow(3), c.row_3) << c.key;
    EXPECT_EQ(program.list.TopNode, program.list.HeadNode);
    EXPECT_EQ(ScreenRowText(platform, 24).substr(0, 3), "?:\\") << "the path row is back";
  }
  EXPECT_TRUE(host.beeps.empty());
}

TEST_F(ViewerTest, ShowPageLeavesColumnZeroAndTheRightSideAlone) {
  MakeList(25);
  for (auto& row : platform.screen.cells) {
    for (Cell& cell : row) {
      cell = Cell{'#', 0x21};
    }
  }
  ShowPage(program);
  for (int row = 2; row <= 22; ++row) {
    const std::string text = ScreenRowText(platform, row);
    EXPECT_EQ(text[0], '#') << row;
    EXPECT_EQ(text.substr(43), std::string(37, '#')) << row;
    EXPECT_EQ(ScreenRowAttributes(platform, row), AttributeRun(0x21))
        << "cells keep their attributes";
  }
  EXPECT_EQ(program.screen.BottomNode, [&] {
    USHORT node = program.list.HeadNode;
    for (int i = 1; i < 21; ++i)
      node = NodeAt(program, node).next;
    return node;
  }());
}

TEST_F(ViewerTest, EscBlanksTheScreenGreyAndExits) {
  MakeList(5);
  host.PushKeys("PgDn");
  host.PushKey(0x1B, 0x00);  // Esc by its character alone
  EXPECT_EQ(Run(""), kOutcomeExit);
  std::vector<ExpectedRow> grey_rows;
  for (int row = 0; row < 25; ++row) {
    grey_rows.push_back({row, "", AttributeRun(0x07)});
  }
  EXPECT_TRUE(ScreenRowsAre(platform, grey_rows));
  EXPECT_EQ(platform.screen.cursor_row, 0);
  EXPECT_EQ(platform.screen.cursor_column, 0);
}

TEST_F(ViewerTest, FullListIsReportedAfterTheFirstPage) {
  MakeList(30);
  program.list.ListIncomplete = true;
  ExpectNoticeOverTheFirstPage("LIST FULL - ONLY 30 ENTRIES SHOWN !");
  ASSERT_EQ(Run("F1"), -1);
  EXPECT_EQ(ScreenRowText(platform, 24).substr(0, 3), "?:\\") << "the path row is back";
}

TEST_F(ViewerTest, ReadingStoppedForWantOfMemoryIsReportedAfterTheFirstPage) {
  MakeList(30);
  program.list.ReadStopResult = ERROR_NOT_ENOUGH_MEMORY;
  ExpectNoticeOverTheFirstPage("NOT ENOUGH MEMORY !");
  EXPECT_EQ(Run("F9"), kOutcomeRefresh);
}

TEST_F(ViewerTest, OpensInTheOrderAskedForAndTheNoticeStillFollowsTheFirstPage) {
  // E01 is the largest, E30 the smallest: by size the list runs backwards.
  AllocateArena(program);
  for (int i = 1; i <= 30; ++i) {
    const std::string name = "E" + std::string(i < 10 ? "0" : "") + std::to_string(i) + "     .   ";
    AppendEntry(program, MakeRecord(name, static_cast<ULONG>(31 - i)));
  }
  program.list.ListIncomplete = true;
  try {
    RunViewer(program, TableSort("size"));
  } catch (const KeysExhausted&) {
  }
  EXPECT_EQ(EntryOnRow(2), "E30") << ScreenDump(platform);
  EXPECT_EQ(EntryOnRow(22), "E10") << ScreenDump(platform);
  const std::string message = "LIST FULL - ONLY 30 ENTRIES SHOWN !";
  EXPECT_EQ(ScreenRowText(platform, 24), message + std::string(80 - message.size(), ' '));
  EXPECT_EQ(host.beeps.size(), 1u);
}

TEST_F(ViewerTest, RefreshMessageOverTheFullListNoticeLeavesNoneOfIt) {
  // The directory may take seconds to read again: meanwhile row 24 must read
  // as the refresh message over the path row, not over the notice's tail.
  MakeList(30);
  program.list.ListIncomplete = true;
  const std::string path = "C:\\WORK\\PROJECTS\\DIRVIEW\\SRC\\*.*";
  program.control.PathRow.fill(' ');
  path.copy(program.control.PathRow.data(), path.size());
  EXPECT_EQ(Run("PgDn F9"), kOutcomeRefresh);
  const std::string message = "REFRESHING LIST !     ";
  EXPECT_TRUE(ScreenRowsAre(platform, {{24, message + path.substr(22),
                                        AttributeRun(0x9C, 22) + AttributeRun(0x17, 58)}}));
}

TEST_F(ViewerTest, FailedSearchSaysWhyUntilTheRefresh) {
  const std::string path = "C:\\NOWHERE\\*.*";
  const struct {
    USHORT result;
    const char* notice;
  } cases[] = {
      {ERROR_PATH_NOT_FOUND, "PATH NOT FOUND !"},
      {ERROR_INVALID_DRIVE, "INVALID DRIVE !"},
      {ERROR_ACCESS_DENIED, "ACCESS DENIED !"},
      {ERROR_BUFFER_OVERFLOW, "PATH TOO LONG !"},
      {ERROR_NOT_ENOUGH_MEMORY, "NOT ENOUGH MEMORY !"},
      {ERROR_TOO_MANY_OPEN_FILES, "SEARCH FAILED !"},
      {ERROR_INVALID_PARAMETER, "SEARCH FAILED !"},
      {ERROR_NO_MORE_FILES, ""},
      {ERROR_FILE_NOT_FOUND, ""},
  };
  for (const auto& c : cases) {
    ProgramData fresh;
    program = fresh;
    host.beeps.clear();
    program.control.PathRow.fill(' ');
    path.copy(program.control.PathRow.data(), path.size());
    program.list.OpeningResult = c.result;
    const std::string notice = c.notice;
    // Keys of an empty list change nothing, the notice included.
    ASSERT_EQ(Run("PgDn F1"), -1);
    const std::string shown = notice.empty() ? path : notice;
    EXPECT_TRUE(ScreenRowsAre(platform, {{24, shown, AttributeRun(notice.empty() ? 0x17 : 0x9C)}}))
        << c.result;
    EXPECT_EQ(host.beeps.size(), notice.empty() ? 0u : 1u) << c.result;
    // The refresh message goes over the path row, not over the notice.
    EXPECT_EQ(Run("F9"), kOutcomeRefresh);
    const std::string message = "REFRESHING LIST !     ";
    EXPECT_TRUE(
        ScreenRowsAre(platform, {{24, message, AttributeRun(0x9C, 22) + AttributeRun(0x17, 58)}}))
        << c.result;
  }
}

// The whole cycle on a real directory: refreshes read afresh.
// The whole program on a real directory.
class MainCycleTest : public PlatformTest {
 protected:
  // Runs the program without an argument on the keys, until Esc.
  void RunProgram(std::string_view keys, const ListSort& opening = kListSorts.front()) {
    const std::string command_line = CommandLineFor("");
    SEL sel = 0;
    ASSERT_EQ(DosAllocSeg(static_cast<USHORT>(command_line.size()), &sel, 0), NO_ERROR);
    std::memcpy(MAKEP(sel, 0), command_line.data(), command_line.size());
    ASSERT_TRUE(host.PushKeys(keys));
    try {
      StartProgram(program, sel, 0, opening);
      ADD_FAILURE() << "the program returned";
    } catch (const ProcessExit& exit) {
      EXPECT_EQ(exit.result_code, 0);
    }
  }

  ProgramData program;
};

TEST_F(MainCycleTest, FirstPageOfAHugeDirectoryHoldsItsFirstNames) {
  // More entries than the arena holds, made in an order unlike their names:
  // the list keeps the first of them by name, not whichever came first.
  constexpr int kEntries = 5000;
  for (int i = 0; i < kEntries; ++i) {
    const int n = (i * 2039) % kEntries;
    root.MakeFile("N" + std::to_string(10000 + n) + (n % 2 ? ".TXT" : ".DAT"));
  }
  AllocateArena(program);
  std::string("C:\\*.*").copy(program.control.SearchBuffer.data(), 6);
  ReadDirectory(program);
  EXPECT_TRUE(program.list.ListIncomplete);
  try {
    RunViewer(program);
  } catch (const KeysExhausted&) {
  }
  for (int row = 2; row <= 22; ++row) {
    const int n = row - 2;
    EXPECT_EQ(ScreenRowText(platform, row).substr(1, 12),
              "N" + std::to_string(10000 + n) + "  ." + (n % 2 ? "TXT" : "DAT"))
        << ScreenDump(platform);
  }
}

TEST_F(MainCycleTest, RefreshesReadAfreshSortedByNameFromTheFirstPage) {
  for (int i = 0; i < 30; ++i) {
    root.MakeFile("F" + std::to_string(100 + i) + ".TXT", std::string(i, 'x'));
  }
  std::vector<std::string> first_rows;
  host.before_key = [&](std::size_t index) {
    first_rows.push_back(ScreenRowText(platform, 2).substr(1, 4));
    if (index == 1) {
      root.MakeFile("A000.TXT", std::string(100, 'x'));  // shows after the next refresh
    }
  };
  RunProgram("PgDn F9 F3 F9 F9 Esc");
  // Before each key: first page, second page, after a refresh (the new file
  // first by name), after F3 (smallest first), after two more refreshes.
  EXPECT_EQ(first_rows, (std::vector<std::string>{"F100", "F121", "A000", "F100", "A000", "A000"}))
      << ScreenDump(platform);
}

// The whole program on a real directory, the screens it had shown kept.
class FirstPageTest : public MainCycleTest {
 protected:
  FirstPageTest() { host.record_shown_screens = true; }

  // Rows of a shown screen, text and attributes, and the cursor.
  static std::string Rows(const ScreenCells& screen, int first, int last) {
    std::string text;
    for (int row = first; row <= last; ++row) {
      text += ScreenRowText(screen, row) + '|' + ScreenRowAttributes(screen, row) + '\n';
    }
    return text + "cursor " + std::to_string(screen.cursor_row) + "," +
           std::to_string(screen.cursor_column);
  }
};

TEST_F(FirstPageTest, TheFirstScreenShownIsTheFinalFirstPage) {
  // Each case: the directory (below the root, so with its dot entries, or
  // the root), the entries made in it, in an order unlike their names, and
  // the notice that follows. The first screen shown is the one the first key
  // finds, but for the notice; with a page of entries in name order, it is
  // shown before the read goes on.
  const struct {
    const char* directory;
    int files;
    const char* first_name;  // made besides the N files, or ""
    const char* notice;
    bool early;
  } cases[] = {
      {"", 1, "", "", false},
      {"", 21, "", "", true},
      {"", 22, "", "", true},
      {"SUB", 19, "", "", true},
      {"SUB", 1628, "", "", true},
      {"", 1700, "", "LIST FULL - ONLY 1630 ENTRIES SHOWN !", true},
      {"SUB", 1700, "", "LIST FULL - ONLY 1630 ENTRIES SHOWN !", true},
      // A name that sorts before the dot entries: the page is known only
      // after the sort.
      {"SUB", 40, "-FIRST.TXT", "", false},
      {"SUB", 1700, "(FIRST).TXT", "LIST FULL - ONLY 1630 ENTRIES SHOWN !", false},
  };
  for (const auto& c : cases) {
    const std::string label =
        std::string(c.directory) + " " + std::to_string(c.files) + " " + c.first_name;
    TempDir directory;
    MapDrive('C', directory.path(), c.directory);
    const std::string below = *c.directory == '\0' ? "" : std::string(c.directory) + "/";
    for (int i = 0; i < c.files; ++i) {
      const int n = (i * 2039) % c.files;
      directory.MakeFile(below + "N" + std::to_string(10000 + n) + ".DAT");
    }
    if (*c.first_name != '\0') {
      directory.MakeFile(below + c.first_name);
    }
    ProgramData fresh;
    program = fresh;
    host.shown_screens.clear();
    host.sleeps.clear();
    host.beeps.clear();
    RunProgram("Esc");
    // The early screen at a sleep of no time, then the screen the key finds.
    ASSERT_EQ(host.shown_screens.size(), c.early ? 2u : 1u) << label;
    EXPECT_EQ(host.sleeps, c.early ? std::vector<ULONG>{0} : std::vector<ULONG>{}) << label;
    const ScreenCells& first = host.shown_screens.front();
    const ScreenCells& final = host.shown_screens.back();
    EXPECT_EQ(Rows(first, 0, 23), Rows(final, 0, 23)) << label;
    if (c.early) {
      const std::string path = *c.directory == '\0' ? "C:\\*.*" : "C:\\SUB\\*.*";
      EXPECT_EQ(Rows(first, 24, 24).substr(0, path.size() + 1), path + " ") << label;
    }
    if (*c.notice == '\0') {
      EXPECT_EQ(Rows(first, 24, 24), Rows(final, 24, 24)) << label;
      EXPECT_TRUE(host.beeps.empty()) << label;
    } else {
      EXPECT_EQ(Rows(final, 24, 24).substr(0, std::strlen(c.notice)), c.notice) << label;
      EXPECT_EQ(host.beeps.size(), 1u) << label;
    }
    // The page is the first by name.
    const std::string top = Rows(final, 2, 2).substr(1, 12);
    const std::string expected_top = *c.first_name != '\0'  ? std::string(c.first_name, 6)
                                     : *c.directory != '\0' ? std::string(".           ")
                                                            : std::string("N10000  .DAT");
    EXPECT_EQ(top.substr(0, expected_top.size()), expected_top) << label;
  }
}

TEST_F(FirstPageTest, KeysTypedDuringTheReadActAfterIt) {
  for (int i = 0; i < 1700; ++i) {
    root.MakeFile("N" + std::to_string(10000 + (i * 2039) % 1700) + ".DAT");
  }
  // The keys are there from the start; none is read before the whole list is.
  std::vector<USHORT> counts_at_keys;
  host.before_key = [&](std::size_t) { counts_at_keys.push_back(program.list.EntryCount); };
  RunProgram("PgDn End Esc");
  EXPECT_EQ(counts_at_keys, (std::vector<USHORT>{1630, 1630, 1630}));
  ASSERT_EQ(host.shown_screens.size(), 4u);
  EXPECT_EQ(host.sleeps, std::vector<ULONG>{0});
  // Shown early, then with the notice, then the second page, then the last.
  EXPECT_EQ(Rows(host.shown_screens[0], 2, 2).substr(1, 12), "N10000  .DAT");
  EXPECT_EQ(Rows(host.shown_screens[1], 24, 24).substr(0, 37),
            "LIST FULL - ONLY 1630 ENTRIES SHOWN !");
  EXPECT_EQ(Rows(host.shown_screens[2], 2, 2).substr(1, 12), "N10021  .DAT");
  // 1,630 entries: the last page starts at entry 1,618.
  EXPECT_EQ(Rows(host.shown_screens[3], 2, 2).substr(1, 12), "N11617  .DAT");
  EXPECT_EQ(host.beeps.size(), 1u);
}

TEST_F(FirstPageTest, EveryTurnByNameShowsItsFirstPageEarly) {
  for (int i = 0; i < 40; ++i) {
    root.MakeFile("N" + std::to_string(10000 + i) + ".DAT", std::string(40 - i, 'x'));
  }
  host.before_key = [&](std::size_t index) {
    if (index == 1) {
      root.MakeFile("A000.TXT");  // first by name after the refresh
    }
  };
  RunProgram("F3 F9 Esc");
  // Early, at F3, after F3 (at F9), early after the refresh, at Esc.
  ASSERT_EQ(host.shown_screens.size(), 5u);
  EXPECT_EQ(host.sleeps, (std::vector<ULONG>{0, 0}));
  EXPECT_EQ(Rows(host.shown_screens[0], 0, 24), Rows(host.shown_screens[1], 0, 24));
  EXPECT_EQ(Rows(host.shown_screens[2], 2, 2).substr(1, 12), "N10039  .DAT");
  // The new turn's screen replaces the refresh message as soon as its first
  // page is read, and it is the page the next key finds.
  EXPECT_EQ(Rows(host.shown_screens[3], 0, 24), Rows(host.shown_screens[4], 0, 24));
  EXPECT_EQ(Rows(host.shown_screens[3], 2, 2).substr(1, 12), "A000    .TXT");
  EXPECT_EQ(Rows(host.shown_screens[3], 24, 24).substr(0, 3), "C:\\");
}

TEST_F(FirstPageTest, AnotherOpeningOrderShowsNothingBeforeItsSort) {
  for (int i = 0; i < 40; ++i) {
    root.MakeFile("N" + std::to_string(10000 + i) + ".DAT", std::string(40 - i, 'x'));
  }
  RunProgram("F9 Esc", TableSort("size"));
  // The first turn shows its page sorted by size, at the first key only; the
  // refresh opens by name, early.
  ASSERT_EQ(host.shown_screens.size(), 3u);
  EXPECT_EQ(host.sleeps, std::vector<ULONG>{0});
  EXPECT_EQ(Rows(host.shown_screens[0], 2, 2).substr(1, 12), "N10039  .DAT");
  EXPECT_EQ(Rows(host.shown_screens[1], 2, 2).substr(1, 12), "N10000  .DAT");
  EXPECT_EQ(Rows(host.shown_screens[1], 0, 24), Rows(host.shown_screens[2], 0, 24));
}

}  // namespace
