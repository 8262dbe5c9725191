#include "support/fixtures.h"

#include <cstdio>

namespace fs = std::filesystem;

PlatformTest::PlatformTest() {
  InstallPlatform(&platform);
  MapDrive('C', root.path());
}

PlatformTest::~PlatformTest() {
  InstallPlatform(nullptr);
}

void PlatformTest::MapDrive(char letter, const fs::path& drive_root, const std::string& current) {
  platform.drives[letter] = Drive{drive_root.string(), current};
}

std::time_t LocalTime(int year, int month, int day, int hours, int minutes, int seconds) {
  std::tm local{};
  local.tm_year = year - 1900;
  local.tm_mon = month - 1;
  local.tm_mday = day;
  local.tm_hour = hours;
  local.tm_min = minutes;
  local.tm_sec = seconds;
  local.tm_isdst = -1;
  return std::mktime(&local);
}

std::string ScreenRowText(const Platform& platform, int row) {
  std::string text;
  for (const Cell& cell : platform.screen.cells.at(row)) {
    text += static_cast<char>(cell.character);
  }
  return text;
}

std::string ScreenRowAttributes(const Platform& platform, int row) {
  std::string text;
  char digits[3];
  for (const Cell& cell : platform.screen.cells.at(row)) {
    std::snprintf(digits, sizeof digits, "%02X", cell.attribute);
    text += digits;
  }
  return text;
}

std::string ScreenDump(const Platform& platform) {
  std::string dump;
  for (int row = 0; row < kScreenRows; ++row) {
    dump += ScreenRowText(platform, row) + "|\n";
  }
  return dump;
}
