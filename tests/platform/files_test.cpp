// The file services on real temporary directories.
#include <fcntl.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "list/directory_list.h"
#include "platform/doscalls.h"
#include "platform/posix/entries_posix.h"
#include "platform/posix/entry_prefetcher.h"
#include "support/child_process.h"
#include "support/entry_lists.h"
#include "support/fixtures.h"
#include "support/named_directory.h"

namespace fs = std::filesystem;

namespace {

constexpr USHORT kProgramMask = FILE_HIDDEN | FILE_SYSTEM | FILE_DIRECTORY;

struct Found {
  std::string name;
  FILEFINDBUF record;
};

std::string NameOf(const FILEFINDBUF& record) {
  return std::string(record.achName, record.cchName);
}

void SetModificationTime(const fs::path& path, std::time_t when, bool of_link = false) {
  const struct timespec times[2] = {{when, 0}, {when, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, of_link ? AT_SYMLINK_NOFOLLOW : 0), 0)
      << path << ": " << std::strerror(errno);
}

class FilesTest : public PlatformTest {
 protected:
  // Every entry a search on a new handle returns, in order; the search is
  // closed afterwards. The result of DosFindFirst goes to *first_result.
  std::vector<Found> List(const std::string& path, USHORT attributes = kProgramMask,
                          USHORT* first_result = nullptr) {
    HDIR handle = HDIR_CREATE;
    FILEFINDBUF record{};
    USHORT count = 1;
    USHORT result =
        DosFindFirst(path.c_str(), &handle, attributes, &record, sizeof record, &count, 0);
    if (first_result != nullptr) {
      *first_result = result;
    }
    std::vector<Found> found;
    if (result != NO_ERROR) {
      EXPECT_EQ(count, 0);
      return found;
    }
    while (result == NO_ERROR && found.size() < 100000) {
      EXPECT_EQ(count, 1);
      found.push_back({NameOf(record), record});
      result = DosFindNext(handle, &record, sizeof record, &count);
    }
    EXPECT_EQ(result, ERROR_NO_MORE_FILES);
    EXPECT_EQ(DosFindClose(handle), NO_ERROR);
    return found;
  }

  std::vector<std::string> Names(const std::string& path, USHORT attributes = kProgramMask) {
    std::vector<std::string> names;
    for (const Found& entry : List(path, attributes)) {
      names.push_back(entry.name);
    }
    return names;
  }

  std::set<std::string> NameSet(const std::string& path, USHORT attributes = kProgramMask) {
    const std::vector<std::string> names = Names(path, attributes);
    return {names.begin(), names.end()};
  }

  std::map<std::string, FILEFINDBUF> ByName(const std::string& path) {
    std::map<std::string, FILEFINDBUF> records;
    for (const Found& entry : List(path)) {
      records[entry.name] = entry.record;
    }
    return records;
  }

  void MakeSocket(const fs::path& path) {
    struct sockaddr_un address {};
    address.sun_family = AF_UNIX;
    ASSERT_LT(path.string().size(), sizeof address.sun_path);
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::bind(fd, reinterpret_cast<const struct sockaddr*>(&address), sizeof address), 0)
        << std::strerror(errno);
    ::close(fd);
  }

  std::string CurrentDirectory(USHORT drive, USHORT& length, USHORT* result) {
    char buffer[300];
    std::memset(buffer, 0x55, sizeof buffer);
    *result = DosQCurDir(drive, buffer, &length);
    if (*result != NO_ERROR) {
      for (const char c : buffer) {
        EXPECT_EQ(c, 0x55) << "a failed call wrote into the buffer";
      }
      return {};
    }
    return std::string(buffer);
  }
};

TEST_F(FilesTest, ShowsHostNamesOnDiskAsShortNamesOrAliases) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"README.TXT", "README.TXT"},
      {"readme.txt", "README~1.TXT"},
      {"Makefile", "Makefile"},
      {"Long File Name.html", "LONGFI~1.HTM"},
      {"Long File Name 2.html", "LONGFI~2.HTM"},
      {"archive.tar.gz", "ARCHIV~1.GZ"},
      {"bad\xFF.c", "BAD_~1.C"},
      {std::string(255, 'n'), "NNNNNN~1"},
      {"\xE6\x97\xA5.txt", "_~1.TXT"},
      {"caf\xC3\xA9", "caf\x82"},
  };
  std::set<std::string> expected;
  for (const auto& [host_name, shown] : cases) {
    root.MakeFile(host_name);
    expected.insert(shown);
  }
  EXPECT_EQ(NameSet("C:\\*.*"), expected);
  // The same directory read again gives the same aliases.
  EXPECT_EQ(NameSet("C:\\*.*"), expected);
}

TEST_F(FilesTest, MatchesTheShownNameOrTheHostName) {
  root.MakeFile("VeryLongFileName.text");
  root.MakeFile("main.c");
  root.MakeFile("MAIN.CPP");
  const std::vector<std::pair<std::string, std::set<std::string>>> cases = {
      {"C:\\*.*", {"VERYLO~1.TEX", "main.c", "MAIN.CPP"}},
      {"C:\\*", {"VERYLO~1.TEX", "main.c", "MAIN.CPP"}},
      {"C:\\*.C", {"main.c"}},
      {"C:\\VERYLONGFILENAME.TEXT", {"VERYLO~1.TEX"}},
      {"C:\\verylo~1.tex", {"VERYLO~1.TEX"}},
      {"C:\\*.TEXT", {"VERYLO~1.TEX"}},
      {"C:\\M?IN.*", {"main.c", "MAIN.CPP"}},
  };
  for (const auto& [path, names] : cases) {
    EXPECT_EQ(NameSet(path), names) << path;
  }
}

