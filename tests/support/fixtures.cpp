#include "support/fixtures.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <system_error>

namespace fs = std::filesystem;

TempDir::TempDir() {
  std::string pattern = (fs::temp_directory_path() / "dirview-test-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) {
    ADD_FAILURE() << "mkdtemp failed";
  }
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code error;
  // A test may leave folders without rights; give them back so removal works.
  for (auto it = fs::recursive_directory_iterator(
           path_, fs::directory_options::skip_permission_denied, error);
       !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
    if (it->is_directory(error) && !it->is_symlink(error)) {
      ::chmod(it->path().c_str(), 0700);
    }
  }
  ::chmod(path_.c_str(), 0700);
  fs::remove_all(path_, error);
}

fs::path TempDir::MakeFile(const std::string& relative, const std::string& contents) {
  const fs::path file = path_ / relative;
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << contents;
  return file;
}

fs::path TempDir::MakeDir(const std::string& relative) {
  const fs::path dir = path_ / relative;
  fs::create_directories(dir);
  return dir;
}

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
