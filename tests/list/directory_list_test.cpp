/*
 * Checks how directory entries become a linked list of fixed-width names in a growing arena, and
 * what is reported when a search fails, memory is short or the arena is full. The fixture's Read
 * puts a path in the search buffer, allocates the arena and calls ReadDirectory; ListedNames then
 * walks the nodes from HeadNode. That order matters, and a program that already holds a list goes
 * through ResetForRefresh, or is replaced by a fresh one, before it reads again. Name forms and
 * notices need no directory and are checked from tables. A routine handed to ReadDirectory records
 * the partly read list in a global, to be compared with the finished one.
 */
#include "list/directory_list.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "control/main_cycle.h"
#include "list/sorts.h"
#include "platform/doscalls.h"
#include "program_data.h"
#include "support/fixtures.h"
#include "support/sort_table.h"

namespace {

// Takes the length from cchName, not from a terminator: a name in its list form fills bytes 0 to
// 11, and byte 12 need not be zero.
std::string NameOf(const FindRecord& record) {
  return std::string(record.achName, record.cchName);
}

// A file's base is padded to 8 and its extension to 3 around a dot that is there even without an
// extension, so 'A.B' becomes 'A', seven spaces, '.B' and two spaces. A directory's name is not
// split at its dot, only padded to 12: 'DIR.EXT' keeps its form and gains five spaces. The
// attributes alone decide which form applies, and 0 counts as a file.
TEST(NormalizeEntryNameTest, NamesTakeTheirTwelveCharacterForm) {
  const struct {
    const char* name;
    USHORT attributes;
    const char* expected;
  } cases[] = {
      {"A.B", FILE_ARCHIVED, "A       .B  "},
      {"README.TXT", FILE_ARCHIVED, "README  .TXT"},
      {"ABCDEFGH.XYZ", FILE_ARCHIVED, "ABCDEFGH.XYZ"},
      {"X", 0, "X       .   "},
      {"ABCDEFGH", FILE_ARCHIVED, "ABCDEFGH.   "},
      {"LONGNA~1.MAR", FILE_ARCHIVED, "LONGNA~1.MAR"},
      {".", FILE_DIRECTORY, ".           "},
      {"..", FILE_DIRECTORY, "..          "},
      {"DIR.EXT", FILE_DIRECTORY, "DIR.EXT     "},
      {"SUBDIRECTORY", FILE_DIRECTORY | FILE_HIDDEN, "SUBDIRECTORY"},
  };
  for (const auto& c : cases) {
    FindRecord record{};
    // A filler that is neither a space nor zero makes any byte the padding fails to write show up
    // in the comparison.
    std::memset(record.achName, 0x55, sizeof record.achName);
    const std::size_t length = std::strlen(c.name);
    std::memcpy(record.achName, c.name, length);
    record.achName[length] = '\0';
    record.cchName = static_cast<BYTE>(length);
    record.attrFile = c.attributes;
    // Taken after the name and its terminator are in place, because a 12-character name such as
    // 'ABCDEFGH.XYZ' puts its zero here, while a shorter one leaves 0x55. Either value must
    // survive the call.
    const BYTE byte_twelve = static_cast<BYTE>(record.achName[12]);
    NormalizeEntryName(record);
    EXPECT_EQ(NameOf(record), c.expected) << c.name;
    EXPECT_EQ(static_cast<BYTE>(record.achName[12]), byte_twelve) << "byte 12 of " << c.name;
  }
}

// Reads the list as the main cycle does, on drive C: mapped to a temp dir.
class ReadDirectoryTest : public PlatformTest {
 protected:
  // Clearing the buffer first keeps the tail of a longer earlier path from trailing the new one.
  // The path must be shorter than kSearchSpecSize, as the copy is not cut and needs a zero after
  // it. List fields set beforehand are not reset here.
  void Read(const std::string& search_path) {
    std::memset(program.control.SearchBuffer.data(), 0, kSearchSpecSize);
    std::memcpy(program.control.SearchBuffer.data(), search_path.data(), search_path.size());
    AllocateArena(program);
    ReadDirectory(program);
  }