TEST_F(FilesTest, AttributesFollowTheKindOfEntry) {
  root.MakeFile("plain.txt", "abc");
  root.MakeFile(".hidden", "x");
  ASSERT_EQ(::chmod(root.MakeFile("locked.txt", "ro").c_str(), 0444), 0);
  ASSERT_EQ(::mkfifo((root.path() / "pipe").c_str(), 0644), 0);
  MakeSocket(root.path() / "sock");
  root.MakeDir("folder");
  fs::create_directory_symlink("folder", root.path() / "dirlink");
  fs::create_symlink("nowhere", root.path() / "broken");
  fs::create_symlink("pipe", root.path() / "pipelink");
  const std::time_t link_time = LocalTime(2001, 2, 3, 4, 5, 6);
  SetModificationTime(root.path() / "broken", link_time, true);

  struct Expected {
    std::string name;
    USHORT attributes;
  };
  const std::vector<Expected> cases = {
      {"plain.txt", FILE_ARCHIVED},
      {"HIDDEN~1", FILE_HIDDEN | FILE_ARCHIVED},
      {"locked.txt", FILE_READONLY | FILE_ARCHIVED},
      {"pipe", FILE_SYSTEM | FILE_ARCHIVED},
      {"sock", FILE_SYSTEM | FILE_ARCHIVED},
      {"folder", FILE_DIRECTORY},
      {"dirlink", FILE_DIRECTORY},
      {"broken", FILE_ARCHIVED},
      {"pipelink", FILE_SYSTEM | FILE_ARCHIVED},
  };
  const auto records = ByName("C:\\*.*");
  ASSERT_EQ(records.size(), cases.size());
  for (const Expected& c : cases) {
    ASSERT_EQ(records.count(c.name), 1u) << c.name;
    EXPECT_EQ(records.at(c.name).attrFile, c.attributes) << c.name;
  }
  EXPECT_EQ(records.at("plain.txt").cbFile, 3u);
  EXPECT_EQ(records.at("folder").cbFile, 0u);
  EXPECT_EQ(records.at("broken").cbFile, 0u);
  EXPECT_EQ(records.at("broken").fdateLastWrite, PackDate(2001, 2, 3));
  EXPECT_EQ(records.at("broken").ftimeLastWrite, PackTime(4, 5, 6));
}

TEST_F(FilesTest, StampsAreClampedAndRoundedToEvenSeconds) {
  struct StampCase {
    std::string name;
    std::time_t when;
    USHORT date;
    USHORT time;
  };
  const std::vector<StampCase> cases = {
      {"old", LocalTime(1975, 6, 1, 12, 0, 0), PackDate(1980, 1, 1), 0},
      {"future", LocalTime(2110, 1, 1, 0, 0, 0), PackDate(2107, 12, 31), PackTime(23, 59, 58)},
      {"odd", LocalTime(2003, 7, 9, 14, 5, 31), PackDate(2003, 7, 9), PackTime(14, 5, 30)},
      {"first", LocalTime(1980, 1, 1, 0, 0, 1), PackDate(1980, 1, 1), 0},
      {"last", LocalTime(2107, 12, 31, 23, 58, 59), PackDate(2107, 12, 31), PackTime(23, 58, 58)},
  };
  for (const StampCase& c : cases) {
    SetModificationTime(root.MakeFile(c.name), c.when);
  }
  const auto records = ByName("C:\\*.*");
  for (const StampCase& c : cases) {
    ASSERT_EQ(records.count(c.name), 1u) << c.name;
    const FILEFINDBUF& record = records.at(c.name);
    EXPECT_EQ(record.fdateLastWrite, c.date) << c.name;
    EXPECT_EQ(record.ftimeLastWrite, c.time) << c.name;
    EXPECT_EQ(record.fdateCreation | record.ftimeCreation, 0) << c.name;
    EXPECT_EQ(record.fdateLastAccess | record.ftimeLastAccess, 0) << c.name;
  }
}

TEST_F(FilesTest, PackedStampsAtTheEdges) {
  const struct {
    const char* what;
    std::time_t when;
    USHORT date;
    USHORT time;
  } cases[] = {
      {"the epoch", 0, PackDate(1980, 1, 1), 0},
      {"last second before 1980", LocalTime(1979, 12, 31, 23, 59, 59), PackDate(1980, 1, 1), 0},
      {"first stamp", LocalTime(1980, 1, 1, 0, 0, 0), PackDate(1980, 1, 1), 0},
      {"odd second", LocalTime(1980, 1, 1, 0, 0, 3), PackDate(1980, 1, 1), PackTime(0, 0, 2)},
      {"last minute of 2107", LocalTime(2107, 12, 31, 23, 59, 30), PackDate(2107, 12, 31),
       PackTime(23, 59, 30)},
      {"last stamp", LocalTime(2107, 12, 31, 23, 59, 58), PackDate(2107, 12, 31),
       PackTime(23, 59, 58)},
      {"last second of 2107", LocalTime(2107, 12, 31, 23, 59, 59), PackDate(2107, 12, 31),
       PackTime(23, 59, 58)},
      {"first second of 2108", LocalTime(2108, 1, 1, 0, 0, 0), PackDate(2107, 12, 31),
       PackTime(23, 59, 58)},
      {"year 3000", LocalTime(3000, 6, 1, 12, 0, 0), PackDate(2107, 12, 31), PackTime(23, 59, 58)},
      {"too late for a calendar", std::numeric_limits<std::time_t>::max(), PackDate(1980, 1, 1), 0},
      {"too early for a calendar", std::numeric_limits<std::time_t>::min(), PackDate(1980, 1, 1),
       0},
  };
  for (const auto& c : cases) {
    USHORT date = 0xFFFF;
    USHORT time = 0xFFFF;
    PackHostTime(c.when, date, time);
    EXPECT_EQ(date, c.date) << c.what;
    EXPECT_EQ(time, c.time) << c.what;
  }
}

TEST_F(FilesTest, SizesSaturateAt32Bits) {
  const fs::path big = root.MakeFile("big.img");
  constexpr off_t kFiveGiB = off_t{5} << 30;
  if (::truncate(big.c_str(), kFiveGiB) != 0) {
    GTEST_SKIP() << "this file system cannot hold a sparse file of 5 GiB: " << std::strerror(errno);
  }
  root.MakeFile("small.txt", std::string(1000, 'x'));
  const auto records = ByName("C:\\*.*");
  EXPECT_EQ(records.at("big.img").cbFile, 0xFFFFFFFFu);
  EXPECT_LT(records.at("big.img").cbFileAlloc, 1u << 20);
  EXPECT_EQ(records.at("small.txt").cbFile, 1000u);
  EXPECT_GE(records.at("small.txt").cbFileAlloc, 1000u);
}

TEST_F(FilesTest, TheRecordIsFilledWholly) {
  root.MakeFile("a.b", "1");
  HDIR handle = HDIR_CREATE;
  FILEFINDBUF record;
  std::memset(&record, 0xAA, sizeof record);
  USHORT count = 1;
  ASSERT_EQ(DosFindFirst("C:\\A.B", &handle, kProgramMask, &record, sizeof record, &count, 0),
            NO_ERROR);
  EXPECT_EQ(count, 1);
  EXPECT_NE(handle, HDIR_CREATE);
  EXPECT_NE(handle, HDIR_SYSTEM);
  EXPECT_EQ(record.cchName, 3);
  EXPECT_EQ(std::string(record.achName, 3), "a.b");
  for (std::size_t i = 3; i < sizeof record.achName; ++i) {
    EXPECT_EQ(record.achName[i], 0) << "name byte " << i;
  }
  EXPECT_EQ(
      record.fdateCreation | record.ftimeCreation | record.fdateLastAccess | record.ftimeLastAccess,
      0);
  EXPECT_EQ(DosFindClose(handle), NO_ERROR);
}

