// The order in which searches give their entries, held to the program's name
// key, on real temporary directories.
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
#include "platform/search_order.h"
#include "support/fixtures.h"
#include "support/named_directory.h"
#include "support/search_fixture.h"

namespace fs = std::filesystem;

namespace {

using SearchOrderTest = DirectorySearchTest;

// The key by which the name sort orders a record, as the list stores it.
std::string NameSortKey(const FILEFINDBUF& record) {
  FindRecord normalized = record;
  NormalizeEntryName(normalized);
  return std::string(normalized.achName, normalized.cchName);
}

// The platform's key orders every pair of names as the program's name key
// does, and is equal for exactly the names whose program keys are equal: files
// and directories, names equal but for their padding, bytes above 0x7F.
TEST(SearchOrderKeyTest, OrdersAsTheProgramsNameKey) {
  const std::vector<std::pair<std::string, bool>> names = {{"A", false},
                                                           {"A", true},
                                                           {"A.B", false},
                                                           {"A.B", true},
                                                           {"AB", false},
                                                           {"AB", true},
                                                           {"A-", false},
                                                           {"A-.B", false},
                                                           {"F1.TXT", false},
                                                           {"F1-.TXT", false},
                                                           {"F1~1.TXT", false},
                                                           {"F1.DA", false},
                                                           {"F1.D", true},
                                                           {"F1.E", true},
                                                           {"F1~", false},
                                                           {"ABCDEFGH", false},
                                                           {"ABCDEFGH", true},
                                                           {"ABCDEFGH.IJK", false},
                                                           {"ABCDEFGH.IJK", true},
                                                           {"ABCDEFGH.I", true},
                                                           {"ABCDEFG.HIJ", true},
                                                           {"Z", false},
                                                           {"\x82"
                                                            "A",
                                                            false},
                                                           {"\x82"
                                                            "A",
                                                            true},
                                                           {"~", false},
                                                           {"!.!", false},
                                                           {"A.B~", false},
                                                           {"A B", false}};
  std::vector<OrderKey> keys;
  std::vector<std::string> program_keys;
  for (std::size_t k = 0; k < names.size(); ++k) {
    const auto& [shown, directory] = names[k];
    keys.push_back(::NameSortKey(shown, directory, k));
    FILEFINDBUF record{};
    std::memcpy(record.achName, shown.data(), shown.size());
    record.cchName = static_cast<BYTE>(shown.size());
    record.attrFile = directory ? FILE_DIRECTORY : FILE_ARCHIVED;
    program_keys.push_back(NameSortKey(record));
  }
  for (std::size_t a = 0; a < names.size(); ++a) {
    for (std::size_t b = 0; b < names.size(); ++b) {
      const OrderKey& x = keys[a];
      const OrderKey& y = keys[b];
      const bool equal_keys = x.high == y.high && x.low == y.low;
      EXPECT_EQ(equal_keys, program_keys[a] == program_keys[b])
          << names[a].first << " " << names[b].first;
      if (!equal_keys) {
        // std::string compares its bytes as unsigned, as the sort does.
        EXPECT_EQ(OrderKeyBefore(x, y), program_keys[a] < program_keys[b])
            << names[a].first << " " << names[b].first;
      } else {
        EXPECT_EQ(OrderKeyBefore(x, y), a < b) << names[a].first << " " << names[b].first;
      }
    }
    EXPECT_FALSE(IsPendingKey(keys[a])) << names[a].first;
  }
}

// A search for every name gives aliases only to the names it reaches; on a
// directory of 100,000 names, most of them aliased, many to one basis and
// many bases cut to one start, it still gives every alias and the order that
// aliases given all at once give, and each alias names its own entry.
TEST_F(SearchOrderTest, AHugeDirectoryGivesTheAliasesAndOrderOfAllNamesAtOnce) {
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

TEST_F(SearchOrderTest, SearchesGiveDotEntriesThenTheNameSortsOrder) {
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

}  // namespace