  // The names in list order, walking the next links and checking the
  // previous links on the way.
  std::vector<std::string> ListedNames() {
    std::vector<std::string> names;
    // Offset 0 means no node, so it is what the head's previous link must hold. In an empty list
    // the loop never runs and the check after it then demands a TailNode of 0.
    USHORT previous = 0;
    for (USHORT node = program.list.HeadNode; node != 0; node = NodeAt(program, node).next) {
      EXPECT_EQ(NodeAt(program, node).previous, previous);
      names.push_back(NameOf(NodeAt(program, node).record));
      previous = node;
    }
    EXPECT_EQ(previous, program.list.TailNode);
    EXPECT_EQ(names.size(), program.list.EntryCount);
    return names;
  }

  ProgramData program;
};

// The second file fails the pattern, so a single node has to serve as head, tail and top at once,
// with both links 0.
TEST_F(ReadDirectoryTest, OneMatchGivesOneUnlinkedNode) {
  root.MakeFile("ONLY.TXT", "x");
  root.MakeFile("OTHER.DAT");
  Read("C:\\*.TXT");
  ASSERT_EQ(program.list.EntryCount, 1);
  const EntryNode& node = NodeAt(program, program.list.HeadNode);
  EXPECT_EQ(node.next, 0);
  EXPECT_EQ(node.previous, 0);
  EXPECT_EQ(program.list.HeadNode, program.list.TailNode);
  EXPECT_EQ(program.list.HeadNode, program.list.TopNode);
  EXPECT_EQ(NameOf(node.record), "ONLY    .TXT");
  EXPECT_FALSE(program.list.ListIncomplete);
}

TEST_F(ReadDirectoryTest, HiddenSystemAndDirectoryEntriesAreListed) {
  root.MakeFile(".hidden");
  root.MakeDir("SUB");
  root.MakeFile("PLAIN.C");
  ASSERT_EQ(::mkfifo((root.path() / "PIPE").c_str(), 0600), 0);
  Read("C:\\*.*");
  const std::vector<std::string> names = ListedNames();
  const std::set<std::string> listed(names.begin(), names.end());
  // The fourth entry is '.hidden', which is only counted because its shown form is not fixed here.
  // Dot entries would bring the total to six.
  EXPECT_EQ(listed.size(), 4u);
  EXPECT_TRUE(listed.count("SUB         "));
  EXPECT_TRUE(listed.count("PLAIN   .C  "));
  EXPECT_TRUE(listed.count("PIPE    .   "));
  EXPECT_EQ(listed.count("."), 0u) << "no dot entries at the drive root";
}

TEST_F(ReadDirectoryTest, SubdirectoryListsItsDotEntries) {
  root.MakeFile("SUB/A.TXT");
  Read("C:\\SUB\\*.*");
  const std::vector<std::string> names = ListedNames();
  const std::set<std::string> listed(names.begin(), names.end());
  EXPECT_EQ(listed, (std::set<std::string>{".           ", "..          ", "A       .TXT"}));
}

TEST_F(ReadDirectoryTest, MissingDirectoryOrFileAsDirectoryGivesEmptyList) {
  root.MakeFile("FILE.TXT");
  for (const char* path : {"C:\\NOWHERE\\*.*", "C:\\FILE.TXT\\*.*", "Q:\\*.*", ""}) {
    ProgramData fresh;
    program = fresh;
    Read(path);
    EXPECT_EQ(program.list.EntryCount, 0) << path;
    EXPECT_EQ(program.list.HeadNode, 0) << path;
    EXPECT_FALSE(program.list.ListIncomplete) << path;
  }
}

// Lack of memory shows only when there is an entry to store. '*.*' finds A.TXT and fails for want
// of a node, while '*.NONE' finds nothing, needs no node and stays an ordinary empty result
// without a notice.
TEST_F(ReadDirectoryTest, WithoutAnArenaNothingIsListedAndTheNoticeSaysNotEnoughMemory) {
  root.MakeFile("A.TXT");
  for (const char* path : {"C:\\*.*", "C:\\*.NONE"}) {
    ProgramData fresh;
    program = fresh;
    std::memcpy(program.control.SearchBuffer.data(), path, std::strlen(path) + 1);
    // No AllocateArena: the segment could not be had.
    ReadDirectory(program);
    const bool matches = std::string(path) == "C:\\*.*";
    EXPECT_EQ(program.list.EntryCount, 0) << path;
    EXPECT_EQ(program.list.HeadNode, 0) << path;
    EXPECT_FALSE(program.list.ListIncomplete) << "never 'LIST FULL - ONLY 0'";
    EXPECT_EQ(program.list.OpeningResult, matches ? ERROR_NOT_ENOUGH_MEMORY : ERROR_NO_MORE_FILES)
        << path;
    EXPECT_EQ(SearchFailureNotice(program.list), matches ? "NOT ENOUGH MEMORY !" : "") << path;
    // The search opened before the failure must be closed on this path too, or its handle would
    // stay in use.
    EXPECT_TRUE(platform.searches.empty()) << "the search is closed";
  }
}

// OpeningResult holds the first search's outcome and ReadStopResult what ended a reading already
// under way; each has its own notice, and ListFailureNotice picks one to show. Finding no files is
// not a failure. A cause is given only where the notice is the general 'SEARCH FAILED !', since
// the other notices already name theirs.
TEST(SearchNoticesTest, NoticesAndCausesOfFirstSearchesAndOfReadingThatStopped) {
  const struct {
    USHORT first;
    USHORT stop;
    const char* failure;
    const char* stop_notice;
    const char* cause;
    const char* shown;
  } cases[] = {
      {NO_ERROR, NO_ERROR, "", "", "", ""},
      {ERROR_NO_MORE_FILES, NO_ERROR, "", "", "", ""},
      {ERROR_NOT_ENOUGH_MEMORY, NO_ERROR, "NOT ENOUGH MEMORY !", "", "", "NOT ENOUGH MEMORY !"},
      {ERROR_TOO_MANY_OPEN_FILES, NO_ERROR, "SEARCH FAILED !", "", "too many open files",
       "SEARCH FAILED !"},
      {ERROR_PATH_NOT_FOUND, NO_ERROR, "PATH NOT FOUND !", "", "", "PATH NOT FOUND !"},
      {NO_ERROR, ERROR_NOT_ENOUGH_MEMORY, "", "NOT ENOUGH MEMORY !", "", "NOT ENOUGH MEMORY !"},
      {NO_ERROR, ERROR_TOO_MANY_OPEN_FILES, "", "SEARCH FAILED !", "too many open files",
       "SEARCH FAILED !"},
      // The first search's failure is the one shown.
      {ERROR_PATH_NOT_FOUND, ERROR_NOT_ENOUGH_MEMORY, "PATH NOT FOUND !", "NOT ENOUGH MEMORY !", "",
       "PATH NOT FOUND !"},
  };
  for (const auto& c : cases) {
    ListData list;
    list.OpeningResult = c.first;
    list.ReadStopResult = c.stop;
    EXPECT_EQ(SearchFailureNotice(list), c.failure) << c.first << " " << c.stop;
    EXPECT_EQ(ReadStopNotice(list), c.stop_notice) << c.first << " " << c.stop;
    EXPECT_EQ(SearchFailureCause(list), c.cause) << c.first << " " << c.stop;
    EXPECT_EQ(ListFailureNotice(list), c.shown) << c.first << " " << c.stop;
  }
}

TEST_F(ReadDirectoryTest, ReadingToTheEndLeavesNoStopBehind) {
  root.MakeFile("A.TXT");
  // Set before the read to stand for a stop left by an earlier one. Read does not clear it, so
  // ReadDirectory has to.
  program.list.ReadStopResult = ERROR_NOT_ENOUGH_MEMORY;
  Read("C:\\*.*");
  EXPECT_EQ(program.list.EntryCount, 1);
  EXPECT_EQ(program.list.ReadStopResult, NO_ERROR) << "each reading starts afresh";
  EXPECT_EQ(ReadStopNotice(program.list), "");
}

TEST_F(ReadDirectoryTest, ArenaGrowthKeepsOffsetsAndLinks) {
  // 408 bytes hold 10 nodes; 30 entries make the arena grow twice.
  for (int i = 0; i < 30; ++i) {
    root.MakeFile("F" + std::to_string(i) + ".DAT");
  }
  Read("C:\\*.DAT");
  EXPECT_EQ(program.list.EntryCount, 30);
  // Thirty nodes of 40 bytes after the 8 bookkeeping bytes take 1,208 bytes, which is 408 plus two
  // steps of 400. The last node ends exactly at the arena's end, so growing a step too early would
  // fail here.
  EXPECT_EQ(program.list.ArenaSize, kArenaStartSize + 2 * kArenaGrowth);
  const std::vector<std::string> names = ListedNames();
  // Two nodes placed at the same offset would leave fewer than 30 in the set.
  std::set<USHORT> offsets;
  for (USHORT node = program.list.HeadNode; node != 0; node = NodeAt(program, node).next) {
    EXPECT_NE(node, 0);
    EXPECT_EQ(node % 4, 0);
    offsets.insert(node);
  }
  EXPECT_EQ(offsets.size(), 30u);
  EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), 30u);
}

