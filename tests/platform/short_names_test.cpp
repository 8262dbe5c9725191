#include "platform/names/short_names.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <map>
#include <numeric>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "platform/names/alias_rules.h"
#include "platform/names/codepage.h"
#include "support/named_directory.h"

namespace {

struct AliasBasis {
  std::string base;
  std::string extension;
};

// The alias basis of a host name, as the rules make it.
AliasBasis MakeAliasBasis(std::string_view host_name) {
  std::string scratch;
  const Basis basis = BasisOf(host_name, IsAscii(host_name), scratch);
  return {std::string(basis.base.data(), basis.base_length),
          std::string(basis.extension.data(), basis.extension_length)};
}

struct NameCase {
  std::string host;
  std::string shown;
};

// One directory holding every kind of name; the expected shown names depend
// on each other through the tails.
const std::vector<NameCase> kDirectory = {
    {"README.TXT", "README.TXT"},
    {"readme.txt", "README~1.TXT"},  // equal but for case to a name before it in byte order
    {"Makefile", "Makefile"},
    {"main.cpp", "main.cpp"},
    {"a", "a"},
    {"x~1", "x~1"},
    {"caf\xC3\xA9.txt", "caf\x82.txt"},  // the code page has the accented letter
    {"LongFileName.txt", "LONGFI~1.TXT"},
    {"LongFileNameOther.txt", "LONGFI~2.TXT"},
    {"my file.c", "MYFILE~1.C"},
    {"archive.tar.gz", "ARCHIV~1.GZ"},
    {"a.b.c", "AB~1.C"},
    {".bashrc", "BASHRC~1"},
    {".config.d", "CONFIG~1.D"},
    {"Abc", "Abc"},
    {"abc", "ABC~1"},  // the twin of 'Abc', before 'abc.' in byte order
    {"abc.", "ABC~2"},
    {"UPPER.TXTX", "UPPER~1.TXT"},
    {"a+b=c.[x]", "A_B_C~1._X_"},
    {"ab~1.htm", "ab~1.htm"},
    {"ab.html", "AB~2.HTM"},                       // ~1 is taken by the name above, ignoring case
    {"\xE6\x97\xA5\xE6\x9C\xAC.txt", "__~1.TXT"},  // characters the code page lacks
    {"bad\xFF\xFE.txt", "BAD__~1.TXT"},            // bytes that are not UTF-8
    {std::string(255, 'x'), "XXXXXX~1"},
    {" ", "_~1"},
    {"...", "_~2"},
    {"tab\there", "TAB_HE~1"},
    {"\xC3\xA9t\xC3\xA9 long.doc", "\x90T\x90LON~1.DOC"},  // accented letters upper-cased
    {"\xC3\x89T\xC3\x89", "\x90T\x90"},
    {"\xC3\xA9t\xC3\xA9", "\x90T\x90~1"},  // accented letters equal but for case
    {"abcdef.txtx", "ABCDEF~1.TXT"},
    {"abcdefgh.txtx", "ABCDEF~2.TXT"},  // another basis, cut to the same start
};

std::map<std::string, std::string> ShownByHost(const std::vector<std::string>& hosts) {
  std::map<std::string, std::string> shown;
  for (const DirectoryName& name : NameDirectory(hosts)) {
    shown[name.host] = name.shown;
  }
  return shown;
}

// The number after the last '~' of an alias, or 0.
std::size_t TailOf(const std::string& alias) {
  const std::size_t mark = alias.rfind('~');
  return mark == std::string::npos ? 0 : std::stoul(alias.substr(mark + 1));
}

TEST(HostNamesTest, ShowsShortNamesAsTheyAreAndAliasesTheRest) {
  std::vector<std::string> hosts;
  for (const NameCase& c : kDirectory) {
    hosts.push_back(c.host);
  }
  const auto shown = ShownByHost(hosts);
  for (const NameCase& c : kDirectory) {
    EXPECT_EQ(shown.at(c.host), c.shown) << "host name '" << c.host << "'";
  }
}

TEST(HostNamesTest, AliasesDoNotDependOnListingOrder) {
  std::vector<std::string> hosts;
  for (const NameCase& c : kDirectory) {
    hosts.push_back(c.host);
  }
  const auto expected = ShownByHost(hosts);
  std::mt19937 random(7);
  for (int round = 0; round < 5; ++round) {
    std::shuffle(hosts.begin(), hosts.end(), random);
    EXPECT_EQ(ShownByHost(hosts), expected);
  }
}

TEST(HostNamesTest, TailsGrowIntoTheBaseAndStayUnique) {
  std::vector<std::string> hosts;
  for (int i = 0; i < 5000; ++i) {
    hosts.push_back("shared prefix of many names " + std::to_string(i) + ".text");
  }
  const auto shown = ShownByHost(hosts);
  std::set<std::string> seen;
  for (const auto& [host, alias] : shown) {
    ASSERT_FALSE(alias.empty()) << host;
    EXPECT_TRUE(IsValidShortName(alias)) << alias;
    EXPECT_TRUE(seen.insert(alias).second) << "duplicate " << alias;
  }
  // Tails follow the byte order of the host names.
  std::vector<std::string> sorted = hosts;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(shown.at(sorted[0]), "SHARED~1.TEX");
  EXPECT_EQ(shown.at(sorted[9]), "SHARE~10.TEX");
  EXPECT_EQ(shown.at(sorted[4999]), "SHA~5000.TEX");
  for (std::size_t k = 0; k < sorted.size(); ++k) {
    EXPECT_EQ(TailOf(shown.at(sorted[k])), k + 1) << sorted[k];
  }
}

TEST(HostNamesTest, TailsFollowByteOrderWhereNamesAgreeLongAfterTheirStart) {
  // One name ends the common start early; all the others agree far beyond it
  // and differ only at their ends, in bytes above and below 0x80.
  std::vector<std::string> hosts = {"same start!"};
  for (int i = 0; i < 300; ++i) {
    std::string tail = std::to_string(i * 7919 % 1000);
    hosts.push_back("same start, same next eight bytes " + tail + (i % 2 ? "\xC3\xA9" : "e"));
  }
  std::vector<std::string> sorted = hosts;
  std::sort(sorted.begin(), sorted.end());
  const auto shown = ShownByHost(hosts);
  for (std::size_t k = 0; k < sorted.size(); ++k) {
    EXPECT_EQ(TailOf(shown.at(sorted[k])), k + 1) << sorted[k];
  }
}

TEST(HostNamesTest, AnAliasNeverRepeatsANameShownAsItIs) {
  // Every tail of the first names is already taken by a short name.
  const std::vector<std::string> hosts = {"longna~1", "LONGNA~2", "longna~3.c", "long name"};
  const auto shown = ShownByHost(hosts);
  EXPECT_EQ(shown.at("long name"), "LONGNA~3");
}

// The aliases of a directory as the rule reads, one name at a time: a valid
// short name is shown as it is unless one before it in byte order of the host
// names equals it ignoring case; the other names by basis (base, then
// extension), within a basis by host name; each takes the lowest tail whose
// alias no name shown as it is, nor an alias before it, takes ignoring case.
std::map<std::string, std::string> ReferenceShownNames(const std::vector<std::string>& hosts) {
  std::map<std::string, std::string> shown;
  std::set<std::string> taken;
  std::vector<std::tuple<std::string, std::string, std::string>> waiting;
  std::vector<DirectoryName> named = NameDirectory(hosts);
  std::sort(named.begin(), named.end(),
            [](const DirectoryName& a, const DirectoryName& b) { return a.host < b.host; });
  for (const DirectoryName& name : named) {
    if (!IsValidShortName(name.code_page) ||
        !taken.insert(CodePageUpperText(name.code_page)).second) {
      const AliasBasis basis = MakeAliasBasis(name.host);
      waiting.emplace_back(basis.base, basis.extension, name.host);
      shown[name.host] = "";
    } else {
      shown[name.host] = name.code_page;
    }
  }
  std::sort(waiting.begin(), waiting.end());
  for (const auto& [base, extension, host] : waiting) {
    for (unsigned tail = 1; tail <= 9999999; ++tail) {
      const std::string digits = std::to_string(tail);
      std::string alias = base.substr(0, 7 - digits.size()) + "~" + digits;
      if (!extension.empty()) {
        alias += "." + extension;
      }
      if (taken.insert(alias).second) {
        shown[host] = alias;
        break;
      }
    }
  }
  return shown;
}

// A random directory of `count` names made of parts that make bases share
// their starts across extensions and lengths, names shown as they are that
// take tails, names equal but for case, and tails past one digit; numbers up
// to `numbers` make many names of one basis.
std::vector<std::string> RandomDirectory(std::mt19937& random, std::size_t count,
                                         unsigned numbers) {
  const std::vector<std::string> parts = {"a",
                                          "ab",
                                          "abcdef",
                                          "abcdefg",
                                          "abcdefgh",
                                          "abcdefghij",
                                          "abcdexy",
                                          "x~1",
                                          "X~12",
                                          "ab~3",
                                          "abcd~1",
                                          "ABCDE~2",
                                          "abcdef~9",
                                          "long name",
                                          "my.file",
                                          ".hidden",
                                          " ",
                                          "Ã©tÃ©",
                                          "~",
                                          "9",
                                          "readme",
                                          "README~2",
                                          "Readme",
                                          "ABCDEF",
                                          "X~1",
                                          "\xC3\xA9t\xC3\xA9",
                                          "\xC3\x89T\xC3\x89"};
  const std::vector<std::string> extensions = {"",   ".",    ".c",      ".txt", ".TXTX",
                                               ".h", ".jso", ".tar.gz", ".c~1"};
  std::set<std::string> made;
  while (made.size() < count) {
    std::string name;
    for (auto k = 1 + random() % 3; k > 0; --k) {
      name += parts[random() % parts.size()];
    }
    if (random() % 2 != 0) {
      name += std::to_string(random() % numbers);
    }
    made.insert(name + extensions[random() % extensions.size()]);
  }
  std::vector<std::string> hosts(made.begin(), made.end());
  std::shuffle(hosts.begin(), hosts.end(), random);
  return hosts;
}

TEST(HostNamesTest, AliasesAreTheRulesOnRandomDirectories) {
  std::mt19937 random(2024);
  for (int directory = 0; directory < 300; ++directory) {
    const bool large = directory % 30 == 0;
    const auto count = static_cast<std::size_t>(1 + random() % (large ? 2000 : 60));
    const std::vector<std::string> hosts = RandomDirectory(random, count, large ? 3000 : 30);
    ASSERT_EQ(ShownByHost(hosts), ReferenceShownNames(hosts)) << "directory " << directory;
  }
}

// Aliases given a group at a time, in any order, are those given all at once;
// and before its alias, a name's pending start begins every alias it gets.
TEST(HostNamesTest, AliasesGivenWhenAskedAreThoseGivenAtOnce) {
  std::mt19937 random(1987);
  for (int directory = 0; directory < 12; ++directory) {
    // Few numbers make many names of one basis, tails of two and three digits.
    const auto count = static_cast<std::size_t>(2500 + random() % 10000);
    const std::vector<std::string> hosts =
        RandomDirectory(random, count, directory % 2 == 0 ? 40 : 4000);
    DirectoryNames at_once;
    DirectoryNames when_asked;
    for (const std::string& host : hosts) {
      at_once.Add(host);
      when_asked.Add(host);
    }
    at_once.AssignAliases();
    when_asked.PrepareAliases();

    std::vector<std::size_t> asked(hosts.size());
    std::iota(asked.begin(), asked.end(), std::size_t{0});
    std::shuffle(asked.begin(), asked.end(), random);
    std::size_t pending = 0;
    std::vector<std::uint64_t> starts(hosts.size());
    for (std::size_t i = 0; i < hosts.size(); ++i) {
      if (when_asked.pending(i)) {
        ++pending;
        starts[i] = when_asked.PendingStart(i);
        EXPECT_TRUE(when_asked.shown(i).empty());
      }
    }
    ASSERT_GT(pending, hosts.size() / 2) << "directory " << directory;
    // Half are asked for one by one, the rest all at once.
    for (std::size_t k = 0; k < asked.size() / 2; ++k) {
      when_asked.AssignAliasesAlong({asked[k]});
      EXPECT_FALSE(when_asked.pending(asked[k]));
    }
    std::vector<std::size_t> all(hosts.size());
    std::iota(all.begin(), all.end(), std::size_t{0});
    when_asked.AssignAliasesAlong(all);
    for (std::size_t i = 0; i < hosts.size(); ++i) {
      ASSERT_FALSE(when_asked.pending(i));
      ASSERT_EQ(when_asked.shown(i), at_once.shown(i))
          << "directory " << directory << ", " << hosts[i];
      if (starts[i] != 0 && !at_once.shown(i).empty()) {
        const std::uint64_t shown_word = BigEndianWord(at_once.shown(i), 0);
        const int start_bits = 64 - std::countr_zero(starts[i]) / 8 * 8;
        EXPECT_EQ(shown_word >> (64 - start_bits), starts[i] >> (64 - start_bits))
            << at_once.shown(i);
      }
    }
  }
}

TEST(HostNamesTest, ValidShortNames) {
  const std::vector<std::pair<std::string, bool>> cases = {
      {"A", true},         {"ABCDEFGH.XYZ", true}, {"abc.d", true},      {"x~1", true},
      {"", false},         {"ABCDEFGHI", false},   {"A.XYZW", false},    {"A.B.C", false},
      {".A", false},       {"A.", false},          {"A B", false},       {"A+B", false},
      {"A[1]", false},     {"A;B", false},         {"A\\B", false},      {"A\x01", false},
      {"\x82t\x82", true}, {"#$%&'()-", true},     {"@^_`{}!~.", false}, {"@^_`{}!~", true},
  };
  for (const auto& [name, valid] : cases) {
    EXPECT_EQ(IsValidShortName(name), valid) << "'" << name << "'";
  }
}

TEST(HostNamesTest, AliasBasis) {
  const std::vector<std::tuple<std::string, std::string, std::string>> cases = {
      {"Long File Name.html", "LONGFILE", "HTM"},
      {"..hidden", "HIDDEN", ""},
      {"a.b.c.d", "ABC", "D"},
      {"...", "_", ""},
      {"x.", "X", ""},
      {"name with ,;=.ext", "NAMEWITH", "EXT"},
  };
  for (const auto& [host, base, extension] : cases) {
    const AliasBasis basis = MakeAliasBasis(host);
    EXPECT_EQ(basis.base, base) << host;
    EXPECT_EQ(basis.extension, extension) << host;
  }
}

}  // namespace
