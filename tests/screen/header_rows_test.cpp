/*
 * Checks the fixed rows of the screen, 80 columns wide, by comparing their text column for column.
 * A test sets the clock or volume that the simulated host reports, calls a build function on its
 * ProgramData, and reads the row back from program.screen. Tests that build a second time in one
 * ProgramData call a reset in between, which must leave nothing of the earlier volume behind. One
 * test measures the real file system instead of set facts, and the last draws the built rows and
 * inspects the screen's cells.
 */
#include "screen/header_rows.h"

#include <gtest/gtest.h>
#include <sys/statvfs.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "control/main_cycle.h"
#include "support/fixtures.h"

namespace {

// Facts whose available space is fragment x fragments bytes.
VolumeFacts Facts(std::optional<std::string> label, std::uint64_t fragment_size,
                  std::uint64_t available_fragments) {
  // The stamp shows as "04/25/88 13:05" in the rows below. The total is twice the available count,
  // so a row built from the wrong one of the two shows a doubled figure.
  VolumeFacts facts;
  facts.label = std::move(label);
  facts.creation_time_s = LocalTime(1988, 4, 25, 13, 5);
  facts.fragment_size = fragment_size;
  facts.total_fragments = available_fragments * 2;
  facts.available_fragments = available_fragments;
  // Only the low 32 bits are the identifier; stored bytes 01 02 03 04.
  facts.fsid = 0xDEADBEEF04030201;
  // A test of the failing allocation query clears this flag in its own copy.
  facts.allocation_known = true;
  return facts;
}

// Drive 3 is the one the tests query; the test of an unmapped drive switches to 4. Each test gets
// a fresh ProgramData, so rows and query buffers start in their initial state.
class HeaderRowsTest : public PlatformTest {
 protected:
  HeaderRowsTest() { program.control.DriveNumber = 3; }
  ProgramData program;
};

TEST_F(HeaderRowsTest, TitleRowHoldsNameVersionDateAndTime) {
  const std::string name = std::string(" DIRVIEW ") + kVersion + " - DIRECTORY VIEWER";
  // Guards the padding below: with a name over 35 characters the unsigned subtraction would wrap
  // to a huge count.
  ASSERT_LE(name.size(), 35u);
  const std::string padded_name = name + std::string(35 - name.size(), ' ');
  // Before any clock is read the row holds a placeholder. The widths add up to the full row: 35
  // for the name, 21 blanks, 10 for "SYS DATE: " and 14 for the date and time.
  EXPECT_EQ(Text(program.screen.TitleRow),
            padded_name + std::string(21, ' ') + "SYS DATE: MM/DD/YY HH:MM");

  struct ClockCase {
    USHORT year;
    BYTE month, day, hours, minutes;
    const char* shown;
  };
  const ClockCase cases[] = {
      {1999, 12, 31, 23, 59, "12/31/99 23:59"},
      {2003, 7, 9, 14, 5, "07/09/03 14:05"},
      {2000, 1, 2, 3, 4, "01/02/00 03:04"},
      {1980, 10, 10, 0, 0, "10/10/80 00:00"},
      // Past 2099 the year keeps two digits.
      {2107, 6, 30, 12, 30, "06/30/07 12:30"},
  };
  // The cases share one ProgramData, so each build has to overwrite the whole stamp of the one
  // before. Single digits get a leading zero, and the year is its last two digits: 2107 gives 07.
  for (const ClockCase& c : cases) {
    host.clock.year = c.year;
    host.clock.month = c.month;
    host.clock.day = c.day;
    host.clock.hours = c.hours;
    host.clock.minutes = c.minutes;
    BuildTitleDateTime(program);
    EXPECT_EQ(Text(program.screen.TitleRow),
              padded_name + std::string(21, ' ') + "SYS DATE: " + c.shown)
        << c.year;
  }
}

TEST_F(HeaderRowsTest, KeyHelpRowFillsTheWidthExactly) {
  const std::string key_help =
      "<PGUP/DN> :SORT=<F1>NAME <F2>EXT <F3>SIZE <F4>DATE <F5>PRT <F9>REFRESH <ESC>EXIT";
  // Checks the expected text itself, so that a slip in the literal is told apart from a wrong row.
  ASSERT_EQ(key_help.size(), 80u);
  EXPECT_EQ(Text(program.screen.KeyHelpRow), key_help);
}

TEST_F(HeaderRowsTest, VolumeRowOfALabelledVolume) {
  host.volume = Facts("DATA", 127, 9721);  // 1,234,567 bytes free
  BuildVolumeRow(program);
  EXPECT_EQ(Text(program.screen.VolumeRow),
            "VOLSER: DATA        04/25/88 13:05  (OS2/ID:01020304)      1,234,567 BYTES FREE ");
}

TEST_F(HeaderRowsTest, VolumeRowWithAnEmptyLabelStillShowsTheStamp) {
  // A label that is empty but present counts as a successful query, so the creation stamp stays;
  // std::nullopt stands for a failed one and blanks both.
  host.volume = Facts("", 4096, 0);
  BuildVolumeRow(program);
  EXPECT_EQ(Text(program.screen.VolumeRow),
            "VOLSER:             04/25/88 13:05  (OS2/ID:01020304)              0 BYTES FREE ");
}

TEST_F(HeaderRowsTest, LabelShowsAtMostElevenCharacters) {
  // Fourteen characters go in and the last three, LMN, are dropped; the blank before the date
  // stays in its column.
  host.volume = Facts("ABCDEFGHIJKLMN", 4096, 0);
  BuildVolumeRow(program);
  EXPECT_EQ(Text(program.screen.VolumeRow).substr(0, 36), "VOLSER: ABCDEFGHIJK 04/25/88 13:05  ");
}

TEST_F(HeaderRowsTest, LabelQueryThatFailsAfterOneThatSucceeded) {
  host.volume = Facts("DATA", 127, 9721);
  BuildVolumeRow(program);
  ResetForRefresh(program);
  // Only the label query fails here. Identifier and free bytes come from the allocation query and
  // still show, while label and stamp must not linger from DATA.
  host.volume = Facts(std::nullopt, 1000, 1);
  BuildVolumeRow(program);
  EXPECT_EQ(Text(program.screen.VolumeRow),
            "VOLSER:                             (OS2/ID:01020304)          1,000 BYTES FREE ");
}

// The refresh clears each query buffer by its length word, never past the
// buffer: a larger word stops at the buffer's end, a smaller one clears less.
TEST_F(HeaderRowsTest, RefreshClearsQueryBuffersByTheirLengthWithinTheirSize) {
  ScreenData& screen = program.screen;
  auto all_zero = [](const auto& buffer, std::size_t from = 0) {
    // Looks at the object's raw bytes, so every field of a structure is covered without naming it.
    const auto* bytes = reinterpret_cast<const BYTE*>(&buffer);
    for (std::size_t i = from; i < sizeof buffer; ++i) {
      if (bytes[i] != 0) {
        return false;
      }
    }
    return true;
  };
  host.volume = Facts("DATA", 127, 9721);
  BuildVolumeRow(program);
  // Both buffers must hold something first, or the checks after the reset would pass without any
  // clearing.
  ASSERT_FALSE(all_zero(screen.VolumeInfo));
  ASSERT_FALSE(all_zero(screen.AllocationInfo.allocation));
  screen.VolumeInfoLength = 0xFFFF;
  screen.AllocationInfoLength = 0xFFFF;
  ResetForRefresh(program);
  EXPECT_TRUE(all_zero(screen.VolumeInfo));
  EXPECT_TRUE(all_zero(screen.AllocationInfo));
  // The reset clears the buffers only: the length and level words beside them are inputs of the
  // next query and must survive.
  EXPECT_EQ(screen.VolumeInfoLength, 0xFFFF);
  EXPECT_EQ(screen.VolumeInfoLevel, kVolumeInfoLevel);
  EXPECT_EQ(screen.AllocationInfoLength, 0xFFFF);
  EXPECT_EQ(screen.AllocationInfoLevel, kAllocationInfoLevel);

  // A fresh ScreenData brings back the normal lengths after the 0xFFFF above; the row is then
  // built again to refill the buffers.
  screen = ScreenData{};
  BuildVolumeRow(program);
  const FSINFO volume = screen.VolumeInfo;
  // Four bytes cover just the creation date and time, two bytes each. Everything from cchVolLabel
  // to the structure's end must equal the copy taken before the reset.
  screen.VolumeInfoLength = 4;
  ResetForRefresh(program);
  EXPECT_EQ(screen.VolumeInfo.fdateCreation, 0);
  EXPECT_EQ(screen.VolumeInfo.ftimeCreation, 0);
  EXPECT_EQ(std::memcmp(&screen.VolumeInfo.cchVolLabel, &volume.cchVolLabel,
                        sizeof volume - offsetof(FSINFO, cchVolLabel)),
            0);
  EXPECT_TRUE(all_zero(screen.AllocationInfo));
}

TEST_F(HeaderRowsTest, DriveThatCannotBeQueried) {
  const std::string blank_row =
      "VOLSER:                             (OS2/ID:00000000)              0 BYTES FREE ";
  host.volume_fails = true;
  BuildVolumeRow(program);
  EXPECT_EQ(Text(program.screen.VolumeRow), blank_row);

  // A drive that is not mapped at all, after a turn that showed a volume.
  host.volume_fails = false;
  host.volume = Facts("DATA", 127, 9721);
  BuildVolumeRow(program);
  ResetForRefresh(program);
  // The host still holds the DATA facts, so a blank row shows that they are not used for a drive
  // without a mapping.
  program.control.DriveNumber = 4;
  BuildVolumeRow(program);
  EXPECT_EQ(Text(program.screen.VolumeRow), blank_row);
}

TEST_F(HeaderRowsTest, FailedAllocationQueryShowsZeros) {
  VolumeFacts facts = Facts("DATA", 127, 9721);
  // The reverse of the failed label query: label and stamp stay, while identifier and free bytes
  // fall to zeros.
  facts.allocation_known = false;
  host.volume = facts;
  BuildVolumeRow(program);
  EXPECT_EQ(Text(program.screen.VolumeRow),
            "VOLSER: DATA        04/25/88 13:05  (OS2/ID:00000000)              0 BYTES FREE ");
}

TEST_F(HeaderRowsTest, FreeBytesWithThousandsCommasAndLargerUnits) {
  // The figure is right-aligned in columns 55 to 67 and the unit starts at 69. Larger units round
  // down: 4096 x 2^38 is 2^50 bytes, still 13 digits in KBYTES, so it shows as 2^30 MBYTES,
  // 1,073,741,824.
  struct FreeCase {
    std::uint64_t fragment_size;
    std::uint64_t available_fragments;
    const char* columns_55_to_79;
  };
  // clang-format off
  const FreeCase cases[] = {
      {4096, 0,                        "            0 BYTES FREE "},
      {999, 1,                         "          999 BYTES FREE "},
      {1000, 1,                        "        1,000 BYTES FREE "},
      {1000, 10,                       "       10,000 BYTES FREE "},
      {1000, 1000,                     "    1,000,000 BYTES FREE "},
      {127, 9721,                      "    1,234,567 BYTES FREE "},
      {65535, 65537,                   "4,294,967,295 BYTES FREE "},
      // Past 32 bits, up to ten digits.
      {4096, 1048576,                  "4,294,967,296 BYTES FREE "},
      {9091, 1099989,                  "9,999,999,999 BYTES FREE "},
      // Beyond ten digits: the smallest 1,024-byte unit that fits them.
      {1024, 9765625,                  "    9,765,625 KBYTES FREE"},
      {4096, 1ull << 38,               "1,073,741,824 MBYTES FREE"},
      {4096, 1ull << 48,               "1,073,741,824 GBYTES FREE"},
      {1ull << 32, 0xFFFFFFFF,         "   16,777,215 TBYTES FREE"},
      // A product beyond 64 bits is held at the largest count, never wrapped.
      {1ull << 40, 3ull << 30,         "   16,777,215 TBYTES FREE"},
  };
  // clang-format on
  for (const FreeCase& c : cases) {
    host.volume = Facts("DATA", c.fragment_size, c.available_fragments);
    BuildVolumeRow(program);
    const std::string row = Text(program.screen.VolumeRow);
    // Columns 0 to 54 must stay the same however wide the figure gets.
    EXPECT_EQ(row.substr(0, 55), "VOLSER: DATA        04/25/88 13:05  (OS2/ID:01020304)  ");
    EXPECT_EQ(row.substr(55), c.columns_55_to_79)
        << c.fragment_size << " x " << c.available_fragments;
  }
}

// The figure and unit of columns 55-79 as a byte range [low, high).
bool ReadFreeBytes(const std::string& row, std::uint64_t& low, std::uint64_t& high) {
  std::uint64_t figure = 0;
  // Blanks and commas are skipped, so "    1,234,567" reads as 1234567.
  for (char c : row.substr(55, 13)) {
    if (c >= '0' && c <= '9') {
      figure = figure * 10 + static_cast<std::uint64_t>(c - '0');
    }
  }
  const std::string units[] = {"BYTES FREE ", "KBYTES FREE", "MBYTES FREE", "GBYTES FREE",
                               "TBYTES FREE"};
  std::uint64_t unit = 1;
  for (const std::string& text : units) {
    if (row.substr(69) == text) {
      low = figure * unit;
      // The end is exclusive because the shown figure is rounded down: 9,765,625 KBYTES stands for
      // 10,000,000,000 up to but not including 10,000,001,024 bytes.
      high = (figure + 1) * unit;
      return true;
    }
    unit *= 1024;
  }
  return false;
}

TEST_F(HeaderRowsTest, FreeBytesOfTheRealFileSystem) {
  // The row's figure lies between the file system's own just before and just
  // after the row was made. Other programs write meanwhile, and free space
  // goes up and down under them: the row is made again until it is made
  // while the figure stands still, as a wrong figure never is.
  struct statvfs before {};
  std::string row;
  std::uint64_t low = 0;
  std::uint64_t high = 0;
  std::uint64_t least = 0;
  std::uint64_t most = 0;
  for (int attempt = 0; attempt < 50; ++attempt) {
    ResetVolumeState(program);
    ASSERT_EQ(statvfs(root.path().c_str(), &before), 0);
    BuildVolumeRow(program);
    struct statvfs after {};
    ASSERT_EQ(statvfs(root.path().c_str(), &after), 0);
    row = Text(program.screen.VolumeRow);
    ASSERT_TRUE(ReadFreeBytes(row, low, high)) << row;
    // Widened to 64 bits before multiplying, so that the product is not cut where the field types
    // are narrower.
    const std::uint64_t free_before = std::uint64_t{before.f_bavail} * before.f_frsize;
    const std::uint64_t free_after = std::uint64_t{after.f_bavail} * after.f_frsize;
    least = std::min(free_before, free_after);
    most = std::max(free_before, free_after);
    // Accepts the row once its range [low, high) meets the span between the two measurements.
    // After fifty misses the loop just ends, and the expectations below fail with the last row.
    if (low <= most && high > least) {
      break;
    }
  }
  EXPECT_LE(low, most) << row;
  EXPECT_GT(high, least) << row;

  char identifier[9];
  const std::uint32_t id = static_cast<std::uint32_t>(before.f_fsid);
  // Lowest byte first, as the row shows it: 0x04030201 becomes "01020304". The buffer holds eight
  // digits and the terminator.
  std::snprintf(identifier, sizeof identifier, "%02X%02X%02X%02X", id & 0xFF, (id >> 8) & 0xFF,
                (id >> 16) & 0xFF, id >> 24);
  EXPECT_EQ(row.substr(36, 17), std::string("(OS2/ID:") + identifier + ")");
}

TEST(FormatHexBytes, HighHalfFirstInStoredOrder) {
  const BYTE bytes[] = {0x01, 0x02, 0xA0, 0xFF, 0x5C};
  // Five bytes make ten digits, and exactly ten are read back.
  CHAR text[11] = {};
  FormatHexBytes(bytes, 5, text);
  EXPECT_EQ(std::string(text, 10), "0102A0FF5C");
}

TEST_F(HeaderRowsTest, DrawScreenPaintsTheFrame) {
  // Fills the screen with a character and attribute the frame does not use, so a cell that
  // DrawScreen leaves out shows up.
  for (auto& row : platform.screen.cells) {
    for (Cell& cell : row) {
      cell = Cell{'#', 0x4F};
    }
  }
  // Moved off the corner so that its return to 0, 0 can be seen.
  platform.screen.cursor_row = 12;
  platform.screen.cursor_column = 40;
  host.volume = Facts("DATA", 127, 9721);
  BuildTitleDateTime(program);
  BuildVolumeRow(program);
  const std::string path = "C:\\WORK\\*.*";
  // std::string::copy writes no terminator and no padding, so the blanks have to be there first.
  program.control.PathRow.fill(' ');
  path.copy(program.control.PathRow.data(), path.size());

  DrawScreen(program);

  std::vector<ExpectedRow> rows = {
      {0, Text(program.screen.TitleRow), AttributeRun(0x47)},
      {1, Text(program.screen.VolumeRow), AttributeRun(0x17)},
  };
  // Rows 2 to 22, the area between the headers and the key help, must come out blank in their own
  // attribute.
  for (int row = 2; row <= 22; ++row) {
    rows.push_back({row, "", AttributeRun(0x06)});
  }
  rows.push_back({23, Text(program.screen.KeyHelpRow), AttributeRun(0x47)});
  rows.push_back({24, path, AttributeRun(0x17)});
  EXPECT_TRUE(ScreenRowsAre(platform, rows));
  EXPECT_EQ(platform.screen.cursor_row, 0);
  EXPECT_EQ(platform.screen.cursor_column, 0);
}

}  // namespace