TEST_F(ReadDirectoryTest, FullArenaStopsTheListAndSaysSo) {
  for (int i = 0; i < 2000; ++i) {
    root.MakeFile("E" + std::to_string(i) + ".X");
  }
  Read("C:\\*.*");
  // The arena stops at 65,208 bytes, the last 400-byte step below 64 KB: 1,630
  // nodes after the 8 bytes of sub-allocation bookkeeping.
  EXPECT_EQ(program.list.EntryCount, 1630);
  // From 408 bytes, 162 steps of 400 give 65,208; one more would give 65,608, beyond what a 16-bit
  // offset can reach. (65,208 - 8) / 40 is 1,630 nodes.
  EXPECT_EQ(program.list.ArenaSize, 65208);
  EXPECT_TRUE(program.list.ListIncomplete);
  EXPECT_EQ(ListedNames().size(), 1630u);
  // The search was closed: its handle has nothing left.
  FindRecord record{};
  USHORT count = 1;
  EXPECT_NE(DosFindNext(program.list.SearchHandle, &record, sizeof record, &count), NO_ERROR);

  // A refresh restores the empty list, the search state and a complete list
  // once the directory fits again.
  ResetForRefresh(program);
  // A reference, not a copy, so the checks after the second read see the new list.
  const ListData& list = program.list;
  EXPECT_EQ(list.EntryCount, 0);
  EXPECT_EQ(list.HeadNode, 0);
  EXPECT_EQ(list.TailNode, 0);
  EXPECT_EQ(list.TopNode, 0);
  EXPECT_EQ(list.ArenaSelector, 0);
  EXPECT_EQ(list.ArenaSize, 0);
  EXPECT_EQ(list.SearchHandle, HDIR_SYSTEM);
  EXPECT_EQ(list.SearchCount, 1);
  EXPECT_FALSE(list.ListIncomplete);
  // Leaves E0 to E99, the 100 entries expected below.
  for (int i = 100; i < 2000; ++i) {
    std::filesystem::remove(root.path() / ("E" + std::to_string(i) + ".X"));
  }
  Read("C:\\*.*");
  EXPECT_EQ(list.EntryCount, 100);
  EXPECT_FALSE(list.ListIncomplete);
}

