// Shared test fixtures: temporary directories, an installed platform with
// drive C: mapped onto one, and text dumps of the screen cells.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "support/temp_dir.h"
#include "support/test_host.h"

/// A test with a test host and a fresh platform installed; drive C: is mapped
/// onto a temporary directory with its root as the current directory.
class PlatformTest : public ::testing::Test {
 protected:
  PlatformTest();
  ~PlatformTest() override;

  /// Maps a drive letter onto a host directory with a current directory below
  /// it ('/'-separated, empty for the root).
  void MapDrive(char letter, const std::filesystem::path& root, const std::string& current = "");

  TempDir root;
  TestHost host;
  Platform platform{host, host};
};

/// Seconds since the epoch of a local date and time.
std::time_t LocalTime(int year, int month, int day, int hours, int minutes, int seconds = 0);

/// The bytes of a character array (a row or a field of the program's data) as
/// a string, every byte kept.
template <std::size_t N>
std::string Text(const std::array<CHAR, N>& field) {
  return std::string(field.data(), N);
}

/// The characters of one screen row, as code-page bytes.
std::string ScreenRowText(const ScreenCells& screen, int row);
std::string ScreenRowText(const Platform& platform, int row);
/// The attributes of one screen row, as two hex digits per cell.
std::string ScreenRowAttributes(const ScreenCells& screen, int row);
std::string ScreenRowAttributes(const Platform& platform, int row);
/// The whole screen as 25 lines of text, for readable failure messages.
std::string ScreenDump(const Platform& platform);

/// One screen row as a test expects it: its number, its text (a shorter text
/// is padded with spaces to the row's width) and its attributes as two hex
/// digits per cell (see AttributeRun).
struct ExpectedRow {
  int row;
  std::string text;
  std::string attributes;
};

/// An attribute as two hex digits, repeated for `cells` cells.
std::string AttributeRun(BYTE attribute, int cells = kScreenColumns);

/// Compares whole rows, text and attributes, with the screen. On a difference
/// the failure shows each row that differs, expected above actual, with a
/// caret under the first cell that differs.
::testing::AssertionResult ScreenRowsAre(const Platform& platform,
                                         const std::vector<ExpectedRow>& rows);

/// The bytes of the command-line block built for an argument, up to and with
/// its second zero byte; "no segment" when none was had. Needs an installed
/// platform.
std::string CommandLineBlockText(const std::string& argument);
