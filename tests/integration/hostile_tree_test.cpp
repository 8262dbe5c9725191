// Directory trees a user might really have that are hard on a lister: odd
// bytes, long and colliding names, unreadable or vanishing parts, special
// files. Nothing may crash, hang, overrun or list what is not there.
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "control/listing.h"
#include "control/main_cycle.h"
#include "control/search_spec.h"
#include "list/directory_list.h"
#include "list/sorts.h"
#include "platform/doscalls.h"
#include "process/arguments_posix.h"
#include "process/process_start.h"
#include "program_data.h"
#include "support/child_process.h"
#include "support/command_line.h"
#include "support/fixtures.h"
#include "support/sort_table.h"

namespace fs = std::filesystem;

namespace {

class HostileTreeTest : public PlatformTest {
 protected:
  // Reads the list of a search path into a fresh program.
  ProgramData Read(const std::string& search_path) {
    ProgramData program;
    std::memcpy(program.control.SearchBuffer.data(), search_path.data(),
                std::min<std::size_t>(search_path.size(), kSearchSpecSize - 1));
    AllocateArena(program);
    ReadDirectory(program);
    return program;
  }

  static std::vector<std::string> Names(const ProgramData& program) {
    std::vector<std::string> names;
    for (USHORT node = program.list.HeadNode; node != 0; node = NodeAt(program, node).next) {
      const FindRecord& record = NodeAt(program, node).record;
      names.emplace_back(record.achName, record.cchName);
    }
    return names;
  }

  // The search path built from an argument against drive C:'s current directory.
  static std::string SearchPathFor(const std::string& argument) {
    ProgramData program;
    BuildSearchSpec(program, CommandLineFor(argument).c_str());
    return program.control.SearchBuffer.data();
  }
};

TEST_F(HostileTreeTest, EveryByteValueInNamesIsListedOnce) {
  int made = 0;
  for (int byte = 1; byte < 256; ++byte) {
    if (byte == '/' || byte == '.') {
      continue;
    }
    const std::string name =
        std::string(1, static_cast<char>(byte)) + "x" + std::string(1, static_cast<char>(byte));
    const int fd = ::open((root.path() / name).c_str(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0) << byte;
    ::close(fd);
    ++made;
  }
  const ProgramData program = Read("C:\\*.*");
  const std::vector<std::string> names = Names(program);
  EXPECT_EQ(static_cast<int>(names.size()), made);
  EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), names.size())
      << "every entry shows a name of its own";
  EXPECT_FALSE(program.list.ListIncomplete);
}

TEST_F(HostileTreeTest, LongAndBrokenNamesBecomeDistinctAliases) {
  const std::string long_name(255, 'n');
  const std::string other_long_name = std::string(254, 'n') + "m";
  root.MakeFile(long_name);
  root.MakeFile(other_long_name);
  root.MakeFile(std::string("bad\xff\xfe.txt"));
  root.MakeFile(std::string("bad\xc3\x28.txt"));
  root.MakeFile("Readme.TXT");
  root.MakeFile("README.txt");
  const std::vector<std::string> names = Names(Read("C:\\*.*"));
  ASSERT_EQ(names.size(), 6u);
  const std::set<std::string> distinct(names.begin(), names.end());
  EXPECT_EQ(distinct.size(), 6u);
  EXPECT_TRUE(distinct.count("NNNNNN~1.   ")) << ::testing::PrintToString(names);
  EXPECT_TRUE(distinct.count("NNNNNN~2.   "));
  // Of names equal but for case the first in byte order is shown as it is.
  EXPECT_TRUE(distinct.count("README  .txt")) << ::testing::PrintToString(names);
  EXPECT_TRUE(distinct.count("README~1.TXT")) << "the other one gets an alias";
}