TEST_F(FilesTest, ResolvesPathsThroughCaseDotsAndAliases) {
  root.MakeFile("Work/Src/main.c");
  root.MakeFile("Long Directory Another/other.c");
  root.MakeFile("Long Directory Name/inside.c");
  root.MakeFile("caf\xC3\xA9/latin.c");
  root.MakeFile("\xE6\x97\xA5\xE6\x9C\xAC/far.c");
  const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
      {"C:\\Work\\Src\\*.C", {"main.c"}},
      {"C:\\WORK\\SRC\\*.C", {"main.c"}},
      {"c:\\work\\src\\MAIN.C", {"main.c"}},
      {"C:/WORK/SRC/*.C", {"main.c"}},
      {"C:\\WORK\\.\\SRC\\..\\SRC\\*.C", {"main.c"}},
      {"C:\\..\\..\\WORK\\SRC\\*.C", {"main.c"}},
      {"C:\\Long Directory Name\\*.C", {"inside.c"}},
      {"C:\\LONG DIRECTORY NAME\\*.C", {"inside.c"}},
      {"C:\\LONGDI~1\\*.C", {"other.c"}},
      {"C:\\longdi~2\\*.C", {"inside.c"}},
      {"C:\\CAF\x90\\*.C", {"latin.c"}},
      {"C:\\__~1\\*.C", {"far.c"}},
      {"C:\\WORK", {"Work"}},
  };
  for (const auto& [path, names] : cases) {
    EXPECT_EQ(Names(path), names) << path;
  }
}

TEST_F(FilesTest, DotEntriesComeFirstInSubdirectoriesOnly) {
  root.MakeFile("sub/file.c");
  root.MakeFile("top.c");
  const std::vector<Found> below = List("C:\\SUB\\*.*");
  ASSERT_EQ(below.size(), 3u);
  EXPECT_EQ(below[0].name, ".");
  EXPECT_EQ(below[1].name, "..");
  EXPECT_EQ(below[0].record.attrFile, FILE_DIRECTORY);
  EXPECT_EQ(below[1].record.attrFile, FILE_DIRECTORY);
  EXPECT_EQ(below[2].name, "file.c");

  EXPECT_EQ(Names("C:\\SUB\\*.C"), std::vector<std::string>{"file.c"});
  EXPECT_EQ(Names("C:\\SUB\\*.*", 0), std::vector<std::string>{"file.c"});
  EXPECT_EQ(NameSet("C:\\*.*"), (std::set<std::string>{"sub", "top.c"}));
  EXPECT_EQ(NameSet("C:\\SUB\\..\\*.*"), (std::set<std::string>{"sub", "top.c"}));
}

TEST_F(FilesTest, NamesEqualButForCaseEachHaveANameOfTheirOwn) {
  // In byte order of the host names 'ABC' < 'Abc' < 'abc': only the first of
  // each set is shown as it is.
  root.MakeFile("ABC/upper.c");
  root.MakeFile("Abc/mixed.c");
  root.MakeFile("abc/lower.c");
  root.MakeFile("Makefile");
  root.MakeFile("makefile");
  root.MakeFile("Data");
  root.MakeFile("data/inside.c");
  root.MakeFile("Long Name.txt");
  root.MakeFile("long name.txt");
  EXPECT_EQ(NameSet("C:\\*.*"),
            (std::set<std::string>{"ABC", "ABC~1", "ABC~2", "Makefile", "MAKEFI~1", "Data",
                                   "DATA~1", "LONGNA~1.TXT", "LONGNA~2.TXT"}));
  struct Case {
    std::string path;
    USHORT result;
    std::set<std::string> names;
  };
  const std::vector<Case> cases = {
      // Directories: the exact host name, then the one shown as it is that
      // differs only in case, then an alias.
      {"C:\\ABC\\*.C", NO_ERROR, {"upper.c"}},
      {"C:\\Abc\\*.C", NO_ERROR, {"mixed.c"}},
      {"C:\\abc\\*.C", NO_ERROR, {"lower.c"}},
      {"C:\\aBC\\*.C", NO_ERROR, {"upper.c"}},
      {"C:\\ABC~1\\*.C", NO_ERROR, {"mixed.c"}},
      {"c:\\abc~2\\*.C", NO_ERROR, {"lower.c"}},
      {"C:\\data\\*.C", NO_ERROR, {"inside.c"}},
      {"C:\\DATA~1\\*.C", NO_ERROR, {"inside.c"}},
      // 'DATA' names the file shown as 'Data', never its twin the directory.
      {"C:\\DATA\\*.*", ERROR_PATH_NOT_FOUND, {}},
      // A name without wildcards finds one entry.
      {"C:\\ABC", NO_ERROR, {"ABC"}},
      {"C:\\aBc", NO_ERROR, {"ABC"}},
      {"C:\\Abc", NO_ERROR, {"ABC~1"}},
      {"C:\\abc", NO_ERROR, {"ABC~2"}},
      {"C:\\ABC~2", NO_ERROR, {"ABC~2"}},
      {"C:\\MAKEFILE", NO_ERROR, {"Makefile"}},
      {"C:\\makefile", NO_ERROR, {"MAKEFI~1"}},
      {"C:\\MAKEFI~1", NO_ERROR, {"MAKEFI~1"}},
      {"C:\\DATA.", NO_ERROR, {"Data"}},
      {"C:\\data", NO_ERROR, {"DATA~1"}},
      // Host names that both need an alias: the exact one, else the first.
      {"C:\\long name.txt", NO_ERROR, {"LONGNA~2.TXT"}},
      {"C:\\LONG NAME.TXT", NO_ERROR, {"LONGNA~1.TXT"}},
      {"C:\\NOSUCH", ERROR_NO_MORE_FILES, {}},
      // Wildcards match shown and host names ignoring case.
      {"C:\\A?C", NO_ERROR, {"ABC", "ABC~1", "ABC~2"}},
      {"C:\\MAKEFILE.*", NO_ERROR, {"Makefile", "MAKEFI~1"}},
      {"C:\\D*", NO_ERROR, {"Data", "DATA~1"}},
  };
  for (const Case& c : cases) {
    USHORT result = 0xFFFF;
    std::set<std::string> names;
    for (const Found& entry : List(c.path, kProgramMask, &result)) {
      names.insert(entry.name);
    }
    EXPECT_EQ(result, c.result) << c.path;
    EXPECT_EQ(names, c.names) << c.path;
  }
}

