/*
 * Runs the scroll, write and cursor calls against a simulated screen of 25 rows by 80 columns
 * whose contents are known cell by cell. The calls take no screen argument and act on the
 * installed platform, so a PatternScreen must be alive around them. Each test makes its calls,
 * reads cells back as row or column text and compares them with the starting pattern. The scroll
 * table builds a new screen for each case, while the VioTest tests inherit one as their fixture.
 * The host's count of change notices shows how often a call reported new contents.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/platform.h"
#include "platform/viocalls.h"
#include "support/test_host.h"

namespace {

// A test host that counts the screen-change notices the presenter relies on.
class CountingHost : public TestHost {
 public:
  // Counts calls and ignores the cells, so a notice is counted even when the screen's contents are
  // the same as before.
  void ScreenChanged(const ScreenCells& /*screen*/) override { ++changes; }
  int changes = 0;
};

constexpr BYTE kFill[2] = {'.', 0x06};
constexpr USHORT kAll = 0xFFFF;
// One letter for each of the 25 rows. Read as a column from top to bottom, this is also the
// expected text of a column that nothing has touched.
const std::string kRows = "ABCDEFGHIJKLMNOPQRSTUVWXY";

// An installed platform whose screen row r holds the letter 'A' + r with
// attribute r + 1 in every column.
class PatternScreen {
 public:
  // The cells are written directly, not through the Vio calls, so the change count is still 0 when
  // a test begins.
  PatternScreen() {
    InstallPlatform(&platform);
    for (int row = 0; row < kScreenRows; ++row) {
      for (auto& cell : platform.screen.cells[row]) {
        cell = Cell{static_cast<BYTE>(kRows[row]), static_cast<BYTE>(row + 1)};
      }
    }
  }
  // Uninstalls the platform before the members are destroyed, so the installed pointer does not
  // outlive the object it points to.
  ~PatternScreen() { InstallPlatform(nullptr); }
  PatternScreen(const PatternScreen&) = delete;
  PatternScreen& operator=(const PatternScreen&) = delete;

  // The characters of one column, top to bottom.
  std::string ColumnText(int column) const {
    std::string text;
    for (int row = 0; row < kScreenRows; ++row) {
      text += static_cast<char>(platform.screen.cells[row][column].character);
    }
    return text;
  }
  std::string RowText(int row) const {
    std::string text;
    for (const Cell& cell : platform.screen.cells[row]) {
      text += static_cast<char>(cell.character);
    }
    return text;
  }

  // Must stay declared before platform, which is initialised with it: members are constructed in
  // declaration order and destroyed in reverse.
  CountingHost host;
  Platform platform{host};
};

class VioTest : public ::testing::Test, public PatternScreen {};

struct ScrollCase {
  const char* name;
  bool up;
  USHORT top, left, bottom, right, lines;
  // A column inside the rectangle, its expected text, and the columns just
  // outside it on either side (-1 for none), which must not change.
  int inside_column;
  // All 25 rows of inside_column after the scroll, so rows above and below the rectangle are
  // checked too.
  std::string inside;
  int left_outside;
  int right_outside;
};

