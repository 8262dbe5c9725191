// The current drive and its current directory, on real temporary directories.
#include <fcntl.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/doscalls.h"
#include "support/fixtures.h"
#include "support/search_fixture.h"

namespace fs = std::filesystem;

namespace {

using CurrentDriveTest = DirectorySearchTest;

// Drives are numbered from 1 for A, so the current drive C is 3. The map has bit 0 for A, so C and
// D set bits 2 and 3, which makes 12.
TEST_F(CurrentDriveTest, CurrentDiskAndDriveMap) {
  TempDir other;
  MapDrive('D', other.path(), "TMP");
  USHORT disk = 0;
  ULONG map = 0;
  EXPECT_EQ(DosQCurDisk(&disk, &map), NO_ERROR);
  EXPECT_EQ(disk, 3);
  EXPECT_EQ(map, (1u << 2) | (1u << 3));
}

TEST_F(CurrentDriveTest, CurrentDirectoryAsTheProgramSeesIt) {
  root.MakeDir("Work/Src");
  root.MakeDir("\xE6\x97\xA5\xE6\x9C\xAC/sub");
  root.MakeDir("back\\slash");
  // This name sorts before "Long Directory Name" and takes the alias LONGDI~1, which is why the
  // cases below expect LONGDI~2.
  root.MakeDir("Long Directory Another");
  root.MakeDir("Long Directory Name/Deeper Long Name");
  TempDir other;
  fs::create_directory(other.path() / "TMP");
  MapDrive('D', other.path(), "TMP");

  // Drive 0 means the current drive, 3 is C and 4 is D. The length counts the closing zero:
  // "Work\Src" has 8 characters, so 9 fits, while 8 overflows and the length becomes the 9 needed.
  // A long path falls back to aliases before it fails: "Long Directory Name\Deeper Long Name"
  // needs 37, but "LONGDI~2\DEEPER~1" needs 18, so 20 is enough and 17 is not.
  struct DirectoryCase {
    std::string current;
    USHORT drive;
    USHORT length;
    USHORT result;
    std::string text;
    USHORT length_after;
  };
  const std::vector<DirectoryCase> cases = {
      {"", 0, 128, NO_ERROR, "", 128},
      {"Work/Src", 0, 128, NO_ERROR, "Work\\Src", 128},
      {"Work/Src", 3, 128, NO_ERROR, "Work\\Src", 128},
      {"Work/Src", 4, 128, NO_ERROR, "TMP", 128},
      {"Work/Src", 5, 128, ERROR_INVALID_DRIVE, "", 128},
      {"Work/Src", 27, 128, ERROR_INVALID_DRIVE, "", 128},
      {"Work/Src", 0, 9, NO_ERROR, "Work\\Src", 9},
      {"Work/Src", 0, 8, ERROR_BUFFER_OVERFLOW, "", 9},
      {"\xE6\x97\xA5\xE6\x9C\xAC/sub", 0, 128, NO_ERROR, "__~1\\sub", 128},
      {"back\\slash", 0, 128, NO_ERROR, "BACK_S~1", 128},
      {"Long Directory Name/Deeper Long Name", 0, 128, NO_ERROR,
       "Long Directory Name\\Deeper Long Name", 128},
      {"Long Directory Name/Deeper Long Name", 0, 20, NO_ERROR, "LONGDI~2\\DEEPER~1", 20},
      {"Long Directory Name/Deeper Long Name", 0, 17, ERROR_BUFFER_OVERFLOW, "", 18},
  };
  for (const DirectoryCase& c : cases) {
    platform.drives['C'].current_directory = c.current;
    // The length goes in as the buffer's size and may be changed by the call, so each case starts
    // with a fresh copy.
    USHORT length = c.length;
    USHORT result = 0;
    const std::string text = CurrentDirectory(c.drive, length, &result);
    EXPECT_EQ(result, c.result) << c.current << " drive " << c.drive;
    EXPECT_EQ(text, c.text) << c.current << " drive " << c.drive;
    EXPECT_EQ(length, c.length_after) << c.current << " drive " << c.drive;
  }
}

TEST_F(CurrentDriveTest, ACurrentDirectoryThatIsGoneIsPathNotFoundNeverTheRoot) {
  root.MakeDir("Work");
  platform.drives['C'].current_directory = "Work";
  // Work still exists on disk, so the error has to come from this flag. An empty text with
  // NO_ERROR would mean the root.
  platform.drives['C'].current_directory_missing = true;
  TempDir other;
  MapDrive('D', other.path(), "");
  // Both numbers reach drive C, once as the current drive and once by its own number.
  for (const USHORT drive : {USHORT{0}, USHORT{3}}) {
    USHORT length = 128;
    USHORT result = 0;
    EXPECT_EQ(CurrentDirectory(drive, length, &result), "");
    EXPECT_EQ(result, ERROR_PATH_NOT_FOUND) << drive;
    EXPECT_EQ(length, 128) << "the length word is left alone";
  }
  USHORT length = 128;
  USHORT result = 0;
  EXPECT_EQ(CurrentDirectory(4, length, &result), "");
  EXPECT_EQ(result, NO_ERROR) << "another drive keeps its own";
}

}  // namespace
