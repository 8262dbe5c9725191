#include "control/listing.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The viewer's keys that sort: F1 to F4 only, and only with no character code
// (a key that gives a character beside that scan code is another key).
TEST(ListingSortsTest, FunctionKeysOneToFourChooseTheFourSorts) {
  const struct {
    BYTE scan;
    BYTE character;
    void (*routine)(ProgramData&);
  } cases[] = {
      {0x3B, 0, SortByName},     {0x3C, 0, SortByExt}, {0x3D, 0, SortBySize},
      {0x3E, 0, SortByDateTime}, {0x3B, ';', nullptr}, {0x3E, 'x', nullptr},
      {0x3A, 0, nullptr},        {0x3F, 0, nullptr},   {0x00, 0, nullptr},
  };
  for (const auto& c : cases) {
    const ListingSort* sort = SortOfKey(c.scan, c.character);
    EXPECT_EQ(sort == nullptr ? nullptr : sort->routine, c.routine)
        << std::hex << int{c.scan} << " " << int{c.character};
  }
}

// Each option key gives the sort of its function key, and the order that
// sorts the same way without the status message.
TEST(ListingSortsTest, OptionKeysChooseTheSortsOfTheirKeys) {
  const struct {
    const char* key;
    BYTE scan;
    SortOrder order;
  } cases[] = {
      {"name", 0x3B, SortOrder::kName},
      {"ext", 0x3C, SortOrder::kExtension},
      {"size", 0x3D, SortOrder::kSize},
      {"date", 0x3E, SortOrder::kDateTime},
  };
  for (const auto& c : cases) {
    const ListingSort& sort = SortNamed(c.key);
    EXPECT_EQ(sort.routine, SortOfKey(c.scan, 0)->routine) << c.key;
    EXPECT_EQ(sort.order, c.order) << c.key;
  }
  EXPECT_EQ(std::string(kSortOptionKeys[0]), "name");
  EXPECT_EQ(kSortOptionKeys.size(), 4u);
  EXPECT_EQ(SortNamed("NAME").routine, SortByName);
  EXPECT_EQ(SortNamed("").routine, SortByName);
}

}  // namespace