TEST(VioScrollTest, ScrollsTheRectangleAndFillsTheFreedLines) {
  const ScrollCase cases[] = {
      {"list area up a page", true, 2, 0, 22, 79, 21, 40, "AB.....................XY", -1, -1},
      {"list area down a page", false, 2, 0, 22, 79, 21, 0, "AB.....................XY", -1, -1},
      {"whole screen by 0xFFFF", true, 0, 0, kAll, kAll, kAll, 79, std::string(25, '.'), -1, -1},
      {"whole screen down by 0xFFFF", false, 0, 0, kAll, kAll, kAll, 0, std::string(25, '.'), -1,
       -1},
      {"up one line", true, 2, 0, 22, 79, 1, 5, "ABDEFGHIJKLMNOPQRSTUVW.XY", -1, -1},
      {"down one line", false, 2, 0, 22, 79, 1, 5, "AB.CDEFGHIJKLMNOPQRSTUVXY", -1, -1},
      {"inner rectangle up", true, 5, 10, 8, 20, 2, 15, "ABCDEHI..JKLMNOPQRSTUVWXY", 9, 21},
      {"inner rectangle down", false, 5, 10, 8, 20, 2, 10, "ABCDE..FGJKLMNOPQRSTUVWXY", 9, 21},
      {"more lines than the height", true, 5, 10, 8, 20, 30, 20, "ABCDE....JKLMNOPQRSTUVWXY", 9,
       21},
      {"exactly the height", false, 5, 10, 8, 20, 4, 20, "ABCDE....JKLMNOPQRSTUVWXY", 9, 21},
      {"0xFFFF bottom and right from row 20, column 70", true, 20, 70, kAll, kAll, 1, 79,
       "ABCDEFGHIJKLMNOPQRSTVWXY.", 69, -1},
      {"bottom and right beyond the screen are its edges", true, 20, 70, 30, 200, 1, 79,
       "ABCDEFGHIJKLMNOPQRSTVWXY.", 69, -1},
      {"zero lines changes nothing", true, 2, 0, 22, 79, 0, 0, kRows, -1, -1},
  };
  for (const ScrollCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Built anew for each case so that no scroll starts from the result of the one before. Its
    // destructor uninstalls it at the end of the pass, before the next one is installed.
    PatternScreen fresh;
    const USHORT result = c.up ? VioScrollUp(c.top, c.left, c.bottom, c.right, c.lines, kFill, 0)
                               : VioScrollDn(c.top, c.left, c.bottom, c.right, c.lines, kFill, 0);
    EXPECT_EQ(result, NO_ERROR);
    EXPECT_EQ(fresh.ColumnText(c.inside_column), c.inside);
    if (c.left_outside >= 0) {
      EXPECT_EQ(fresh.ColumnText(c.left_outside), kRows);
    }
    if (c.right_outside >= 0) {
      EXPECT_EQ(fresh.ColumnText(c.right_outside), kRows);
    }
    // One notice per accepted call, whatever the number of lines moved. The zero-line case expects
    // it as well, although its cells stay the same.
    EXPECT_EQ(fresh.host.changes, 1);
  }
}

TEST_F(VioTest, FreedLinesTakeTheFillAttributeAndMovedLinesKeepTheirs) {
  // Rows 2 to 22 move up by 3: row 5 lands on row 2, row 22 lands on row 19, and rows 20 to 22 are
  // freed. As row r starts with attribute r + 1, the moved rows show 6 and 23, and row 23 below
  // the rectangle keeps 24.
  ASSERT_EQ(VioScrollUp(2, 0, 22, 79, 3, kFill, 0), NO_ERROR);
  EXPECT_EQ(platform.screen.cells[2][7].attribute, 6);  // was row 5's
  EXPECT_EQ(platform.screen.cells[19][7].attribute, 23);
  EXPECT_EQ(platform.screen.cells[20][7].attribute, 0x06);
  EXPECT_EQ(platform.screen.cells[22][79].attribute, 0x06);
  EXPECT_EQ(platform.screen.cells[23][0].attribute, 24);
}

