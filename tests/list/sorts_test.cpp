#include "list/sorts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "list/arena_nodes.h"
#include "list/directory_list.h"
#include "platform/platform.h"
#include "support/entry_lists.h"
#include "support/fixtures.h"
#include "support/random_lists.h"
#include "support/sort_table.h"
#include "support/test_host.h"

namespace {

// A test host that keeps row 24 (text and attributes) after every change.
class StatusRecordingHost : public TestHost {
 public:
  // The screen is read through the installed platform, so a platform must be installed before
  // anything is drawn. A sort leaves three entries: the cleared row, the message and the path.
  void ScreenChanged(const ScreenCells& /*screen*/) override {
    const Platform& platform = CurrentPlatform();
    status_rows.push_back(ScreenRowText(platform, 24) + "|" + ScreenRowAttributes(platform, 24));
  }
  std::vector<std::string> status_rows;
};

// The order of the fields lets most cases give only a name and a size. It differs from the
// argument order of MakeRecord, which takes the attributes before the date.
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
    // The platform must be installed before the arena is allocated, since the allocation works on
    // the current platform. The destructor takes it out again before the members it points to are
    // destroyed.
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
      // MakeRecord gets only the twelve name characters, so the byte behind them is set
      // separately. The name sort compares it too.
      record.achName[12] = entry.after_name;
      const USHORT node = AppendEntry(program, record);
      // A failed assertion leaves only this helper, not the test that called it. AppendEntry gives
      // 0 when no node could be added.
      ASSERT_NE(node, 0);
      nodes.push_back(node);
    }
  }

  // A new program whose list holds just these entries.
  void FreshList(const std::vector<Entry>& entries) {
    // The node offsets belong to the old list and must be cleared with it, or ExpectLinksKept
    // would compare links of two different lists.
    program = ProgramData{};
    nodes.clear();
    AllocateArena(program);
    BuildList(entries);
  }

  // The names in list order, following the next links from the head.
  std::vector<std::string> Names() {
    std::vector<std::string> names;
    for (USHORT node = program.list.HeadNode; node != 0; node = NodeAt(program, node).next) {
      // All twelve bytes are taken whatever the record's name length, so padding counts in the
      // comparisons.
      names.emplace_back(NodeAt(program, node).record.achName, 12);
    }
    return names;
  }

  // Every node keeps its links: records move, nodes do not.
  void ExpectLinksKept() {
    for (std::size_t i = 0; i < nodes.size(); ++i) {
      const EntryNode& node = NodeAt(program, nodes[i]);
      // Offset 0 stands for no neighbour, at the first node backwards and at the last node
      // forwards.
      EXPECT_EQ(node.previous, i == 0 ? 0 : nodes[i - 1]);
      EXPECT_EQ(node.next, i + 1 == nodes.size() ? 0 : nodes[i + 1]);
    }
  }

  // The host is declared before the platform because the platform is constructed with it, and
  // members are initialised in the order of declaration.
  StatusRecordingHost host;
  Platform platform{host};
  ProgramData program;
  std::vector<USHORT> nodes;
};

using Sort = const ListSort*;

// The plain exchange sort on a copy of the records: each pass compares its
// record with every one after it and swaps when its own key is greater.
using Greater = bool (*)(const FindRecord&, const FindRecord&);

// This sort is not stable, and its order of equal keys is the reference. With B1, B2, A the first
// pass leaves B1 before B2, then swaps B1 with A, giving A, B2, B1; the second pass finds equal
// keys and stops there. Writing the bound as i + 1 keeps an empty vector from wrapping below zero.
void PlainExchangeSort(std::vector<FindRecord>& records, Greater greater) {
  for (std::size_t i = 0; i + 1 < records.size(); ++i) {
    for (std::size_t j = i + 1; j < records.size(); ++j) {
      if (greater(records[i], records[j])) {
        std::swap(records[i], records[j]);
      }
    }
  }
}

bool PlainNameGreater(const FindRecord& a, const FindRecord& b) {
  // Thirteen bytes are the twelve name characters and the byte after them. memcmp compares them as
  // unsigned values, so bytes from 0x80 up come after ASCII.
  return std::memcmp(a.achName, b.achName, 13) > 0;
}