// The key by which the name sort orders a record, as the list stores it.
std::string NameSortKey(const FILEFINDBUF& record) {
  FindRecord normalized = record;
  NormalizeEntryName(normalized);
  return std::string(normalized.achName, normalized.cchName);
}

// A search for every name gives aliases only to the names it reaches; on a
// directory of 100,000 names, most of them aliased, many to one basis and
// many bases cut to one start, it still gives every alias and the order that
// aliases given all at once give, and each alias names its own entry.
TEST_F(FilesTest, AHugeDirectoryGivesTheAliasesAndOrderOfAllNamesAtOnce) {
  const std::vector<std::string> stems = {"report", "reporter", "reportage", "Report",
                                          "repo",   "file",     "filer",     "a"};
  const std::vector<std::string> extensions = {".txt", ".TXT", ".c", "", ".tar.gz", ".jpeg"};
  std::vector<std::string> hosts;
  std::set<std::string> directories;
  const fs::path sub = root.path() / "sub";
  fs::create_directory(sub);
  constexpr int kNames = 100000;
  for (int k = 0; k < kNames; ++k) {
    std::string name;
    if (k % 997 == 0) {
      // Shown as they are, taking tails from the aliases.
      name = "REPORT~" + std::to_string(k / 997 + 1) + ".TXT";
    } else if (k % 991 == 0) {
      name = "F" + std::to_string(k) + ".c";  // short, next to its twin below
    } else if (k % 991 == 1) {
      name = "f" + std::to_string(k - 1) + ".c";
    } else {
      const int spread = k % 3 == 0 ? 30 : 30000;
      name = stems[static_cast<std::size_t>(k) % stems.size()] + "_" + std::to_string(k % spread) +
             "_" + std::to_string(k) + extensions[static_cast<std::size_t>(k / 7) % 6];
    }
    hosts.push_back(name);
    if (k % 101 == 0) {
      directories.insert(name);
      ASSERT_EQ(::mkdir((sub / name).c_str(), 0755), 0) << name;
    } else {
      const int fd = ::open((sub / name).c_str(), O_CREAT | O_EXCL | O_WRONLY, 0644);
      ASSERT_GE(fd, 0) << name;
      ::close(fd);
    }
  }

  std::vector<std::pair<std::string, std::string>> expected;  // key, shown name
  std::vector<std::string> aliases;
  for (const DirectoryName& name : NameDirectory(hosts)) {
    if (name.shown.empty()) {
      continue;
    }
    FILEFINDBUF record{};
    std::memcpy(record.achName, name.shown.data(), name.shown.size());
    record.cchName = static_cast<BYTE>(name.shown.size());
    record.attrFile = directories.count(name.host) != 0 ? FILE_DIRECTORY : FILE_ARCHIVED;
    expected.emplace_back(NameSortKey(record), name.shown);
    if (name.aliased) {
      aliases.push_back(name.shown);
    }
  }
  std::sort(expected.begin(), expected.end());
  ASSERT_GT(aliases.size(), static_cast<std::size_t>(kNames) * 9 / 10);

  HDIR handle = HDIR_CREATE;
  FILEFINDBUF record{};
  USHORT count = 1;
  USHORT result =
      DosFindFirst("C:\\SUB\\*.*", &handle, kProgramMask, &record, sizeof record, &count, 0);
  std::vector<std::string> found;
  while (result == NO_ERROR) {
    found.push_back(NameOf(record));
    result = DosFindNext(handle, &record, sizeof record, &count);
  }
  EXPECT_EQ(result, ERROR_NO_MORE_FILES);
  EXPECT_EQ(DosFindClose(handle), NO_ERROR);
  ASSERT_EQ(found.size(), 2 + expected.size());
  EXPECT_EQ(found[0], ".");
  EXPECT_EQ(found[1], "..");
  for (std::size_t k = 0; k < expected.size(); ++k) {
    ASSERT_EQ(found[2 + k], expected[k].second) << "entry " << k;
  }

  for (std::size_t k = 0; k < aliases.size(); k += aliases.size() / 16) {
    EXPECT_EQ(Names("C:\\SUB\\" + aliases[k]), std::vector<std::string>{aliases[k]});
  }
}

TEST_F(FilesTest, SearchesGiveDotEntriesThenTheNameSortsOrder) {
  // Enough names for several batches, made in an order of their own: short
  // names of either case, aliases, code-page bytes above 0x7F, hidden names,
  // a byte below the dot, directories and links to them (whose names the
  // sort pads otherwise than a file's).
  std::vector<std::string> files;
  std::vector<std::string> directories;
  std::vector<std::string> links;
  for (int group = 0; group < 100; ++group) {
    const std::string n = std::to_string(group * 379 % 100);
    files.push_back("f" + n + ".txt");
    files.push_back("F" + n + ".TXT");
    files.push_back("F" + n + "-.TXT");
    files.push_back("Long name " + n + ".html");
    files.push_back((group % 2 ? "caf\xC3\xA9" : "cafe") + n);
    files.push_back(".dot" + n);
    files.push_back("f" + n + ".da");
    files.push_back("f" + n + "~");
    directories.push_back("f" + n + ".d");
    links.push_back("f" + n + ".e");
  }
  for (const std::string& name : files) {
    root.MakeFile("sub/" + name);
  }
  for (std::size_t k = 0; k < directories.size(); ++k) {
    root.MakeDir("sub/" + directories[k]);
    fs::create_directory_symlink(directories[k], root.path() / "sub" / links[k]);
  }
  // The dot entries match only the first pattern.
  for (const auto& [pattern, dots] :
       {std::pair{"*.*", 2}, {"*.TXT", 0}, {"F1*.*", 0}, {"F*", 0}, {"*.D*", 0}}) {
    const std::vector<Found> found = List(std::string("C:\\SUB\\") + pattern);
    ASSERT_GE(found.size(), 3u) << pattern;
    if (dots == 2) {
      EXPECT_EQ(found[0].name, ".") << pattern;
      EXPECT_EQ(found[1].name, "..") << pattern;
    }
    std::vector<std::string> keys;
    for (auto entry = found.begin() + dots; entry != found.end(); ++entry) {
      keys.push_back(NameSortKey(entry->record));
    }
    // std::string compares its bytes as unsigned, as the sort does.
    EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end())) << pattern;
    EXPECT_EQ(std::set<std::string>(keys.begin(), keys.end()).size(), keys.size()) << pattern;
  }
  // Every name once; the hidden ones sort by their aliases, and a byte above
  // 0x7F after every ASCII one.
  const std::vector<Found> all = List("C:\\SUB\\*.*");
  EXPECT_EQ(all.size(), 2 + files.size() + directories.size() + links.size());
  const auto first_latin = std::find_if(all.begin(), all.end(), [](const Found& entry) {
    return entry.name.rfind("caf\x82", 0) == 0;
  });
  ASSERT_NE(first_latin, all.end());
  EXPECT_EQ(first_latin[-1].name.substr(0, 4), "cafe");
  EXPECT_EQ(all[2].name, "DOT0~1");
  EXPECT_EQ(all.back().name, "f9~");
  // Where the order of the sort's keys is not the byte order of the names:
  // 'F1' before 'F1-' though '-' comes before '.', a file before a directory
  // that the padding puts after it, a link to a directory as a directory.
  const std::set<std::string> of_one = {"F1.TXT", "F1-.TXT", "F1~1.TXT", "f1.da",
                                        "f1.d",   "f1.e",    "f1~"};
  std::vector<std::string> in_order;
  for (const Found& entry : all) {
    if (of_one.count(entry.name) != 0) {
      in_order.push_back(entry.name);
    }
  }
  EXPECT_EQ(in_order, (std::vector<std::string>{"F1.TXT", "F1-.TXT", "F1~1.TXT", "f1.da", "f1.d",
                                                "f1.e", "f1~"}));
}

