/*
 * Checks that ShownNameOfEntry undoes NormalizeEntryName, for files and directories, with and
 * without an extension.
 */
#include "print/listing_rows.h"

#include <gtest/gtest.h>

#include <cstring>

#include "list/directory_list.h"

namespace {

TEST(ShownNameOfEntryTest, TheNormalisedNameGivesBackTheShownName) {
  const struct {
    const char* shown;
    USHORT attributes;
  } cases[] = {
      {"A.B", FILE_ARCHIVED},          {"README.TXT", FILE_ARCHIVED},
      {"ABCDEFGH.XYZ", FILE_ARCHIVED}, {"X", 0},
      {"ABCDEFGH", FILE_ARCHIVED},     {"LONGNA~1.MAR", FILE_ARCHIVED},
      {"Makefile", FILE_ARCHIVED},     {"caf\x82.h", FILE_ARCHIVED},
      {".", FILE_DIRECTORY},           {"..", FILE_DIRECTORY},
      {"DIR.EXT", FILE_DIRECTORY},     {"SUBDIRECTORY", FILE_DIRECTORY | FILE_HIDDEN},
      {"MYDIR~1", FILE_DIRECTORY},     {"A", FILE_DIRECTORY},
  };
  for (const auto& c : cases) {
    FindRecord record{};
    const std::size_t length = std::strlen(c.shown);
    // Copies the characters without a terminator; cchName carries the length, and the rest of the
    // record stays zero from its initialisation.
    std::memcpy(record.achName, c.shown, length);
    record.cchName = static_cast<BYTE>(length);
    record.attrFile = c.attributes;
    NormalizeEntryName(record);
    // Normalising changed the record in place, so the name has to be recovered from the normalised
    // form and the attributes.
    EXPECT_EQ(ShownNameOfEntry(record), c.shown);
  }
}

}  // namespace
