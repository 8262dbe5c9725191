/*
 * Runs MatchesPattern and MatchesEveryName over tables of patterns, names and expected answers.
 * The first table fixes the matching rules: case is ignored, a dot in the pattern can match the
 * end of a name that has none, and a question mark may stand for nothing. A second test gives many
 * stars a long name, and the last one separates patterns that are recognised by their text from
 * those that merely match widely.
 */
#include "platform/names/wildcard.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

// One row of the table: the pattern, the name tried against it and the answer expected.
struct PatternCase {
  std::string pattern;
  std::string name;
  bool matches;
};

TEST(WildcardTest, MatchesNamesByTheOldRules) {
  const std::vector<PatternCase> cases = {
      {"*.*", "README.TXT", true},
      {"*.*", "Makefile", true},
      {"*.*", ".", true},
      {"*.*", "..", true},
      {"*", "Makefile", true},
      {"*", "A.B", true},
      {"*.C", "MAIN.C", true},
      {"*.C", "main.c", true},
      {"*.C", "MAIN.CPP", false},
      {"*.C", "C", false},
      {"*.C", "A.B.C", true},
      {"A?B.*", "AXB.TXT", true},
      {"A?B.*", "axb", true},
      {"A?B.*", "AB.TXT", false},
      {"A?B.*", "AXXB.TXT", false},
      {"ABC.", "ABC", true},
      {"ABC.", "abc", true},
      {"ABC.", "ABC.D", false},
      {"ABC.", "ABCD", false},
      {"*.", "ABC", true},
      {"*.", "ABC.D", false},
      {"????????.???", "AB.C", true},  // '?' matches nothing at a dot or the end
      {"A?.TXT", "A.TXT", true},
      {"A??", "A", true},
      {"A?", "AB.C", false},
      {"*A*", "banana", true},
      {"*X*", "banana", false},
      {"*.GZ", "archive.tar.gz", true},
      {"*.TAR", "archive.tar.gz", false},
      {"README.TXT", "readme.txt", true},
      {"README.TXT", "README.TX", false},
      {"README.TX", "README.TXT", false},
      {"VERYLONGFILENAME.TEXT", "VeryLongFileName.text", true},
      {"CAF\x90.TXT", "caf\x82.txt", true},  // accented letters ignore case too
      {"", "A", false},
  };
  for (const PatternCase& c : cases) {
    // The message names both strings, because the failed comparison alone would show just two
    // booleans.
    EXPECT_EQ(MatchesPattern(c.pattern, c.name), c.matches)
        << "pattern '" << c.pattern << "' name '" << c.name << "'";
  }
}

TEST(WildcardTest, ManyStarsOnALongNameStayCheap) {
  // The name holds no b, so the first pattern must fail. A matcher that tried the ways of sharing
  // 255 letters among the stars would take a very long time to find that out, while the second
  // pattern succeeds on the same name.
  const std::string name(255, 'a');
  EXPECT_FALSE(MatchesPattern("*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*b", name));
  EXPECT_TRUE(MatchesPattern("*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*", name));
}

// Only the two patterns every search of a whole directory uses count as
// matching every name; others that happen to match all are matched name by
// name.
TEST(WildcardTest, OnlyStarAndStarDotStarCountAsMatchingEveryName) {
  // The comparison is exact: a doubled star or one trailing space already gives false.
  const std::vector<std::pair<std::string, bool>> cases = {
      {"*", true},     {"*.*", true}, {"**", false}, {"*.", false},
      {"*.**", false}, {"?", false},  {"", false},   {"*.* ", false},
  };
  for (const auto& [pattern, every] : cases) {
    EXPECT_EQ(MatchesEveryName(pattern), every) << "'" << pattern << "'";
  }
}

}  // namespace
