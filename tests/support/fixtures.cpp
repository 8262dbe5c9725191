/*
 * Connects each test to a simulated platform and turns its screen into strings that can be
 * compared. The fixture installs its platform on construction and takes it out on destruction. The
 * row functions give a screen row as characters or as hexadecimal attributes, and ScreenRowsAre
 * builds its failure report from both. The remaining helpers make local times and read back a
 * command line block.
 */
#include "support/fixtures.h"

#include <cstdio>
#include <string_view>

#include "platform/command_line.h"
#include "platform/doscalls.h"

namespace fs = std::filesystem;

PlatformTest::PlatformTest() {
  InstallPlatform(&platform);
  MapDrive('C', root.path());
}

// The body runs before the fixture's members are destroyed, so the platform is taken out while it
// still exists.
PlatformTest::~PlatformTest() {
  InstallPlatform(nullptr);
}

void PlatformTest::MapDrive(char letter, const fs::path& drive_root, const std::string& current) {
  // Assignment replaces an earlier mapping, so a test can point C, mapped by the constructor, at
  // another directory.
  platform.drives[letter] = Drive{drive_root.string(), current};
}

std::time_t LocalTime(int year, int month, int day, int hours, int minutes, int seconds) {
  std::tm local{};
  // tm counts years from 1900 and months from 0: April 1988 becomes 88 and 3.
  local.tm_year = year - 1900;
  local.tm_mon = month - 1;
  local.tm_mday = day;
  local.tm_hour = hours;
  local.tm_min = minutes;
  local.tm_sec = seconds;
  // A negative value leaves it to mktime to find out whether daylight saving time applies on that
  // date.
  local.tm_isdst = -1;
  return std::mktime(&local);
}

std::string ScreenRowText(const ScreenCells& screen, int row) {
  std::string text;
  for (const Cell& cell : screen.cells.at(row)) {
    text += static_cast<char>(cell.character);
  }
  return text;
}

std::string ScreenRowText(const Platform& platform, int row) {
  return ScreenRowText(platform.screen, row);
}

std::string ScreenRowAttributes(const ScreenCells& screen, int row) {
  std::string text;
  // Two hexadecimal digits and the closing zero byte.
  char digits[3];
  // Each cell gives two characters, so the attribute of column c starts at position 2 * c.
  for (const Cell& cell : screen.cells.at(row)) {
    std::snprintf(digits, sizeof digits, "%02X", cell.attribute);
    text += digits;
  }
  return text;
}

std::string ScreenRowAttributes(const Platform& platform, int row) {
  return ScreenRowAttributes(platform.screen, row);
}

std::string ScreenDump(const Platform& platform) {
  std::string dump;
  for (int row = 0; row < kScreenRows; ++row) {
    dump += ScreenRowText(platform, row) + "|\n";
  }
  return dump;
}

std::string AttributeRun(BYTE attribute, int cells) {
  char digits[3];
  std::snprintf(digits, sizeof digits, "%02X", attribute);
  std::string run;
  for (int i = 0; i < cells; ++i) {
    run += digits;
  }
  return run;
}

namespace {

// A row's text with bytes outside printable ASCII as '.', so that columns
// stay in line.
std::string Printable(const std::string& text) {
  std::string shown = text;
  for (char& c : shown) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte >= 0x7F) {
      c = '.';
    }
  }
  return shown;
}

// Expected and actual, one above the other, with a caret under the first
// difference at `step` characters a cell; nothing when they are equal.
std::string Difference(const char* what, const std::string& expected, const std::string& actual,
                       std::size_t step) {
  if (expected == actual) {
    return "";
  }
  std::size_t first = 0;
  // When one string is the beginning of the other, this stops at the shorter one's length, which
  // then counts as the difference.
  while (first < expected.size() && first < actual.size() && expected[first] == actual[first]) {
    ++first;
  }
  std::string out = std::string("  ") + what + ", first difference at column " +
                    std::to_string(first / step) + ":\n";
  out += "    expected |" + Printable(expected) + "|\n";
  out += "    actual   |" + Printable(actual) + "|\n";
  // Rounds down to the start of the cell: with step 2, a difference at character 5 is column 2 and
  // the caret goes under character 4. The leading spaces are as wide as the labels above.
  out += "              " + std::string(first - first % step, ' ') + "^\n";
  return out;
}

}  // namespace

::testing::AssertionResult ScreenRowsAre(const Platform& platform,
                                         const std::vector<ExpectedRow>& rows) {
  std::string failures;
  for (const ExpectedRow& expected : rows) {
    std::string text = expected.text;
    // Only the text is padded; expected attributes must cover the whole row, or the missing cells
    // count as a difference.
    if (text.size() < kScreenColumns) {
      text.resize(kScreenColumns, ' ');
    }
    const std::string found = Difference("text", text, ScreenRowText(platform, expected.row), 1) +
                              Difference("attributes", expected.attributes,
                                         ScreenRowAttributes(platform, expected.row), 2);
    if (!found.empty()) {
      failures += "row " + std::to_string(expected.row) + ":\n" + found;
    }
  }
  if (failures.empty()) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << "screen rows differ\n" << failures;
}

std::string CommandLineBlockText(const std::string& argument) {
  CommandLineBlock block;
  // EXPECT rather than ASSERT, which cannot be used in a function that returns a value.
  EXPECT_EQ(BuildCommandLineBlock(argument, block), NO_ERROR);
  const auto* text = static_cast<const char*>(MAKEP(block.environment, block.offset));
  if (text == nullptr) {
    return "no segment";
  }
  const std::size_t name_end = std::string_view(text).size();
  // The explicit length keeps the zero bytes in the result: a 7-character name and 2 characters
  // after its zero give 7 + 1 + 2 + 1 = 11 bytes.
  return std::string(text, name_end + 1 + std::string_view(text + name_end + 1).size() + 1);
}
