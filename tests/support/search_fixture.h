// Directory searches on real temporary directories, for the tests of the
// file services: the program's mask, a search listed whole, and a large
// directory with the records one examination after the other gives.
#pragma once

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/doscalls.h"
#include "platform/posix/entries_posix.h"
#include "support/fixtures.h"

/// The mask the program searches with: every kind of entry.
inline constexpr USHORT kProgramMask = FILE_HIDDEN | FILE_SYSTEM | FILE_DIRECTORY;

/// An entry a search gave: its name and its record.
struct Found {
  std::string name;
  FILEFINDBUF record;
};

/// The name a record holds.
inline std::string NameOf(const FILEFINDBUF& record) {
  return std::string(record.achName, record.cchName);
}

/// Sets an entry's (or a link's own) modification time; fails the test
/// where it cannot.
inline void SetModificationTime(const std::filesystem::path& path, std::time_t when,
                                bool of_link = false) {
  const struct timespec times[2] = {{when, 0}, {when, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, of_link ? AT_SYMLINK_NOFOLLOW : 0), 0)
      << path << ": " << std::strerror(errno);
}

/// A platform test whose searches are listed whole.
class DirectorySearchTest : public PlatformTest {
 protected:
  // Every entry a search on a new handle returns, in order; the search is
  // closed afterwards. The result of DosFindFirst goes to *first_result.
  std::vector<Found> List(const std::string& path, USHORT attributes = kProgramMask,
                          USHORT* first_result = nullptr) {
    HDIR handle = HDIR_CREATE;
    FILEFINDBUF record{};
    USHORT count = 1;
    USHORT result =
        DosFindFirst(path.c_str(), &handle, attributes, &record, sizeof record, &count, 0);
    if (first_result != nullptr) {
      *first_result = result;
    }
    std::vector<Found> found;
    if (result != NO_ERROR) {
      EXPECT_EQ(count, 0);
      return found;
    }
    while (result == NO_ERROR && found.size() < 100000) {
      EXPECT_EQ(count, 1);
      found.push_back({NameOf(record), record});
      result = DosFindNext(handle, &record, sizeof record, &count);
    }
    EXPECT_EQ(result, ERROR_NO_MORE_FILES);
    EXPECT_EQ(DosFindClose(handle), NO_ERROR);
    return found;
  }

  std::vector<std::string> Names(const std::string& path, USHORT attributes = kProgramMask) {
    std::vector<std::string> names;
    for (const Found& entry : List(path, attributes)) {
      names.push_back(entry.name);
    }
    return names;
  }

  std::set<std::string> NameSet(const std::string& path, USHORT attributes = kProgramMask) {
    const std::vector<std::string> names = Names(path, attributes);
    return {names.begin(), names.end()};
  }

  std::map<std::string, FILEFINDBUF> ByName(const std::string& path) {
    std::map<std::string, FILEFINDBUF> records;
    for (const Found& entry : List(path)) {
      records[entry.name] = entry.record;
    }
    return records;
  }

  void MakeSocket(const std::filesystem::path& path) {
    struct sockaddr_un address {};
    address.sun_family = AF_UNIX;
    ASSERT_LT(path.string().size(), sizeof address.sun_path);
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::bind(fd, reinterpret_cast<const struct sockaddr*>(&address), sizeof address), 0)
        << std::strerror(errno);
    ::close(fd);
  }

  std::string CurrentDirectory(USHORT drive, USHORT& length, USHORT* result) {
    char buffer[300];
    std::memset(buffer, 0x55, sizeof buffer);
    *result = DosQCurDir(drive, buffer, &length);
    if (*result != NO_ERROR) {
      for (const char c : buffer) {
        EXPECT_EQ(c, 0x55) << "a failed call wrote into the buffer";
      }
      return {};
    }
    return std::string(buffer);
  }
};

// A directory large enough for its entries to be examined ahead on threads:
// every kind of entry, sizes and stamps of their own, all with short names.
inline void MakeLargeDirectory(TempDir& root, const std::string& directory, int count) {
  for (int i = 0; i < count; ++i) {
    const std::string name = directory + "/E" + std::to_string(i);
    const std::filesystem::path path = root.path() / name;
    switch (i % 10) {
      case 0:
        root.MakeDir(name);
        break;
      case 1:
        std::filesystem::create_symlink("nowhere", path);
        break;
      case 2:
        ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0);
        break;
      default:
        root.MakeFile(name, std::string(static_cast<std::size_t>(i % 97), 'x'));
        if (i % 7 == 0) {
          ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
        }
        break;
    }
    SetModificationTime(path,
                        LocalTime(1990 + i % 30, 1 + i % 12, 1 + i % 28, i % 24, i % 60, i % 60),
                        i % 10 == 1);
  }
}

// The records of a directory's entries as one examination after the other
// gives them, in byte order of their names.
inline std::vector<Found> ExaminedOneByOne(const std::filesystem::path& directory) {
  std::vector<Found> expected;
  const int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  for (const auto& entry : std::filesystem::directory_iterator(directory)) {
    const std::string name = entry.path().filename().string();
    FILEFINDBUF record{};
    EXPECT_TRUE(DescribeHostEntry(fd, name.c_str(), record)) << name;
    std::memcpy(record.achName, name.c_str(), name.size());
    record.cchName = static_cast<BYTE>(name.size());
    expected.push_back({name, record});
  }
  ::close(fd);
  std::sort(expected.begin(), expected.end(),
            [](const Found& a, const Found& b) { return a.name < b.name; });
  return expected;
}

inline bool SameRecords(const std::vector<Found>& found, const std::vector<Found>& expected) {
  return found.size() == expected.size() &&
         std::equal(
             found.begin(), found.end(), expected.begin(), [](const Found& a, const Found& b) {
               return a.name == b.name && std::memcmp(&a.record, &b.record, sizeof a.record) == 0;
             });
}