TEST_F(HostileTreeTest, NamesEqualButForCaseAreEachReachedByHostPathAndByAlias) {
  root.MakeFile("ABC/upper.c");
  root.MakeFile("abc/lower.c");
  root.MakeFile("Makefile");
  root.MakeFile("makefile");
  EXPECT_EQ(Names(Read("C:\\*.*")), (std::vector<std::string>{"ABC         ", "ABC~1       ",
                                                              "MAKEFI~1.   ", "Makefile.   "}));
  const std::vector<std::string> upper = {".           ", "..          ", "upper   .c  "};
  const std::vector<std::string> lower = {".           ", "..          ", "lower   .c  "};
  // Host paths become the program's form with each component's shown name.
  struct HostPathCase {
    std::string typed;
    std::string program_form;
    std::vector<std::string> names;
  };
  const std::vector<HostPathCase> host_paths = {
      {"abc/", "ABC~1\\", lower},
      {"ABC/", "ABC\\", upper},
      {"/abc/", "C:\\ABC~1\\", lower},
      {"/ABC/", "C:\\ABC\\", upper},
  };
  for (const HostPathCase& c : host_paths) {
    std::string program_form;
    ASSERT_EQ(ToProgramArgument(c.typed, platform.drives.at('C'), program_form),
              HostArgumentResult::kTranslated)
        << c.typed;
    EXPECT_EQ(program_form, c.program_form) << c.typed;
    EXPECT_EQ(Names(Read(SearchPathFor(program_form))), c.names) << c.typed;
  }
  // A bare name that is a twin's host name becomes that twin's alias; the
  // twin shown as it is goes as typed and is found by the program's lookup.
  std::string program_form;
  EXPECT_EQ(ToProgramArgument("makefile", platform.drives.at('C'), program_form),
            HostArgumentResult::kTranslated);
  EXPECT_EQ(program_form, "MAKEFI~1");
  EXPECT_EQ(Names(Read(SearchPathFor(program_form))), (std::vector<std::string>{"MAKEFI~1.   "}));
  program_form.clear();
  EXPECT_EQ(ToProgramArgument("Makefile", platform.drives.at('C'), program_form),
            HostArgumentResult::kAsTyped);
  // The program's own forms, raised to upper case: each names one entry.
  const std::vector<std::pair<std::string, std::vector<std::string>>> typed = {
      {"ABC~1\\", lower},
      {"abc~1\\", lower},
      {"abc\\", upper},
      {"abc", {"ABC         "}},
      {"abc~1", {"ABC~1       "}},
      {"makefile", {"Makefile.   "}},
      {"makefi~1", {"MAKEFI~1.   "}},
      {"?akefile", {"MAKEFI~1.   ", "Makefile.   "}},
  };
  for (const auto& [argument, names] : typed) {
    EXPECT_EQ(Names(Read(SearchPathFor(argument))), names) << argument;
  }
}

TEST_F(HostileTreeTest, HostNamesHoldingABackslashNeverTakeOverTheProgramsForm) {
  root.MakeFile("SUB/\\");
  root.MakeFile("SUB/a\\b");
  root.MakeFile("ONE.TXT");
  MapDrive('C', root.path(), "SUB");
  const auto program_argument = [&](const std::string& typed) {
    const StartRequest request =
        ReadStartRequest({typed}, platform.drives.at('C'), false, kSortOptionKeys);
    return request.action == StartAction::kRefuse ? "refused" : request.argument;
  };
  // '\' is the root, whatever the working directory holds.
  EXPECT_EQ(program_argument("\\"), "\\");
  EXPECT_EQ(Names(Read(SearchPathFor(program_argument("\\")))),
            (std::vector<std::string>{"ONE     .TXT", "SUB         "}));
  // The host files are reached by their aliases and by patterns.
  EXPECT_EQ(
      Names(Read("C:\\SUB\\*.*")),
      (std::vector<std::string>{".           ", "..          ", "A_B~1   .   ", "_~1     .   "}));
  EXPECT_EQ(program_argument("_~1"), "_~1");
  EXPECT_EQ(Names(Read(SearchPathFor("_~1"))), (std::vector<std::string>{"_~1     .   "}));
  EXPECT_EQ(Names(Read(SearchPathFor(program_argument("a?b")))),
            (std::vector<std::string>{"A_B~1   .   "}));
  // 'a\b' is the program's path through a directory A, which is not there.
  EXPECT_EQ(program_argument("a\\b"), "a\\b");
  EXPECT_EQ(Read(SearchPathFor("a\\b")).list.OpeningResult, ERROR_PATH_NOT_FOUND);
}