bool PlainExtGreater(const FindRecord& a, const FindRecord& b) {
  // Bytes 9 to 12 are the three extension characters and the byte after the name. On a tie the
  // first nine bytes decide, including the one at index 8, which may be a dot or a space.
  const int extension = std::memcmp(a.achName + 9, b.achName + 9, 4);
  return extension != 0 ? extension > 0 : std::memcmp(a.achName, b.achName, 9) > 0;
}

bool PlainSizeGreater(const FindRecord& a, const FindRecord& b) {
  const auto high = [](const FindRecord& r) { return r.cbFile >> 16; };
  const auto low = [](const FindRecord& r) { return r.cbFile & 0xFFFF; };
  // Comparing the high halves first gives the same order as comparing the whole values: 0x0000FFFF
  // comes before 0x00010000, although its low half is greater.
  return high(a) != high(b) ? high(a) > high(b) : low(a) > low(b);
}

bool PlainDateTimeGreater(const FindRecord& a, const FindRecord& b) {
  // The packed stamps are compared as plain numbers, the time only when the dates are equal.
  return a.fdateLastWrite != b.fdateLastWrite ? a.fdateLastWrite > b.fdateLastWrite
                                              : a.ftimeLastWrite > b.ftimeLastWrite;
}

// Random records from small pools of names, extensions, sizes and stamps, so
// that every key has many ties; a pool of 0 draws freely (ties are then rare).
// Every record carries its serial number in a field no sort reads, so that
// the order of equal keys shows.
std::vector<FindRecord> RandomRecords(std::mt19937& random, std::size_t count, int pool) {
  auto pick = [&](int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(random);
  };
  // A pool of n draws from 0 to n - 1 and ignores the upper limit given by the caller. Only a pool
  // of 0 uses that limit.
  auto from_pool = [&](int free_high) {
    return pool == 0 ? pick(0, free_high) : pick(0, pool - 1);
  };
  static constexpr char kCharacters[] = "AB_Za0 ~";
  std::vector<FindRecord> records;
  for (std::size_t serial = 0; serial < count; ++serial) {
    std::string name(12, ' ');
    int seed = from_pool(1 << 30);
    for (std::size_t k = 0; k < 12; ++k) {
      if (k != 8) {
        // The seed is used up digit by digit. In a pool of 5, seed 4 gives index 4, then 4 / 3 =
        // 1, then 0 from there on, so the name starts with a, B, A. Equal seeds give equal
        // characters, which is where the ties come from.
        name[k] = kCharacters[seed % 8];
        seed /= pool == 0 ? 8 : 3;
      }
    }
    // Index 8 is drawn apart from the seed, so two names can agree everywhere except in the
    // separator. A pool of 1 always gives the dot.
    name[8] = from_pool(1) == 0 ? '.' : ' ';
    // The factor puts a small draw into both halves: 3 becomes 0x00030003. Large draws wrap
    // around, which is harmless for unsigned values.
    const ULONG size = static_cast<ULONG>(from_pool(1 << 30)) * 0x10001u;
    // The product is cut to 16 bits. Because this factor and the one for the time are odd,
    // different draws still give different stamps.
    const USHORT date = static_cast<USHORT>(from_pool(0xFFFF) * 0x0421);
    const USHORT time = static_cast<USHORT>(from_pool(0xFFFF) * 0x0841);
    FindRecord record = MakeRecord(name, size, FILE_ARCHIVED, date, time);
    record.achName[12] = static_cast<CHAR>(from_pool(255) % 2);
    record.cbFileAlloc = static_cast<ULONG>(serial);
    records.push_back(record);
  }
  return records;
}

// One list with the names expected after sorting. The test of equal keys leaves the expected names
// empty and compares whole records, as names alone cannot tell its entries apart.
struct SortCase {
  const char* title;
  Sort sort;
  std::vector<Entry> entries;
  std::vector<std::string> sorted;
};