TEST_F(FilesTest, TheMaskSelectsHiddenSystemAndDirectoryEntries) {
  root.MakeFile("plain.txt");
  root.MakeFile(".hidden");
  ASSERT_EQ(::chmod(root.MakeFile("locked.txt").c_str(), 0444), 0);
  ASSERT_EQ(::mkfifo((root.path() / "pipe").c_str(), 0644), 0);
  root.MakeDir("folder");
  const std::set<std::string> always = {"plain.txt", "locked.txt"};
  const std::vector<std::pair<USHORT, std::set<std::string>>> cases = {
      {0, always},
      {FILE_READONLY | FILE_ARCHIVED, always},
      {FILE_VOLUME, always},
      {FILE_HIDDEN, {"plain.txt", "locked.txt", "HIDDEN~1"}},
      {FILE_SYSTEM, {"plain.txt", "locked.txt", "pipe"}},
      {FILE_DIRECTORY, {"plain.txt", "locked.txt", "folder"}},
      {kProgramMask, {"plain.txt", "locked.txt", "HIDDEN~1", "pipe", "folder"}},
  };
  for (const auto& [mask, names] : cases) {
    EXPECT_EQ(NameSet("C:\\*.*", mask), names) << "mask " << mask;
  }
}

TEST_F(FilesTest, SearchesThatCannotStartFail) {
  root.MakeFile("plain.txt");
  struct ErrorCase {
    std::string path;
    USHORT buffer_size;
    USHORT result;
  };
  const std::vector<ErrorCase> cases = {
      {"C:\\MISSING\\*.*", 36, ERROR_PATH_NOT_FOUND},
      {"C:\\PLAIN.TXT\\*.*", 36, ERROR_PATH_NOT_FOUND},
      {"Q:\\*.*", 36, ERROR_INVALID_DRIVE},
      {"q:\\*.*", 36, ERROR_INVALID_DRIVE},
      {"1:\\*.*", 36, ERROR_INVALID_DRIVE},
      {"@:\\*.*", 36, ERROR_INVALID_DRIVE},
      {"Q:", 36, ERROR_INVALID_DRIVE},
      {"NOTAPATH", 36, ERROR_PATH_NOT_FOUND},
      {"C:", 36, ERROR_PATH_NOT_FOUND},
      {"C:\\*.XYZ", 36, ERROR_NO_MORE_FILES},
      {"C:\\NOSUCH.TXT", 36, ERROR_NO_MORE_FILES},
      {"C:\\*.*", 35, ERROR_BUFFER_OVERFLOW},
      {"C:\\" + std::string(300, 'A'), 36, ERROR_PATH_NOT_FOUND},
      {"C:\\PLAIN.TXT\\", 36, ERROR_PATH_NOT_FOUND},
  };
  for (const ErrorCase& c : cases) {
    HDIR handle = HDIR_CREATE;
    FILEFINDBUF record{};
    USHORT count = 1;
    EXPECT_EQ(
        DosFindFirst(c.path.c_str(), &handle, kProgramMask, &record, c.buffer_size, &count, 0),
        c.result)
        << c.path;
    EXPECT_EQ(count, 0) << c.path;
    EXPECT_EQ(handle, HDIR_CREATE) << c.path;
  }
  EXPECT_TRUE(platform.searches.empty());
}

TEST_F(FilesTest, SearchesWithoutADescriptorLeftSayTooManyOpenFiles) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the undefined-behaviour checker that comes with the address sanitizer reads "
                  "memory through a pipe, which the limit here takes away";
#endif
  root.MakeFile("SUB/A.TXT");
  root.MakeFile("long dir/B.TXT");
  // In a child, whose limit on descriptors starts at the lowest one free
  // (none more can be opened) and then lets one more be opened (the drive's
  // root, but not what is below it).
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const int lowest = ::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0);
    ::close(lowest);
    struct rlimit limit {};
    ::getrlimit(RLIMIT_NOFILE, &limit);
    int failures = 0;
    for (const rlim_t more : {0, 1}) {
      limit.rlim_cur = static_cast<rlim_t>(lowest) + more;
      ::setrlimit(RLIMIT_NOFILE, &limit);
      // A directory by its host name, and one by its alias.
      for (const char* path : {"C:\\SUB\\*.*", "C:\\LONGDI~1\\*.*"}) {
        HDIR handle = HDIR_CREATE;
        FILEFINDBUF record{};
        USHORT count = 1;
        const USHORT result =
            DosFindFirst(path, &handle, kProgramMask, &record, sizeof record, &count, 0);
        if (result != ERROR_TOO_MANY_OPEN_FILES || count != 0) {
          std::fprintf(stderr, "%s with %d more: %u\n", path, static_cast<int>(more), result);
          ++failures;
        }
      }
    }
    ::_exit(failures);
  }
  const std::optional<int> status = WaitForChild(child, std::chrono::seconds(20));
  if (!status) {
    KillChild(child);
  }
  ASSERT_TRUE(status && WIFEXITED(*status)) << "the child did not finish";
  EXPECT_EQ(WEXITSTATUS(*status), 0) << "searches that did not say ERROR_TOO_MANY_OPEN_FILES";
  // With descriptors to be had, the same searches succeed.
  EXPECT_EQ(NameSet("C:\\SUB\\*.*"), (std::set<std::string>{".", "..", "A.TXT"}));
  EXPECT_EQ(NameSet("C:\\LONGDI~1\\*.*"), (std::set<std::string>{".", "..", "B.TXT"}));
}