// Repeats reset and read three times, so that an arena not freed or a link left over from one turn
// would show in the next.
TEST_F(ReadDirectoryTest, ReadsAfterResetGiveTheSameList) {
  for (const char* name : {"B.TXT", "A.TXT", "C.DOC", "SUBDIR"}) {
    root.MakeFile(name);
  }
  Read("C:\\*.*");
  const std::vector<std::string> first = ListedNames();
  for (int turn = 0; turn < 3; ++turn) {
    ResetForRefresh(program);
    EXPECT_EQ(program.list.EntryCount, 0);
    EXPECT_EQ(program.list.ArenaSelector, 0);
    EXPECT_EQ(platform.segments.size(), 0u) << "the arena is freed on reset";
    Read("C:\\*.*");
    EXPECT_EQ(ListedNames(), first);
  }
}

// What the first entries' routine saw each time it was called: the count and
// the names from HeadNode by their next links.
struct FirstEntriesSeen {
  // Kept apart from the names so that the count and the links are checked separately: both must be
  // up to date when the routine is called.
  USHORT entry_count;
  std::vector<std::string> names;
};
// Global because the routine is handed nothing but the program. It grows with each call, so a test
// must clear it before each case.
std::vector<FirstEntriesSeen> first_entries_seen;

void NoteFirstEntries(ProgramData& program) {
  FirstEntriesSeen seen{program.list.EntryCount, {}};
  // The limit of 100 ends the walk even if the unfinished list's links run in a circle; it is well
  // above the 21 entries expected.
  for (USHORT node = program.list.HeadNode; node != 0 && seen.names.size() < 100;
       node = NodeAt(program, node).next) {
    seen.names.push_back(NameOf(NodeAt(program, node).record));
  }
  first_entries_seen.push_back(seen);
}