TEST_F(SortTest, EachKeyWithItsTieBreak) {
  const USHORT day = PackDate(1990, 6, 1);
  const std::vector<SortCase> cases = {
      {"name: bytes, not letters",
       &TableSort("name"),
       {{"a       .   "}, {"_       .   "}, {"Z       .   "}, {"AB      .B  "}, {"A       .B  "}},
       {"A       .B  ", "AB      .B  ", "Z       .   ", "_       .   ", "a       .   "}},
      {"extension, then name part; no extension and short directories first",
       &TableSort("ext"),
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
       &TableSort("size"),
       {{"BIG     .   ", 0x01000000},
        {"WORD    .   ", 0x0000FFFF},
        {"SRC         ", 0, 0, 0, FILE_DIRECTORY},
        {"HIGH    .   ", 0x00010000},
        {"EMPTY   .   ", 0},
        {"ONE     .   ", 1}},
       {"SRC         ", "EMPTY   .   ", "ONE     .   ", "WORD    .   ", "HIGH    .   ",
        "BIG     .   "}},
      {"date, then time; oldest first",
       &TableSort("date"),
       {{"NOON    .   ", 0, day, PackTime(12, 0)},
        {"LATER   .   ", 0, PackDate(2003, 1, 1), PackTime(0, 0)},
        {"MORNING .   ", 0, day, PackTime(9, 30)},
        {"EVE     .   ", 0, PackDate(1990, 5, 31), PackTime(23, 59)},
        {"MINUTE  .   ", 0, day, PackTime(9, 31)}},
       {"EVE     .   ", "MORNING .   ", "MINUTE  .   ", "NOON    .   ", "LATER   .   "}},
  };
  for (const SortCase& c : cases) {
    SCOPED_TRACE(c.title);
    FreshList(c.entries);
    RunSort(program, *c.sort);
    EXPECT_EQ(Names(), c.sorted);
    ExpectLinksKept();
  }
}

TEST_F(SortTest, NameSortComparesTheByteAfterTheName) {
  BuildList({{"SAME    .TXT", 1, 0, 0, FILE_ARCHIVED, 'x'}, {"SAME    .TXT", 2}});
  RunSortNamed(program, "name");
  EXPECT_EQ(NodeAt(program, program.list.HeadNode).record.cbFile, 2u);
}

// Records B1, B2 with equal keys above A's come out A, B2, B1.
TEST_F(SortTest, EqualKeysAreNeverSwapped) {
  const USHORT early = PackDate(1985, 1, 1);
  const USHORT late = PackDate(1999, 1, 1);
  const std::vector<SortCase> cases = {
      {"name",
       &TableSort("name"),
       {{"B       .   ", 1}, {"B       .   ", 2}, {"A       .   ", 3}},
       {}},
      {"extension",
       &TableSort("ext"),
       {{"B       .X  ", 1}, {"B       .X  ", 2}, {"A       .X  ", 3}},
       {}},
      {"size",
       &TableSort("size"),
       {{"B1      .   ", 9}, {"B2      .   ", 9}, {"A       .   ", 3}},
       {}},
      {"date and time",
       &TableSort("date"),
       {{"B1      .   ", 0, late, 5}, {"B2      .   ", 0, late, 5}, {"A       .   ", 0, early, 5}},
       {}},
  };
  for (const SortCase& c : cases) {
    SCOPED_TRACE(c.title);
    FreshList(c.entries);
    const FindRecord b1 = NodeAt(program, nodes[0]).record;
    const FindRecord b2 = NodeAt(program, nodes[1]).record;
    const FindRecord a = NodeAt(program, nodes[2]).record;
    RunSort(program, *c.sort);
    EXPECT_EQ(std::memcmp(&NodeAt(program, nodes[0]).record, &a, sizeof a), 0);
    EXPECT_EQ(std::memcmp(&NodeAt(program, nodes[1]).record, &b2, sizeof b2), 0);
    EXPECT_EQ(std::memcmp(&NodeAt(program, nodes[2]).record, &b1, sizeof b1), 0);

    // Two records with equal keys stay where they are.
    FreshList({c.entries[0], c.entries[1]});
    RunSort(program, *c.sort);
    EXPECT_EQ(std::memcmp(&NodeAt(program, nodes[0]).record, &b1, sizeof b1), 0);
    EXPECT_EQ(std::memcmp(&NodeAt(program, nodes[1]).record, &b2, sizeof b2), 0);
  }
}