TEST_F(FilesTest, DirectoriesWithoutRightsCannotBeSearched) {
  root.MakeFile("closed/inside.c");
  root.MakeFile("sealed/sub/inside.c");
  root.MakeFile("PASSAGE/INNER/inside.c");
  ASSERT_EQ(::chmod(root.path().c_str(), 0755), 0);
  ASSERT_EQ(::chmod((root.path() / "closed").c_str(), 0300), 0);
  ASSERT_EQ(::chmod((root.path() / "sealed").c_str(), 0600), 0);
  // May be passed through, but not listed.
  ASSERT_EQ(::chmod((root.path() / "PASSAGE").c_str(), 0311), 0);
  const std::optional<std::string> outcome = RunInChildWithoutRights([] {
    const auto first_result = [](const char* path) {
      HDIR handle = HDIR_CREATE;
      FILEFINDBUF record{};
      USHORT count = 1;
      return DosFindFirst(path, &handle, kProgramMask, &record, sizeof record, &count, 0);
    };
    return first_result("C:\\CLOSED\\*.*") == ERROR_ACCESS_DENIED &&
                   first_result("C:\\SEALED\\*.*") == ERROR_ACCESS_DENIED &&
                   first_result("C:\\SEALED\\SUB\\*.*") == ERROR_ACCESS_DENIED &&
                   first_result("C:\\PASSAGE\\*.*") == ERROR_ACCESS_DENIED &&
                   first_result("C:\\PASSAGE\\NOSUCH\\*.*") == ERROR_PATH_NOT_FOUND &&
                   first_result("C:\\PASSAGE\\INNER\\*.C") == NO_ERROR &&
                   first_result("C:\\*.*") == NO_ERROR
               ? "searched as the rights allow"
               : "searched against the rights";
  });
  if (!outcome) {
    GTEST_SKIP() << "could not run a check without root's rights";
  }
  EXPECT_EQ(*outcome, "searched as the rights allow");
}

TEST_F(FilesTest, EntriesThatVanishAreSkipped) {
  for (const char* name : {"a.txt", "b.txt", "c.txt"}) {
    root.MakeFile(name);
  }
  HDIR handle = HDIR_CREATE;
  FILEFINDBUF record{};
  USHORT count = 1;
  ASSERT_EQ(DosFindFirst("C:\\*.TXT", &handle, kProgramMask, &record, sizeof record, &count, 0),
            NO_ERROR);
  for (const char* name : {"a.txt", "b.txt", "c.txt"}) {
    fs::remove(root.path() / name);
  }
  EXPECT_EQ(DosFindNext(handle, &record, sizeof record, &count), ERROR_NO_MORE_FILES);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(DosFindClose(handle), NO_ERROR);
}

// A directory large enough for its entries to be examined ahead on threads:
// every kind of entry, sizes and stamps of their own, all with short names.
void MakeLargeDirectory(TempDir& root, const std::string& directory, int count) {
  for (int i = 0; i < count; ++i) {
    const std::string name = directory + "/E" + std::to_string(i);
    const fs::path path = root.path() / name;
    switch (i % 10) {
      case 0:
        root.MakeDir(name);
        break;
      case 1:
        fs::create_symlink("nowhere", path);
        break;
      case 2:
        ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0);
        break;
      default:
        root.MakeFile(name, std::string(static_cast<std::size_t>(i % 97), 'x'));
        if (i % 7 == 0) {
          ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
        }
        break;
    }
    SetModificationTime(path,
                        LocalTime(1990 + i % 30, 1 + i % 12, 1 + i % 28, i % 24, i % 60, i % 60),
                        i % 10 == 1);
  }
}

// The records of a directory's entries as one examination after the other
// gives them, in byte order of their names.
std::vector<Found> ExaminedOneByOne(const fs::path& directory) {
  std::vector<Found> expected;
  const int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  for (const auto& entry : fs::directory_iterator(directory)) {
    const std::string name = entry.path().filename().string();
    FILEFINDBUF record{};
    EXPECT_TRUE(DescribeHostEntry(fd, name.c_str(), record)) << name;
    std::memcpy(record.achName, name.c_str(), name.size());
    record.cchName = static_cast<BYTE>(name.size());
    expected.push_back({name, record});
  }
  ::close(fd);
  std::sort(expected.begin(), expected.end(),
            [](const Found& a, const Found& b) { return a.name < b.name; });
  return expected;
}

bool SameRecords(const std::vector<Found>& found, const std::vector<Found>& expected) {
  return found.size() == expected.size() &&
         std::equal(
             found.begin(), found.end(), expected.begin(), [](const Found& a, const Found& b) {
               return a.name == b.name && std::memcmp(&a.record, &b.record, sizeof a.record) == 0;
             });
}

TEST_F(FilesTest, EntriesExaminedAheadGiveTheRecordsOfOneAfterTheOther) {
  MakeLargeDirectory(root, "big", 1500);
  const std::vector<Found> expected = ExaminedOneByOne(root.path() / "big");
  for (int round = 0; round < 5; ++round) {
    std::vector<Found> found = List("C:\\BIG\\*.*");
    ASSERT_GE(found.size(), 2u);
    EXPECT_EQ(found[0].name, ".");
    EXPECT_EQ(found[1].name, "..");
    found.erase(found.begin(), found.begin() + 2);
    ASSERT_EQ(found.size(), expected.size()) << "round " << round;
    for (std::size_t k = 0; k < found.size(); ++k) {
      ASSERT_TRUE(SameRecords({found[k]}, {expected[k]}))
          << "round " << round << ": " << found[k].name << " for " << expected[k].name << ", "
          << found[k].record.attrFile << " " << expected[k].record.attrFile << ", "
          << found[k].record.cbFile << " " << expected[k].record.cbFile;
    }
  }
  // A pattern and a mask leave out entries between those examined.
  std::vector<Found> directories;
  for (const Found& entry : expected) {
    if ((entry.record.attrFile & FILE_DIRECTORY) != 0) {
      directories.push_back(entry);
    }
  }
  std::vector<Found> found = List("C:\\BIG\\*.*", FILE_DIRECTORY);
  std::erase_if(found,
                [](const Found& entry) { return (entry.record.attrFile & FILE_DIRECTORY) == 0; });
  found.erase(found.begin(), found.begin() + 2);
  EXPECT_TRUE(SameRecords(found, directories));
  EXPECT_EQ(List("C:\\BIG\\E1?9").size(), 10u);
}

