// The directory searches on real temporary directories: names, paths, the
// mask, failures and the table of search handles.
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

#include "platform/doscalls.h"
#include "support/child_process.h"
#include "support/fixtures.h"
#include "support/named_directory.h"
#include "support/search_fixture.h"

namespace fs = std::filesystem;

namespace {

using FilesTest = DirectorySearchTest;

TEST_F(FilesTest, ShowsHostNamesOnDiskAsShortNamesOrAliases) {
  // A name that fits the 8.3 form and the code page is shown with its own case, as "Makefile" is.
  // Others get an alias in capitals: the extension is cut to three letters after the last dot, so
  // "archive.tar.gz" gives ARCHIV~1.GZ, and what the code page cannot hold becomes "_".
  // "readme.txt" would fit, but differs from "README.TXT" only in case and so needs an alias as
  // well.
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
  // The names are compared as a set, so the pairs say which names appear, not which of the two
  // long names gets ~1.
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
  // A pattern is tried against the name shown and the host's name, ignoring case. The entry
  // VERYLO~1.TEX is thus found by "*.TEXT" through its host name and by "verylo~1.tex" through its
  // alias. "*.C" must not find MAIN.CPP, because the extension has to match as a whole.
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

TEST_F(FilesTest, ResolvesPathsThroughCaseDotsAndAliases) {
  root.MakeFile("Work/Src/main.c");
  root.MakeFile("Long Directory Another/other.c");
  root.MakeFile("Long Directory Name/inside.c");
  root.MakeFile("caf\xC3\xA9/latin.c");
  root.MakeFile("\xE6\x97\xA5\xE6\x9C\xAC/far.c");
  // Either slash separates, and ".." at the root stays at the root. Aliases are numbered in the
  // order of the host names: "Long Directory Another" is LONGDI~1 and "Long Directory Name" is
  // LONGDI~2. Case is ignored in the code page as well, so CAF with 0x90, the capital e acute,
  // finds the directory shown with 0x82. Without a pattern after it, the last part is searched for
  // itself, so "C:\WORK" finds the directory and not its contents.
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
  // The list keeps the order of the search, which the checks on the first two places need. The set
  // used for the root below drops it.
  const std::vector<Found> below = List("C:\\SUB\\*.*");
  ASSERT_EQ(below.size(), 3u);
  EXPECT_EQ(below[0].name, ".");
  EXPECT_EQ(below[1].name, "..");
  EXPECT_EQ(below[0].record.attrFile, FILE_DIRECTORY);
  EXPECT_EQ(below[1].record.attrFile, FILE_DIRECTORY);
  EXPECT_EQ(below[2].name, "file.c");

  // The dot entries obey the pattern and the mask like others: "*.C" does not match them, and mask
  // 0 leaves out directories.
  EXPECT_EQ(Names("C:\\SUB\\*.C"), std::vector<std::string>{"file.c"});
  EXPECT_EQ(Names("C:\\SUB\\*.*", 0), std::vector<std::string>{"file.c"});
  EXPECT_EQ(NameSet("C:\\*.*"), (std::set<std::string>{"sub", "top.c"}));
  // The path leads back to the root, so the dot entries must be missing although it passes through
  // a subdirectory.
  EXPECT_EQ(NameSet("C:\\SUB\\..\\*.*"), (std::set<std::string>{"sub", "top.c"}));
}

TEST_F(FilesTest, NamesEqualButForCaseEachHaveANameOfTheirOwn) {
  // In byte order of the host names 'ABC' < 'Abc' < 'abc': only the first of
  // each set is shown as it is.
  root.MakeFile("ABC/upper.c");
  // Three directories whose names differ only in case need a host file system that tells case
  // apart. Each holds a different file, so the file found tells which directory a path led to.
  root.MakeFile("Abc/mixed.c");
  root.MakeFile("abc/lower.c");
  root.MakeFile("Makefile");
  root.MakeFile("makefile");
  // The capital D sorts first, so the file is shown as "Data" and its twin, the directory, gets
  // DATA~1.
  root.MakeFile("Data");
  root.MakeFile("data/inside.c");
  root.MakeFile("Long Name.txt");
  root.MakeFile("long name.txt");
  EXPECT_EQ(NameSet("C:\\*.*"),
            (std::set<std::string>{"ABC", "ABC~1", "ABC~2", "Makefile", "MAKEFI~1", "Data",
                                   "DATA~1", "LONGNA~1.TXT", "LONGNA~2.TXT"}));
  // An empty set goes with the failures, where the search gives no entry at all.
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
    // No case expects 0xFFFF, so a result that was never set would fail.
    USHORT result = 0xFFFF;
    std::set<std::string> names;
    for (const Found& entry : List(c.path, kProgramMask, &result)) {
      names.insert(entry.name);
    }
    EXPECT_EQ(result, c.result) << c.path;
    EXPECT_EQ(names, c.names) << c.path;
  }
}

TEST_F(FilesTest, TheMaskSelectsHiddenSystemAndDirectoryEntries) {
  root.MakeFile("plain.txt");
  root.MakeFile(".hidden");
  ASSERT_EQ(::chmod(root.MakeFile("locked.txt").c_str(), 0444), 0);
  ASSERT_EQ(::mkfifo((root.path() / "pipe").c_str(), 0644), 0);
  root.MakeDir("folder");
  // Plain and read-only files are found whatever the mask says. The read-only, archived and volume
  // bits neither add entries nor hold any back; the hidden, system and directory bits each add
  // their own kind.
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
  // A buffer of 36 bytes is enough and 35 is not. The drive is judged before the rest of the path,
  // so "Q:" is an invalid drive while "C:" is a path not found. A missing last name means no more
  // files, but a missing directory, or a file used as one, means the path was not found. The
  // backslash at the end of "C:\PLAIN.TXT\" makes the file a directory in the path.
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
    // A failed start sets the count from 1 to 0 and leaves the handle at HDIR_CREATE, so the
    // caller has nothing to close.
    EXPECT_EQ(count, 0) << c.path;
    EXPECT_EQ(handle, HDIR_CREATE) << c.path;
  }
  // Failed searches must leave no entry behind in the table of handles.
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
    // Duplicating with a minimum of 0 gives the lowest free number, and closing the copy frees
    // that number again.
    const int lowest = ::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0);
    ::close(lowest);
    struct rlimit limit {};
    ::getrlimit(RLIMIT_NOFILE, &limit);
    // The count of failures becomes the child's exit status. The child leaves through _exit, so it
    // runs no destructors that belong to the parent's test.
    int failures = 0;
    for (const rlim_t more : {0, 1}) {
      // The limit is one above the highest number that may be opened. If the lowest free one is 5,
      // a limit of 5 allows no open and 6 allows just number 5. Only the soft limit changes, so it
      // can be raised again in the second round.
      limit.rlim_cur = static_cast<rlim_t>(lowest) + more;
      ::setrlimit(RLIMIT_NOFILE, &limit);
      // A directory by its host name, and one by its alias.
      for (const char* path : {"C:\\SUB\\*.*", "C:\\LONGDI~1\\*.*"}) {
        HDIR handle = HDIR_CREATE;
        FILEFINDBUF record{};
        USHORT count = 1;
        const USHORT result =
            DosFindFirst(path, &handle, kProgramMask, &record, sizeof record, &count, 0);
        // Running out of descriptors must not be taken for a missing path or an empty directory,
        // and the count must be 0 as with other failures.
        if (result != ERROR_TOO_MANY_OPEN_FILES || count != 0) {
          std::fprintf(stderr, "%s with %d more: %u\n", path, static_cast<int>(more), result);
          ++failures;
        }
      }
    }
    ::_exit(failures);
  }
  // No status within 20 seconds means that the child hangs. It is then killed, and the assertion
  // below fails because the status is still empty.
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
  // Both names are in capitals, just as the paths below spell them. INNER can then be opened by
  // its exact name, which matters because PASSAGE cannot be listed to look for another spelling or
  // an alias.
  root.MakeFile("PASSAGE/INNER/inside.c");
  // Any user may list and enter the root, so a refusal below comes from the directory that the
  // path names.
  ASSERT_EQ(::chmod(root.path().c_str(), 0755), 0);
  // Mode 0300 lets the owner enter but not list, and 0600 on the next directory lets the owner
  // list but not enter. Both must end in access denied.
  ASSERT_EQ(::chmod((root.path() / "closed").c_str(), 0300), 0);
  ASSERT_EQ(::chmod((root.path() / "sealed").c_str(), 0600), 0);
  // May be passed through, but not listed.
  ASSERT_EQ(::chmod((root.path() / "PASSAGE").c_str(), 0311), 0);
  // Root is not held back by these modes, so the searches run in a child that has given up root's
  // rights. The outcome comes back as text, and none comes back if the check could not be run.
  const std::optional<std::string> outcome = RunInChildWithoutRights([] {
    const auto first_result = [](const char* path) {
      HDIR handle = HDIR_CREATE;
      FILEFINDBUF record{};
      USHORT count = 1;
      return DosFindFirst(path, &handle, kProgramMask, &record, sizeof record, &count, 0);
    };
    // The same unlistable directory gives two answers for what is below it: a missing name is a
    // path not found, while an existing one is searched as usual.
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
  // The first search has already handed out one of the three names. Removing all of them means the
  // test need not know which one it was.
  for (const char* name : {"a.txt", "b.txt", "c.txt"}) {
    fs::remove(root.path() / name);
  }
  // Two names were still to come, but their files are gone. They are passed over within this one
  // call, so the search ends without reporting an error for them.
  EXPECT_EQ(DosFindNext(handle, &record, sizeof record, &count), ERROR_NO_MORE_FILES);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(DosFindClose(handle), NO_ERROR);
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
  // The names are gathered in sets, as the order within a directory is not what this test is
  // about.
  std::set<std::string> from_first;
  std::set<std::string> from_second;
  ASSERT_EQ(DosFindFirst("C:\\ONE\\A*", &first, 0, &record, sizeof record, &count, 0), NO_ERROR);
  from_first.insert(NameOf(record));
  ASSERT_EQ(DosFindFirst("C:\\TWO\\B*", &second, 0, &record, sizeof record, &count, 0), NO_ERROR);
  from_second.insert(NameOf(record));
  EXPECT_NE(first, second);
  // The calls alternate between the two searches, so a position shared by both would lose or mix
  // up names.
  ASSERT_EQ(DosFindNext(first, &record, sizeof record, &count), NO_ERROR);
  from_first.insert(NameOf(record));
  ASSERT_EQ(DosFindNext(second, &record, sizeof record, &count), NO_ERROR);
  from_second.insert(NameOf(record));
  EXPECT_EQ(from_first, (std::set<std::string>{"a1", "a2"}));
  EXPECT_EQ(from_second, (std::set<std::string>{"b1", "b2"}));
  EXPECT_EQ(DosFindNext(first, &record, sizeof record, &count), ERROR_NO_MORE_FILES);
  // A finished search keeps its handle and gives the same answer each time until it is closed.
  // After the close the handle is invalid, both for the next search and for a second close.
  EXPECT_EQ(DosFindNext(first, &record, sizeof record, &count), ERROR_NO_MORE_FILES);
  EXPECT_EQ(DosFindClose(first), NO_ERROR);
  EXPECT_EQ(DosFindNext(first, &record, sizeof record, &count), ERROR_INVALID_HANDLE);
  EXPECT_EQ(DosFindClose(first), ERROR_INVALID_HANDLE);
  // Closing the first search must not disturb the second, which is still open and has merely run
  // out.
  EXPECT_EQ(DosFindNext(second, &record, sizeof record, &count), ERROR_NO_MORE_FILES);
  EXPECT_EQ(DosFindClose(second), NO_ERROR);

  // A search can start only on one of the special values or on a handle already open, and 42 is
  // neither.
  HDIR unknown = 42;
  EXPECT_EQ(DosFindFirst("C:\\ONE\\*", &unknown, 0, &record, sizeof record, &count, 0),
            ERROR_INVALID_HANDLE);
  EXPECT_EQ(DosFindNext(42, &record, sizeof record, &count), ERROR_INVALID_HANDLE);
}

// The system handle is one fixed slot, so it can be used again without a close in between, and its
// value does not change.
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
  // Directory "one" still had a2 to give, so the end reported here shows that nothing of the first
  // search is left.
  EXPECT_EQ(DosFindNext(HDIR_SYSTEM, &record, sizeof record, &count), ERROR_NO_MORE_FILES);
  // The replaced search must be gone from the table as well, not just hidden behind the new one.
  EXPECT_EQ(platform.searches.size(), 1u);
  EXPECT_EQ(DosFindClose(HDIR_SYSTEM), NO_ERROR);
}

}  // namespace