TEST_F(SortTest, OneEntryMakesNoComparison) {
  // The head links to a node with a smaller key, but the count says one entry:
  // no pass runs, so nothing is compared or moved.
  BuildList({{"ZZZ     .   ", 9}, {"AAA     .   ", 1}});
  program.list.EntryCount = 1;
  for (const ListSort& sort : kListSorts) {
    RunSort(program, sort);
    EXPECT_EQ(Names(), (std::vector<std::string>{"ZZZ     .   ", "AAA     .   "}));
  }
}

TEST_F(SortTest, WalksNoFurtherThanTheCountOrTheList) {
  // Three counted entries: the fourth node is never reached.
  BuildList({{"C       .   "}, {"B       .   "}, {"D       .   "}, {"A       .   "}});
  program.list.EntryCount = 3;
  RunSortNamed(program, "name");
  EXPECT_EQ(Names(), (std::vector<std::string>{"B       .   ", "C       .   ", "D       .   ",
                                               "A       .   "}));

  // A count beyond the list stops at its end.
  FreshList({{"C       .   "}, {"A       .   "}, {"B       .   "}});
  program.list.EntryCount = 9;
  RunSortNamed(program, "name");
  EXPECT_EQ(Names(), (std::vector<std::string>{"A       .   ", "B       .   ", "C       .   "}));
}

// Every byte of a record moves with it, the fields no sort reads included.
TEST_F(SortTest, ASortMovesWholeRecordsAndKeepsLinks) {
  BuildList({{"SECOND  .TWO", 4, 5, 6}, {"FIRST   .ONE", 1, 2, 3, FILE_READONLY, 'q'}});
  NodeAt(program, nodes[1]).record.fdateCreation = 0x1111;
  NodeAt(program, nodes[1]).record.cbFileAlloc = 0x22222222;
  const FindRecord second = NodeAt(program, nodes[0]).record;
  const FindRecord first = NodeAt(program, nodes[1]).record;
  RunSortNamed(program, "name");
  EXPECT_EQ(std::memcmp(&NodeAt(program, nodes[0]).record, &first, sizeof first), 0);
  EXPECT_EQ(std::memcmp(&NodeAt(program, nodes[1]).record, &second, sizeof second), 0);
  ExpectLinksKept();
}

TEST_F(SortTest, StatusRowNamesTheSortThenShowsThePath) {
  const std::string path = "C:\\WORK\\*.*";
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
      {&TableSort("name"), "SORTING BY NAME !     "},
      {&TableSort("ext"), "SORTING BY EXT !      "},
      {&TableSort("size"), "SORTING BY SIZE !     "},
      {&TableSort("date"), "SORTING BY DATE/TIME !"},
  };
  // A sort of one entry, which compares nothing, says the same.
  const std::vector<std::vector<Entry>> lists = {{{"B       .   ", 2}, {"A       .   ", 1}},
                                                 {{"B       .   ", 2}}};
  for (const std::vector<Entry>& list : lists) {
    FreshList(list);
    program.control.PathRow.fill(' ');
    path.copy(program.control.PathRow.data(), path.size());
    for (const MessageCase& c : cases) {
      host.status_rows.clear();
      // Row 24 holds something else before the sort starts.
      platform.screen.cells[24].fill(Cell{'#', 0x07});
      RunSort(program, *c.sort);
      ASSERT_EQ(std::strlen(c.message), 22u);
      const std::vector<std::string> expected = {
          std::string(80, ' ') + "|" + attributes("9C"),
          c.message + std::string(58, ' ') + "|" + attributes("9C"),
          path + std::string(80 - path.size(), ' ') + "|" + attributes("17"),
      };
      EXPECT_EQ(host.status_rows, expected) << c.message << ", " << list.size() << " entries";
    }
  }
}