TEST_F(VioTest, RectanglesOffTheScreenAreRefusedAndChangeNothing) {
  // A bottom or right of 0xFFFF is brought back to the screen edge, but a top of 25 or a left of
  // 80 is not: the starting corner has to be on the screen. A bottom above the top and a null fill
  // cell are refused as well.
  EXPECT_EQ(VioScrollUp(25, 0, kAll, kAll, 1, kFill, 0), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(VioScrollDn(0, 80, kAll, kAll, 1, kFill, 0), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(VioScrollUp(10, 0, 9, 79, 1, kFill, 0), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(VioScrollUp(0, 0, 24, 79, 1, nullptr, 0), ERROR_INVALID_PARAMETER);
  for (int column : {0, 79}) {
    EXPECT_EQ(ColumnText(column), kRows);
  }
}

TEST_F(VioTest, WritesWrapAtTheLastColumnAndStopAtTheEndOfTheScreen) {
  const BYTE attribute = 0x47;
  // Columns 78 and 79 of row 0 take "12", and "345" goes on in columns 0 to 2 of row 1. Column 3
  // keeps attribute 2, so the attribute ends with the text.
  ASSERT_EQ(VioWrtCharStrAtt("12345", 5, 0, 78, &attribute, 0), NO_ERROR);
  EXPECT_EQ(RowText(0).substr(76), "AA12");
  EXPECT_EQ(RowText(1).substr(0, 5), "345BB");
  EXPECT_EQ(platform.screen.cells[1][2].attribute, 0x47);
  EXPECT_EQ(platform.screen.cells[1][3].attribute, 2);

  // The last two cells of the screen take "wx". The rest is dropped, and the call still returns
  // NO_ERROR.
  ASSERT_EQ(VioWrtCharStrAtt("wxyz", 4, 24, 78, &attribute, 0), NO_ERROR);
  EXPECT_EQ(RowText(24).substr(76), "YYwx");
  EXPECT_EQ(RowText(0).substr(0, 2), "AA");  // nothing comes round to the top

  // A write far longer than the screen fills it and stops.
  const std::string long_text(3000, '#');
  // From row 12, column 40 there is room for 40 + 12 * 80 = 1000 characters, so 2000 of the 3000
  // are left over.
  ASSERT_EQ(VioWrtCharStr(long_text.data(), 3000, 12, 40, 0), NO_ERROR);
  EXPECT_EQ(RowText(12), std::string(40, 'M') + std::string(40, '#'));
  EXPECT_EQ(RowText(24), std::string(80, '#'));
  EXPECT_EQ(RowText(11), std::string(80, 'L'));
}

TEST_F(VioTest, WritesWithoutAnAttributeKeepTheCells) {
  // Differs from its neighbours' attribute 4, so a write that spread one attribute over the whole
  // text would be noticed.
  platform.screen.cells[3][1].attribute = 0x9C;
  ASSERT_EQ(VioWrtCharStr("hello", 5, 3, 0, 0), NO_ERROR);
  EXPECT_EQ(RowText(3).substr(0, 6), "helloD");
  EXPECT_EQ(platform.screen.cells[3][0].attribute, 4);
  EXPECT_EQ(platform.screen.cells[3][1].attribute, 0x9C);
  EXPECT_EQ(platform.screen.cells[3][4].attribute, 4);
  EXPECT_EQ(host.changes, 1);
}

TEST_F(VioTest, WritesAndCursorMovesOffTheScreenAreRefused) {
  const BYTE attribute = 0x17;
  EXPECT_EQ(VioWrtCharStrAtt("x", 1, 25, 0, &attribute, 0), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(VioWrtCharStr("x", 1, 0, 80, 0), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(VioWrtCharStrAtt("x", 1, 0, 0, nullptr, 0), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(VioSetCurPos(25, 0, 0), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(VioSetCurPos(0, 80, 0), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(RowText(0), std::string(80, 'A'));
  EXPECT_EQ(platform.screen.cursor_row, 0);
  EXPECT_EQ(platform.screen.cursor_column, 0);

  // Row 24, column 79 is the last valid position. The count of 1 afterwards belongs to this move
  // alone, which shows that the refused calls above gave no notice.
  ASSERT_EQ(VioSetCurPos(24, 79, 0), NO_ERROR);
  EXPECT_EQ(platform.screen.cursor_row, 24);
  EXPECT_EQ(platform.screen.cursor_column, 79);
  EXPECT_EQ(host.changes, 1);
}

}  // namespace