TEST_F(FilesTest, SearchesClosedOrReplacedHalfwayEndTheirThreads) {
  MakeLargeDirectory(root, "big", 3000);
  FILEFINDBUF record{};
  USHORT count = 1;
  for (const int read : {0, 1, 100, 700}) {
    HDIR handle = HDIR_CREATE;
    ASSERT_EQ(
        DosFindFirst("C:\\BIG\\*.*", &handle, kProgramMask, &record, sizeof record, &count, 0),
        NO_ERROR);
    for (int k = 0; k < read; ++k) {
      ASSERT_EQ(DosFindNext(handle, &record, sizeof record, &count), NO_ERROR);
    }
    HDIR system = HDIR_SYSTEM;
    ASSERT_EQ(
        DosFindFirst("C:\\BIG\\*.*", &system, kProgramMask, &record, sizeof record, &count, 0),
        NO_ERROR);
    EXPECT_EQ(DosFindClose(handle), NO_ERROR);
  }
  EXPECT_EQ(DosFindClose(HDIR_SYSTEM), NO_ERROR);
  EXPECT_TRUE(platform.searches.empty());
}

TEST_F(FilesTest, AForkedChildGoesOnWithItsParentsSearchAlone) {
#if defined(__SANITIZE_ADDRESS__)
  // This runtime's allocator takes no care of a fork: a lock that one of the
  // parent's threads held at the fork stays held in the child, which then
  // waits on its first allocation (about one run in twenty-five). The C
  // library's allocator, which the program uses, is fork-safe.
  GTEST_SKIP()
      << "the address sanitizer's allocator is not safe across a fork of a threaded process";
#endif
  MakeLargeDirectory(root, "big", 1500);
  const std::vector<Found> expected = ExaminedOneByOne(root.path() / "big");
  HDIR handle = HDIR_CREATE;
  FILEFINDBUF record{};
  USHORT count = 1;
  ASSERT_EQ(DosFindFirst("C:\\BIG\\*.*", &handle, kProgramMask, &record, sizeof record, &count, 0),
            NO_ERROR);
  std::vector<Found> found;
  for (int k = 0; k < 300; ++k) {
    ASSERT_EQ(DosFindNext(handle, &record, sizeof record, &count), NO_ERROR);
    found.push_back({NameOf(record), record});
  }
  // The child has none of the parent's threads: it must neither wait for them
  // nor lose the entries they had claimed.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  std::vector<Found> rest;
  while (DosFindNext(handle, &record, sizeof record, &count) == NO_ERROR) {
    rest.push_back({NameOf(record), record});
  }
  const std::vector<Found> expected_rest(expected.begin() + 299, expected.end());
  if (child == 0) {
    HDIR again = handle;
    const bool reused = DosFindFirst("C:\\BIG\\*.*", &again, kProgramMask, &record, sizeof record,
                                     &count, 0) == NO_ERROR;
    ::_exit(SameRecords(rest, expected_rest) && reused && DosFindClose(again) == NO_ERROR ? 0 : 1);
  }
  EXPECT_TRUE(SameRecords(rest, expected_rest));
  EXPECT_EQ(DosFindClose(handle), NO_ERROR);
  const std::optional<int> status = WaitForChild(child, std::chrono::seconds(20));
  if (!status) {
    KillChild(child);
  }
  ASSERT_TRUE(status && WIFEXITED(*status)) << "the child did not finish";
  EXPECT_EQ(WEXITSTATUS(*status), 0);
}