// Lists of 1 to 1,630 entries, mostly with many ties, read in any order,
// falling, in falling runs, nearly rising or rising, against the plain exchange sort:
// the same records end in the same nodes, links untouched.
TEST_F(SortTest, EverySortGivesThePlainExchangeSortsOrder) {
  struct Named {
    const char* title;
    Sort sort;
    Greater greater;
  };
  const Named sorts[] = {{"name", &TableSort("name"), PlainNameGreater},
                         {"extension", &TableSort("ext"), PlainExtGreater},
                         {"size", &TableSort("size"), PlainSizeGreater},
                         {"date and time", &TableSort("date"), PlainDateTimeGreater}};
  std::mt19937 random(1630);
  for (int trial = 0; trial < 48; ++trial) {
    const std::size_t count = TrialListLength(trial, random);
    const int pool = kKeyPools[trial % std::size(kKeyPools)];
    const std::size_t shape = static_cast<std::size_t>(trial / 6) % std::size(kShapes);
    const std::vector<FindRecord> read = RandomRecords(random, count, pool);
    for (const Named& named : sorts) {
      SCOPED_TRACE(std::string(named.title) + ", " + std::to_string(count) + " entries, pool " +
                   std::to_string(pool) + ", " + kShapeTitles[shape]);
      const Greater greater = named.greater;
      const std::vector<FindRecord> records = Arranged(
          read, kShapes[shape],
          [greater](const FindRecord& a, const FindRecord& b) { return greater(b, a); }, random);
      program = ProgramData{};
      nodes.clear();
      AllocateArena(program);
      for (const FindRecord& record : records) {
        const USHORT node = AppendEntry(program, record);
        ASSERT_NE(node, 0);
        nodes.push_back(node);
      }
      std::vector<FindRecord> expected = records;
      PlainExchangeSort(expected, named.greater);
      RunSort(program, *named.sort);
      ExpectSameAtEveryPosition(
          nodes.size(),
          [&](std::size_t i) {
            return std::memcmp(&NodeAt(program, nodes[i]).record, &expected[i],
                               sizeof expected[i]) == 0;
          },
          [&](std::size_t i) {
            return "node " + std::to_string(i) + " holds entry " +
                   std::to_string(NodeAt(program, nodes[i]).record.cbFileAlloc) + ", expected " +
                   std::to_string(expected[i].cbFileAlloc);
          });
      ExpectLinksKept();
    }
  }
}

// The viewer's keys that sort: F1 to F4 only, and only with no character code
// (a key that gives a character beside that scan code is another key).
TEST(SortTableTest, FunctionKeysOneToFourChooseTheFourSorts) {
  const struct {
    BYTE scan;
    BYTE character;
    const ListSort* sort;
  } cases[] = {
      {0x3B, 0, &TableSort("name")},
      {0x3C, 0, &TableSort("ext")},
      {0x3D, 0, &TableSort("size")},
      {0x3E, 0, &TableSort("date")},
      {0x3B, ';', nullptr},
      {0x3E, 'x', nullptr},
      {0x3A, 0, nullptr},
      {0x3F, 0, nullptr},
      {0x00, 0, nullptr},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SortOfKey(c.scan, c.character), c.sort)
        << std::hex << int{c.scan} << " " << int{c.character};
  }
}

// Each option key gives the sort of its function key; a key the table lacks
// gives the sort by name.
TEST(SortTableTest, OptionKeysChooseTheSortsOfTheirKeys) {
  const struct {
    const char* key;
    BYTE scan;
  } cases[] = {{"name", 0x3B}, {"ext", 0x3C}, {"size", 0x3D}, {"date", 0x3E}};
  for (const auto& c : cases) {
    EXPECT_EQ(&SortNamed(c.key), SortOfKey(c.scan, 0)) << c.key;
  }
  // The keys as the help and the messages list them, in that order.
  EXPECT_EQ(std::vector<std::string_view>(kSortOptionKeys.begin(), kSortOptionKeys.end()),
            (std::vector<std::string_view>{"name", "ext", "size", "date"}));
  EXPECT_EQ(&SortNamed("NAME"), SortOfKey(0x3B, 0));
  EXPECT_EQ(&SortNamed(""), SortOfKey(0x3B, 0));
}

}  // namespace