TEST_F(HostileTreeTest, ACutListHoldsExactlyTheFirstEntriesOfTheNameSort) {
  // In the name sort 'Q.000' ('Q       .000') comes before 'Q-000'
  // ('Q-000   .   '), though '-' comes before '.' in the code page; a
  // directory's name is padded to 12 ('Q', and 'Q-0' through a link).
  char name[8];
  for (int i = 0; i < 1000; ++i) {
    std::snprintf(name, sizeof name, "Q.%03d", i);
    root.MakeFile(std::string("SUB/") + name);
    std::snprintf(name, sizeof name, "Q-%03d", i);
    root.MakeFile(std::string("SUB/") + name);
  }
  root.MakeDir("SUB/Q");
  fs::create_directory_symlink("Q", root.path() / "SUB" / "Q-0");

  // What F1 shows first: every entry's key as the list stores it, in order.
  std::vector<std::string> sorted;
  HDIR handle = HDIR_CREATE;
  FILEFINDBUF record{};
  USHORT count = 1;
  for (USHORT result =
           DosFindFirst("C:\\SUB\\*.*", &handle, FILE_HIDDEN | FILE_SYSTEM | FILE_DIRECTORY,
                        &record, sizeof record, &count, 0);
       result == NO_ERROR; result = DosFindNext(handle, &record, sizeof record, &count)) {
    NormalizeEntryName(record);
    sorted.emplace_back(record.achName, record.cchName);
  }
  DosFindClose(handle);
  ASSERT_EQ(sorted.size(), 2004u);
  std::sort(sorted.begin(), sorted.end());

  ProgramData program = Read("C:\\SUB\\*.*");
  ASSERT_TRUE(program.list.ListIncomplete);
  const std::vector<std::string> cut = Names(program);
  ASSERT_EQ(cut.size(), 1630u);
  EXPECT_EQ(cut, std::vector<std::string>(sorted.begin(), sorted.begin() + 1630))
      << "the cut list, as read, is what F1 would show first";
  EXPECT_EQ(std::count_if(cut.begin(), cut.end(),
                          [](const std::string& key) { return key.rfind("Q       .", 0) == 0; }),
            1000);
  EXPECT_EQ(cut[2], "Q           ");
  EXPECT_EQ(cut[1003], "Q-0         ");
  EXPECT_EQ(cut.back(), "Q-625   .   ");
  RunSortNamed(program, "name");
  EXPECT_EQ(Names(program), cut) << "F1 leaves it as it is";
}

TEST_F(HostileTreeTest, ThousandsOfLongNamesWithOnePrefixKeepTheirTailsUnique) {
  for (int i = 0; i < 5000; ++i) {
    root.MakeFile("a shared and rather long prefix " + std::to_string(i) + ".data");
  }
  const ProgramData program = Read("C:\\*.*");
  const std::vector<std::string> names = Names(program);
  EXPECT_EQ(names.size(), 1630u) << "the arena holds this many";
  EXPECT_TRUE(program.list.ListIncomplete);
  EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), names.size());
  // The same directory read again gives the same aliases.
  EXPECT_EQ(Names(Read("C:\\*.*")), names);
}

TEST_F(HostileTreeTest, SpecialFilesAndLinkLoopsAreListedNeverOpened) {
  ASSERT_EQ(::mkfifo((root.path() / "FIFO").c_str(), 0600), 0);
  const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string socket_path = (root.path() / "SOCK").string();
  ASSERT_LT(socket_path.size(), sizeof address.sun_path);
  std::strcpy(address.sun_path, socket_path.c_str());
  ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  fs::create_symlink("LOOPB", root.path() / "LOOPA");
  fs::create_symlink("LOOPA", root.path() / "LOOPB");
  fs::create_directory_symlink(".", root.path() / "SELF");
  const ProgramData program = Read("C:\\*.*");
  ::close(sock);
  std::set<std::string> system_entries;
  std::set<std::string> all;
  for (USHORT node = program.list.HeadNode; node != 0; node = NodeAt(program, node).next) {
    const FindRecord& record = NodeAt(program, node).record;
    const std::string name(record.achName, 12);
    all.insert(name);
    if (record.attrFile & FILE_SYSTEM) {
      system_entries.insert(name);
    }
  }
  EXPECT_EQ(all, (std::set<std::string>{"FIFO    .   ", "SOCK    .   ", "LOOPA   .   ",
                                        "LOOPB   .   ", "SELF        "}));
  EXPECT_EQ(system_entries, (std::set<std::string>{"FIFO    .   ", "SOCK    .   "}));
  // A link back to its own directory leads into it, however often taken.
  std::set<std::string> through_link;
  for (const std::string& name : Names(Read("C:\\SELF\\SELF\\*.*"))) {
    if (name[0] != '.') {
      through_link.insert(name);
    }
  }
  EXPECT_EQ(through_link, all);
}