TEST_F(FilesTest, ThePrefetcherGivesEveryPositionInTurnWhateverItsLimitsAndThreads) {
  MakeLargeDirectory(root, "big", 700);
  const std::vector<Found> expected = ExaminedOneByOne(root.path() / "big");
  const int fd = ::open((root.path() / "big").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  const auto name_at = [&expected](std::size_t k) { return expected[k].name.c_str(); };
  for (const unsigned threads : {1u, 2u, 7u}) {
    for (const std::size_t step : {std::size_t{1}, std::size_t{37}, EntryPrefetcher::kWindow}) {
      EntryPrefetcher prefetcher(fd, name_at, threads);
      for (std::size_t k = 0; k < expected.size(); ++k) {
        if (k % step == 0) {
          // Beyond the window or the end is never examined.
          prefetcher.Publish(std::min(expected.size(), k + 2 * EntryPrefetcher::kWindow));
        }
        FILEFINDBUF record{};
        ASSERT_TRUE(prefetcher.Take(record)) << k;
        std::memcpy(record.achName, expected[k].record.achName, sizeof record.achName);
        record.cchName = expected[k].record.cchName;
        ASSERT_EQ(std::memcmp(&record, &expected[k].record, sizeof record), 0)
            << expected[k].name << " with " << threads << " threads, step " << step;
      }
    }
    // Ended with work published and nothing taken.
    EntryPrefetcher idle(fd, name_at, threads);
    idle.Publish(expected.size());
  }
  ::close(fd);
}

// A process bound to fewer cores than the machine has (taskset, a container's
// share) starts threads for those cores only, and none where it has one.
TEST(EntryPrefetcherTest, ThreadsForMachineCountsTheCoresTheProcessMayRunOn) {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  ASSERT_EQ(::sched_getaffinity(0, sizeof allowed, &allowed), 0);
  std::vector<int> cores;
  for (int core = 0; core < CPU_SETSIZE; ++core) {
    if (CPU_ISSET(core, &allowed)) {
      cores.push_back(core);
    }
  }
  for (const std::size_t bound : {std::size_t{1}, std::size_t{2}, std::size_t{3}}) {
    if (bound > cores.size()) {
      continue;
    }
    unsigned threads = 99;
    // On a thread of its own: the binding is that thread's alone.
    std::thread bound_thread([&cores, bound, &threads] {
      cpu_set_t set;
      CPU_ZERO(&set);
      for (std::size_t k = 0; k < bound; ++k) {
        CPU_SET(cores[k], &set);
      }
      if (::sched_setaffinity(0, sizeof set, &set) == 0) {
        threads = EntryPrefetcher::ThreadsForMachine();
      }
    });
    bound_thread.join();
    EXPECT_EQ(threads, bound - 1) << "bound to " << bound << " cores";
  }
}

TEST_F(FilesTest, HandlesKeepTheirSearchesApart) {
  root.MakeFile("one/a1");
  root.MakeFile("one/a2");
  root.MakeFile("two/b1");
  root.MakeFile("two/b2");
  FILEFINDBUF record{};
  USHORT count = 1;
  HDIR first = HDIR_CREATE;
  HDIR second = HDIR_CREATE;
  std::set<std::string> from_first;
  std::set<std::string> from_second;
  ASSERT_EQ(DosFindFirst("C:\\ONE\\A*", &first, 0, &record, sizeof record, &count, 0), NO_ERROR);
  from_first.insert(NameOf(record));
  ASSERT_EQ(DosFindFirst("C:\\TWO\\B*", &second, 0, &record, sizeof record, &count, 0), NO_ERROR);
  from_second.insert(NameOf(record));
  EXPECT_NE(first, second);
  ASSERT_EQ(DosFindNext(first, &record, sizeof record, &count), NO_ERROR);
  from_first.insert(NameOf(record));
  ASSERT_EQ(DosFindNext(second, &record, sizeof record, &count), NO_ERROR);
  from_second.insert(NameOf(record));
  EXPECT_EQ(from_first, (std::set<std::string>{"a1", "a2"}));
  EXPECT_EQ(from_second, (std::set<std::string>{"b1", "b2"}));
  EXPECT_EQ(DosFindNext(first, &record, sizeof record, &count), ERROR_NO_MORE_FILES);
  EXPECT_EQ(DosFindNext(first, &record, sizeof record, &count), ERROR_NO_MORE_FILES);
  EXPECT_EQ(DosFindClose(first), NO_ERROR);
  EXPECT_EQ(DosFindNext(first, &record, sizeof record, &count), ERROR_INVALID_HANDLE);
  EXPECT_EQ(DosFindClose(first), ERROR_INVALID_HANDLE);
  EXPECT_EQ(DosFindNext(second, &record, sizeof record, &count), ERROR_NO_MORE_FILES);
  EXPECT_EQ(DosFindClose(second), NO_ERROR);

  HDIR unknown = 42;
  EXPECT_EQ(DosFindFirst("C:\\ONE\\*", &unknown, 0, &record, sizeof record, &count, 0),
            ERROR_INVALID_HANDLE);
  EXPECT_EQ(DosFindNext(42, &record, sizeof record, &count), ERROR_INVALID_HANDLE);
}

TEST_F(FilesTest, ASecondSearchOnTheSystemHandleReplacesTheFirst) {
  root.MakeFile("one/a1");
  root.MakeFile("one/a2");
  root.MakeFile("two/b1");
  FILEFINDBUF record{};
  USHORT count = 1;
  HDIR handle = HDIR_SYSTEM;
  ASSERT_EQ(DosFindFirst("C:\\ONE\\*", &handle, 0, &record, sizeof record, &count, 0), NO_ERROR);
  ASSERT_EQ(DosFindFirst("C:\\TWO\\*", &handle, 0, &record, sizeof record, &count, 0), NO_ERROR);
  EXPECT_EQ(handle, HDIR_SYSTEM);
  EXPECT_EQ(NameOf(record), "b1");
  EXPECT_EQ(DosFindNext(HDIR_SYSTEM, &record, sizeof record, &count), ERROR_NO_MORE_FILES);
  EXPECT_EQ(platform.searches.size(), 1u);
  EXPECT_EQ(DosFindClose(HDIR_SYSTEM), NO_ERROR);
}

TEST_F(FilesTest, CurrentDiskAndDriveMap) {
  TempDir other;
  MapDrive('D', other.path(), "TMP");
  USHORT disk = 0;
  ULONG map = 0;
  EXPECT_EQ(DosQCurDisk(&disk, &map), NO_ERROR);
  EXPECT_EQ(disk, 3);
  EXPECT_EQ(map, (1u << 2) | (1u << 3));
}

TEST_F(FilesTest, CurrentDirectoryAsTheProgramSeesIt) {
  root.MakeDir("Work/Src");
  root.MakeDir("\xE6\x97\xA5\xE6\x9C\xAC/sub");
  root.MakeDir("back\\slash");
  root.MakeDir("Long Directory Another");
  root.MakeDir("Long Directory Name/Deeper Long Name");
  TempDir other;
  fs::create_directory(other.path() / "TMP");
  MapDrive('D', other.path(), "TMP");

  struct DirectoryCase {
    std::string current;
    USHORT drive;
    USHORT length;
    USHORT result;
    std::string text;
    USHORT length_after;
  };
  const std::vector<DirectoryCase> cases = {
      {"", 0, 128, NO_ERROR, "", 128},
      {"Work/Src", 0, 128, NO_ERROR, "Work\\Src", 128},
      {"Work/Src", 3, 128, NO_ERROR, "Work\\Src", 128},
      {"Work/Src", 4, 128, NO_ERROR, "TMP", 128},
      {"Work/Src", 5, 128, ERROR_INVALID_DRIVE, "", 128},
      {"Work/Src", 27, 128, ERROR_INVALID_DRIVE, "", 128},
      {"Work/Src", 0, 9, NO_ERROR, "Work\\Src", 9},
      {"Work/Src", 0, 8, ERROR_BUFFER_OVERFLOW, "", 9},
      {"\xE6\x97\xA5\xE6\x9C\xAC/sub", 0, 128, NO_ERROR, "__~1\\sub", 128},
      {"back\\slash", 0, 128, NO_ERROR, "BACK_S~1", 128},
      {"Long Directory Name/Deeper Long Name", 0, 128, NO_ERROR,
       "Long Directory Name\\Deeper Long Name", 128},
      {"Long Directory Name/Deeper Long Name", 0, 20, NO_ERROR, "LONGDI~2\\DEEPER~1", 20},
      {"Long Directory Name/Deeper Long Name", 0, 17, ERROR_BUFFER_OVERFLOW, "", 18},
  };
  for (const DirectoryCase& c : cases) {
    platform.drives['C'].current_directory = c.current;
    USHORT length = c.length;
    USHORT result = 0;
    const std::string text = CurrentDirectory(c.drive, length, &result);
    EXPECT_EQ(result, c.result) << c.current << " drive " << c.drive;
    EXPECT_EQ(text, c.text) << c.current << " drive " << c.drive;
    EXPECT_EQ(length, c.length_after) << c.current << " drive " << c.drive;
  }
}

TEST_F(FilesTest, ACurrentDirectoryThatIsGoneIsPathNotFoundNeverTheRoot) {
  root.MakeDir("Work");
  platform.drives['C'].current_directory = "Work";
  platform.drives['C'].current_directory_missing = true;
  TempDir other;
  MapDrive('D', other.path(), "");
  for (const USHORT drive : {USHORT{0}, USHORT{3}}) {
    USHORT length = 128;
    USHORT result = 0;
    EXPECT_EQ(CurrentDirectory(drive, length, &result), "");
    EXPECT_EQ(result, ERROR_PATH_NOT_FOUND) << drive;
    EXPECT_EQ(length, 128) << "the length word is left alone";
  }
  USHORT length = 128;
  USHORT result = 0;
  EXPECT_EQ(CurrentDirectory(4, length, &result), "");
  EXPECT_EQ(result, NO_ERROR) << "another drive keeps its own";
}

}  // namespace
