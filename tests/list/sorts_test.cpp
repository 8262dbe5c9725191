#include "list/sorts.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "list/directory_list.h"
#include "platform/platform.h"
#include "support/entry_lists.h"
#include "support/fixtures.h"
#include "support/test_host.h"

namespace {

// A test host that keeps row 24 (text and attributes) after every change.
class StatusRecordingHost : public TestHost {
 public:
  void ScreenChanged(const ScreenCells& /*screen*/) override {
    const Platform& platform = CurrentPlatform();
    status_rows.push_back(ScreenRowText(platform, 24) + "|" + ScreenRowAttributes(platform, 24));
  }
  std::vector<std::string> status_rows;
};

struct Entry {
  const char* name;  // the 12 normalised characters
  ULONG size = 0;
  USHORT date = 0;
  USHORT time = 0;
  USHORT attributes = FILE_ARCHIVED;
  CHAR after_name = '\0';  // byte 12 of the name field
};

class SortTest : public ::testing::Test {
 protected:
  SortTest() {
    InstallPlatform(&platform);
    AllocateArena(program);
  }
  ~SortTest() override { InstallPlatform(nullptr); }

  // Links one node per entry in order; EntryCount, HeadNode, TailNode and
  // TopNode as reading the directory leaves them.
  void BuildList(const std::vector<Entry>& entries) {
    for (const Entry& entry : entries) {
      FindRecord record =
          MakeRecord(entry.name, entry.size, entry.attributes, entry.date, entry.time);
      record.achName[12] = entry.after_name;
      const USHORT node = AppendEntry(program, record);
      ASSERT_NE(node, 0);
      nodes.push_back(node);
    }
  }

  // A new program whose list holds just these entries.
  void FreshList(const std::vector<Entry>& entries) {
    program = ProgramData{};
    nodes.clear();
    AllocateArena(program);
    BuildList(entries);
  }

  // The names in list order, following the next links from the head.
  std::vector<std::string> Names() {
    std::vector<std::string> names;
    for (USHORT node = program.list.HeadNode; node != 0; node = NodeAt(program, node).next) {
      names.emplace_back(NodeAt(program, node).record.achName, 12);
    }
    return names;
  }

  // Every node keeps its links: records move, nodes do not.
  void ExpectLinksKept() {
    for (std::size_t i = 0; i < nodes.size(); ++i) {
      const EntryNode& node = NodeAt(program, nodes[i]);
      EXPECT_EQ(node.previous, i == 0 ? 0 : nodes[i - 1]);
      EXPECT_EQ(node.next, i + 1 == nodes.size() ? 0 : nodes[i + 1]);
    }
  }