// The routine is called once, when a full page of 21 has been read in name order. Three entries
// never fill a page; 19 files below the root do, with the two dot entries. In DASH, '!' and '-'
// sort before '.', so the order is already broken within the first page and the routine is not
// called, though there are 34 entries.
TEST_F(ReadDirectoryTest, FirstEntriesInNameOrderAreToldOnceBeforeTheReadGoesOn) {
  // Each case: the directory searched (below the root, so with its dot
  // entries, or the root, without), the names made in it, the list's length
  // whether the routine is told of the first 21 entries, and whether the
  // whole list came in name order.
  const struct {
    const char* directory;
    std::vector<std::string> names;
    int made;  // further names, N1000 on, made besides `names`
    USHORT entries;
    bool told;
    bool in_order;
  } cases[] = {
      {"ONE", {"A.TXT"}, 0, 3, false, true},
      {"", {}, 21, 21, true, true},
      {"", {}, 22, 22, true, true},
      {"SUB19", {}, 19, 21, true, true},
      {"SUB20", {}, 20, 22, true, true},
      {"", {}, 2000, 1630, true, true},
      // Names whose first byte sorts before the dot come after the dot
      // entries but sort before them: the list is not in name order.
      {"DASH", {"-A.TXT", "!B.TXT"}, 30, 34, false, false},
      // At the root, without dot entries, the same name simply comes first.
      {"ROOTDASH", {"-A.TXT"}, 30, 31, true, true},
  };
  for (const auto& c : cases) {
    ProgramData fresh;
    program = fresh;
    first_entries_seen.clear();
    TempDir directory;
    MapDrive('C', directory.path());
    // ROOTDASH is only a label for the failure messages: its files are made and searched at the
    // root.
    const std::string below = std::string(c.directory) == "ROOTDASH" ? "" : c.directory;
    for (const std::string& name : c.names) {
      directory.MakeFile(below.empty() ? name : below + "/" + name);
    }
    for (int i = 0; i < c.made; ++i) {
      // Starting at 1000 keeps the numbers at four digits, so byte order and numeric order agree.
      const std::string name = "N" + std::to_string(1000 + i) + ".DAT";
      directory.MakeFile(below.empty() ? name : below + "/" + name);
    }
    const std::string search = below.empty() ? "C:\\*.*" : "C:\\" + below + "\\*.*";
    std::memset(program.control.SearchBuffer.data(), 0, kSearchSpecSize);
    std::memcpy(program.control.SearchBuffer.data(), search.data(), search.size());
    AllocateArena(program);
    const FirstEntriesRead first_entries{kPageSize, NoteFirstEntries};
    const bool in_order = ReadDirectory(program, &first_entries);
    // True needs both: the three-entry list is in name order, yet the result is false because the
    // routine was never called.
    EXPECT_EQ(in_order, c.told && c.in_order) << c.directory;
    // Taken before the sort below, which relinks this same list.
    const std::vector<std::string> names = ListedNames();
    // These two checks stop the test at a mismatch, since the code below indexes the first record
    // and takes kPageSize names from the list.
    ASSERT_EQ(program.list.EntryCount, c.entries) << c.directory;
    ASSERT_EQ(first_entries_seen.size(), c.told ? 1u : 0u) << c.directory;
    if (c.told) {
      // Told with exactly the first page linked, the newest node last.
      EXPECT_EQ(first_entries_seen[0].entry_count, kPageSize) << c.directory;
      EXPECT_EQ(first_entries_seen[0].names,
                std::vector<std::string>(names.begin(), names.begin() + kPageSize))
          << c.directory;
    }
    // A list read in name order is one that sorting by name leaves as it is.
    program.list.TopNode = program.list.HeadNode;
    RunSortNamed(program, "name");
    program.list.TopNode = program.list.HeadNode;
    EXPECT_EQ(ListedNames() == names, c.in_order) << c.directory;
  }
}

// These 30 names would come in name order and fill more than a page, so the false result follows
// from the missing routine alone. The list itself is still read to its end.
TEST_F(ReadDirectoryTest, WithoutTheRoutineNothingIsToldAndTheListIsNotCalledInOrder) {
  for (int i = 0; i < 30; ++i) {
    root.MakeFile("N" + std::to_string(1000 + i) + ".DAT");
  }
  AllocateArena(program);
  std::string("C:\\*.*").copy(program.control.SearchBuffer.data(), 6);
  EXPECT_FALSE(ReadDirectory(program));
  EXPECT_EQ(program.list.EntryCount, 30);
}

}  // namespace