TEST_F(HostileTreeTest, EntriesRemovedDuringTheSearchAreSkipped) {
  for (const char* name : {"A1", "A2", "A3", "A4"}) {
    root.MakeFile(name);
  }
  FindRecord record{};
  HDIR handle = HDIR_CREATE;
  USHORT count = 1;
  ASSERT_EQ(DosFindFirst("C:\\*.*", &handle, kSearchAttributes, &record, sizeof record, &count, 0),
            NO_ERROR);
  const std::string first(record.achName, record.cchName);
  for (const char* name : {"A1", "A2", "A3", "A4"}) {
    if (first != name) {
      fs::remove(root.path() / name);
    }
  }
  EXPECT_EQ(DosFindNext(handle, &record, sizeof record, &count), ERROR_NO_MORE_FILES);
  DosFindClose(handle);
}

TEST_F(HostileTreeTest, UnreadableDirectoryGivesAnEmptyList) {
  root.MakeFile("SECRET/HIDDEN.TXT");
  ::chmod(root.path().c_str(), 0755);
  ::chmod((root.path() / "SECRET").c_str(), 0);
  if (::geteuid() != 0) {
    EXPECT_EQ(Read("C:\\SECRET\\*.*").list.EntryCount, 0);
    return;
  }
  // Root reads everything: read as nobody in a child process.
  const std::optional<std::string> entries = RunInChildWithoutRights(
      [&] { return std::to_string(Read("C:\\SECRET\\*.*").list.EntryCount); });
  ASSERT_TRUE(entries.has_value()) << "could not read as the nobody user";
  EXPECT_EQ(*entries, "0") << "an unreadable directory must list nothing";
}

TEST_F(HostileTreeTest, DeepWorkingDirectoryFallsBackToAliasesThenSaysItIsTooLong) {
  // Six components of 20 characters: 125 as they are, which would fit the
  // current-directory buffer but leave no room for a pattern; 53 as aliases.
  // Twelve of them: 251 as they are, 107 as aliases.
  for (const int count : {6, 12}) {
    std::string aliased_path;
    std::string expected = "C:\\";
    for (int i = 0; i < count; ++i) {
      aliased_path += (i ? "/" : "") + std::string("component-number-") + std::to_string(10 + i);
      expected += "COMPON~1\\";
    }
    root.MakeDir(aliased_path);
    MapDrive('C', root.path(), aliased_path);
    EXPECT_EQ(SearchPathFor(""), expected + "*.*") << count << " components";
  }

  // Twenty components whose aliases do not fit either: nothing is searched,
  // and the root is not listed in its place.
  std::string deep_path;
  for (int i = 0; i < 20; ++i) {
    deep_path += (i ? "/" : "") + std::string("deeper-") + std::to_string(10 + i);
  }
  root.MakeDir(deep_path);
  MapDrive('C', root.path(), deep_path);
  EXPECT_EQ(SearchPathFor(""), "");
  ProgramData program;
  BuildSearchSpec(program, nullptr);
  EXPECT_TRUE(program.control.SearchSpecCut);
  EXPECT_EQ(std::string(program.control.SearchSpec.data()), "C:\\*.*");
  AllocateArena(program);
  ReadDirectory(program);
  EXPECT_EQ(program.list.EntryCount, 0);
  EXPECT_EQ(program.list.OpeningResult, ERROR_BUFFER_OVERFLOW);
  EXPECT_EQ(SearchFailureNotice(program.list), "PATH TOO LONG !");
}

TEST_F(HostileTreeTest, SubdirectoryRemovedWhileShownThenRefreshed) {
  root.MakeFile("SUB/ONE.TXT");
  MapDrive('C', root.path(), "SUB");
  ProgramData program;
  SEL sel = 0;
  ASSERT_EQ(DosAllocSeg(16, &sel, 0), NO_ERROR);
  std::memcpy(MAKEP(sel, 0), "DIRVIEW\0\0", 9);
  ASSERT_TRUE(host.PushKeys("F9 PgDn Esc"));
  std::vector<std::string> first_rows;
  host.before_key = [&](std::size_t index) {
    first_rows.push_back(ScreenRowText(platform, 2).substr(1, 12));
    if (index == 0) {
      fs::remove_all(root.path() / "SUB");
    }
  };
  try {
    StartProgram(program, sel, 0);
  } catch (const ProcessExit& exit) {
    EXPECT_EQ(exit.result_code, 0);
  }
  ASSERT_EQ(first_rows.size(), 3u);
  EXPECT_EQ(first_rows[0], ".           ");
  EXPECT_EQ(first_rows[1], std::string(12, ' ')) << "after the refresh the list is empty";
}

}  // namespace