  StatusRecordingHost host;
  Platform platform{host};
  ProgramData program;
  std::vector<USHORT> nodes;
};

using Sort = void (*)(ProgramData&);

struct SortCase {
  const char* title;
  Sort sort;
  std::vector<Entry> entries;
  std::vector<std::string> sorted;
};

TEST_F(SortTest, EachKeyWithItsTieBreak) {
  const USHORT day = PackedDate(1990, 6, 1);
  const std::vector<SortCase> cases = {
      {"name: bytes, not letters",
       SortByName,
       {{"a       .   "}, {"_       .   "}, {"Z       .   "}, {"AB      .B  "}, {"A       .B  "}},
       {"A       .B  ", "AB      .B  ", "Z       .   ", "_       .   ", "a       .   "}},
      {"extension, then name part; no extension and short directories first",
       SortByExt,
       {{"README  .TXT"},
        {"A       .TXT"},
        {"LONGDIRNAME1", 0, 0, 0, FILE_DIRECTORY},
        {"SRC         ", 0, 0, 0, FILE_DIRECTORY},
        {"B       .C  "},
        {"MAKEFILE.   "},
        {"A       .C  "}},
       {"MAKEFILE.   ", "SRC         ", "A       .C  ", "B       .C  ", "LONGDIRNAME1",
        "A       .TXT", "README  .TXT"}},
      {"size: high word first; directories and empty files first",
       SortBySize,
       {{"BIG     .   ", 0x01000000},
        {"WORD    .   ", 0x0000FFFF},
        {"SRC         ", 0, 0, 0, FILE_DIRECTORY},
        {"HIGH    .   ", 0x00010000},
        {"EMPTY   .   ", 0},
        {"ONE     .   ", 1}},
       {"SRC         ", "EMPTY   .   ", "ONE     .   ", "WORD    .   ", "HIGH    .   ",
        "BIG     .   "}},
      {"date, then time; oldest first",
       SortByDateTime,
       {{"NOON    .   ", 0, day, PackedTime(12, 0)},
        {"LATER   .   ", 0, PackedDate(2003, 1, 1), PackedTime(0, 0)},
        {"MORNING .   ", 0, day, PackedTime(9, 30)},
        {"EVE     .   ", 0, PackedDate(1990, 5, 31), PackedTime(23, 59)},
        {"MINUTE  .   ", 0, day, PackedTime(9, 31)}},
       {"EVE     .   ", "MORNING .   ", "MINUTE  .   ", "NOON    .   ", "LATER   .   "}},
  };
  for (const SortCase& c : cases) {
    SCOPED_TRACE(c.title);
    FreshList(c.entries);
    c.sort(program);
    EXPECT_EQ(Names(), c.sorted);
    ExpectLinksKept();
  }
}

TEST_F(SortTest, NameSortComparesTheByteAfterTheName) {
  BuildList({{"SAME    .TXT", 1, 0, 0, FILE_ARCHIVED, 'x'}, {"SAME    .TXT", 2}});
  SortByName(program);
  EXPECT_EQ(NodeAt(program, program.list.HeadNode).record.cbFile, 2u);
}

// Records B1, B2 with equal keys above A's come out A, B2, B1.
TEST_F(SortTest, EqualKeysAreNeverSwapped) {
  const USHORT early = PackedDate(1985, 1, 1);
  const USHORT late = PackedDate(1999, 1, 1);
  const std::vector<SortCase> cases = {
      {"name", SortByName, {{"B       .   ", 1}, {"B       .   ", 2}, {"A       .   ", 3}}, {}},
      {"extension", SortByExt, {{"B       .X  ", 1}, {"B       .X  ", 2}, {"A       .X  ", 3}}, {}},
      {"size", SortBySize, {{"B1      .   ", 9}, {"B2      .   ", 9}, {"A       .   ", 3}}, {}},
      {"date and time",
       SortByDateTime,
       {{"B1      .   ", 0, late, 5}, {"B2      .   ", 0, late, 5}, {"A       .   ", 0, early, 5}},
       {}},
  };
  for (const SortCase& c : cases) {
    SCOPED_TRACE(c.title);
    FreshList(c.entries);
    const FindRecord b1 = NodeAt(program, nodes[0]).record;
    const FindRecord b2 = NodeAt(program, nodes[1]).record;
    const FindRecord a = NodeAt(program, nodes[2]).record;
    c.sort(program);
    EXPECT_EQ(std::memcmp(&NodeAt(program, nodes[0]).record, &a, sizeof a), 0);
    EXPECT_EQ(std::memcmp(&NodeAt(program, nodes[1]).record, &b2, sizeof b2), 0);
    EXPECT_EQ(std::memcmp(&NodeAt(program, nodes[2]).record, &b1, sizeof b1), 0);

    // Two records with equal keys stay where they are.
    FreshList({c.entries[0], c.entries[1]});
    c.sort(program);
    EXPECT_EQ(std::memcmp(&NodeAt(program, nodes[0]).record, &b1, sizeof b1), 0);
    EXPECT_EQ(std::memcmp(&NodeAt(program, nodes[1]).record, &b2, sizeof b2), 0);
  }
}

TEST_F(SortTest, OneEntryMakesNoComparison) {
  // The head links to a node with a smaller key, but the count says one entry:
  // no pass runs, so nothing is compared or moved.
  BuildList({{"ZZZ     .   ", 9}, {"AAA     .   ", 1}});
  program.list.EntryCount = 1;
  for (Sort sort : {SortByName, SortByExt, SortBySize, SortByDateTime}) {
    sort(program);
    EXPECT_EQ(Names(), (std::vector<std::string>{"ZZZ     .   ", "AAA     .   "}));
  }
  EXPECT_EQ(host.status_rows.size(), 12u);
}

TEST_F(SortTest, WalksNoFurtherThanTheCountOrTheList) {
  // Three counted entries: the fourth node is never reached.
  BuildList({{"C       .   "}, {"B       .   "}, {"D       .   "}, {"A       .   "}});
  program.list.EntryCount = 3;
  SortByName(program);
  EXPECT_EQ(Names(), (std::vector<std::string>{"B       .   ", "C       .   ", "D       .   ",
                                               "A       .   "}));

  // A count beyond the list stops at its end.
  FreshList({{"C       .   "}, {"A       .   "}, {"B       .   "}});
  program.list.EntryCount = 9;
  SortByName(program);
  EXPECT_EQ(Names(), (std::vector<std::string>{"A       .   ", "B       .   ", "C       .   "}));
}

TEST_F(SortTest, SwapRecordsMovesTheWholeRecordAndKeepsLinks) {
  BuildList({{"FIRST   .ONE", 1, 2, 3, FILE_READONLY, 'q'}, {"SECOND  .TWO", 4, 5, 6}});
  NodeAt(program, nodes[0]).record.fdateCreation = 0x1111;
  NodeAt(program, nodes[0]).record.cbFileAlloc = 0x22222222;
  const FindRecord first = NodeAt(program, nodes[0]).record;
  const FindRecord second = NodeAt(program, nodes[1]).record;
  SwapRecords(program, nodes[0], nodes[1]);
  EXPECT_EQ(std::memcmp(&NodeAt(program, nodes[0]).record, &second, sizeof second), 0);
  EXPECT_EQ(std::memcmp(&NodeAt(program, nodes[1]).record, &first, sizeof first), 0);
  ExpectLinksKept();
}

TEST_F(SortTest, StatusRowNamesTheSortThenShowsThePath) {
  const std::string path = "C:\\WORK\\*.*";
  program.control.PathRow.fill(' ');
  path.copy(program.control.PathRow.data(), path.size());
  auto attributes = [](const char* pair) {
    std::string text;
    for (int i = 0; i < 80; ++i) {
      text += pair;
    }
    return text;
  };
  struct MessageCase {
    Sort sort;
    const char* message;
  };
  const MessageCase cases[] = {
      {SortByName, "SORTING BY NAME !     "},
      {SortByExt, "SORTING BY EXT !      "},
      {SortBySize, "SORTING BY SIZE !     "},
      {SortByDateTime, "SORTING BY DATE/TIME !"},
  };
  BuildList({{"B       .   ", 2}, {"A       .   ", 1}});
  for (const MessageCase& c : cases) {
    host.status_rows.clear();
    // Row 24 holds something else before the sort starts.
    platform.screen.cells[24].fill(Cell{'#', 0x07});
    c.sort(program);
    ASSERT_EQ(std::strlen(c.message), 22u);
    const std::vector<std::string> expected = {
        std::string(80, ' ') + "|" + attributes("9C"),
        c.message + std::string(58, ' ') + "|" + attributes("9C"),
        path + std::string(80 - path.size(), ' ') + "|" + attributes("17"),
    };
    EXPECT_EQ(host.status_rows, expected) << c.message;
  }
}

}  // namespace
