// The file services: current drive and directory, and directory searches on
// the host file system.
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/codepage.h"
#include "platform/doscalls.h"
#include "platform/host_entries.h"
#include "platform/host_names.h"
#include "platform/host_paths.h"
#include "platform/platform.h"
#include "platform/wildcard.h"

/// One directory search: the directory kept open, its names with their shown
/// names, the pattern and mask, and the next place to look. The names are read
/// as the search goes on until one needs an alias; the rest are read then, as
/// aliases depend on every name of the directory.
struct Search {
  HostDirectory directory;
  std::unique_ptr<HostNameReader> reader;
  DirectoryNames names;
  bool at_drive_root = false;
  std::string pattern;
  USHORT attributes = 0;
  /// 0 and 1 stand for '.' and '..', then the names in listing order.
  std::size_t position = 0;
  std::string scratch;
};

namespace {

constexpr USHORT kRecordSize = sizeof(FILEFINDBUF);
constexpr int kDriveCount = 26;
constexpr std::size_t kDotEntries = 2;
constexpr const char* kDotNames[kDotEntries] = {".", ".."};
/// The search mask bits that let hidden, system and directory entries through.
constexpr USHORT kSelectingAttributes = FILE_HIDDEN | FILE_SYSTEM | FILE_DIRECTORY;
/// The longest search path taken, terminator not counted.
constexpr std::size_t kLongestSearchPath = 259;
/// No handle is left for another search.
constexpr USHORT kErrorNoMoreSearchHandles = 113;

const Drive* FindDrive(char letter) {
  const auto& drives = CurrentPlatform().drives;
  const auto found = drives.find(letter);
  return found == drives.end() ? nullptr : &found->second;
}

// Copies a shown name into a record, the rest of the name field zeroed.
void FillName(FILEFINDBUF& record, std::string_view shown) {
  std::memset(record.achName, 0, sizeof record.achName);
  const std::size_t length = std::min(shown.size(), kShortNameLength);
  std::memcpy(record.achName, shown.data(), length);
  record.cchName = static_cast<BYTE>(length);
}

// Reads names until the one at `index` is there or the directory ends; false
// when there is no such name.
bool ReadNamesUpTo(Search& search, std::size_t index) {
  std::string_view name;
  while (search.names.size() <= index && search.reader) {
    if (!search.reader->Next(name)) {
      search.reader.reset();
      search.names.AssignAliases();
    } else if (!search.names.Add(name)) {
      while (search.reader->Next(name)) {
        search.names.Add(name);
      }
      search.reader.reset();
      search.names.AssignAliases();
    }
  }
  return index < search.names.size();
}

bool EntryMatches(Search& search, std::size_t i) {
  if (MatchesPattern(search.pattern, search.names.shown(i))) {
    return true;
  }
  return search.names.aliased(i) && Utf8ToCodePage(search.names.host(i), search.scratch, '_') &&
         MatchesPattern(search.pattern, search.scratch);
}

// Moves on to the next entry that matches the pattern, still exists and passes
// the mask, and fills the record with it. False at the end.
bool NextRecord(Search& search, FILEFINDBUF& record) {
  for (;;) {
    const std::size_t position = search.position++;
    FILEFINDBUF found{};
    if (position < kDotEntries) {
      const char* dot = kDotNames[position];
      if (search.at_drive_root || !MatchesPattern(search.pattern, dot) ||
          !DescribeHostEntry(search.directory.fd(), dot, found)) {
        continue;
      }
      FillName(found, dot);
    } else {
      const std::size_t i = position - kDotEntries;
      if (!ReadNamesUpTo(search, i)) {
        search.position = kDotEntries + search.names.size();
        return false;
      }
      if (search.names.shown(i).empty() || !EntryMatches(search, i)) {
        continue;
      }
      // Hidden entries are known by their names alone: no need to look.
      const char* host_name = search.names.host_c_str(i);
      if (host_name[0] == '.' && (search.attributes & FILE_HIDDEN) == 0) {
        continue;
      }
      if (!DescribeHostEntry(search.directory.fd(), host_name, found)) {
        continue;
      }
      FillName(found, search.names.shown(i));
    }
    if ((found.attrFile & kSelectingAttributes & ~search.attributes) != 0) {
      continue;
    }
    record = found;
    return true;
  }
}

bool NewSearchHandle(Platform& platform, HDIR& handle) {
  HDIR candidate = platform.next_search_handle;
  for (unsigned tries = 0; tries < 0x10000; ++tries, ++candidate) {
    if (candidate == 0 || candidate == HDIR_SYSTEM || candidate == HDIR_CREATE ||
        platform.searches.count(candidate) != 0) {
      continue;
    }
    handle = candidate;
    platform.next_search_handle = static_cast<HDIR>(candidate + 1);
    return true;
  }
  return false;
}

// The short name of one component of a current directory, `parent` being the
// host path of the directory holding it.
std::string ShortComponentName(const std::string& parent, const std::string& host_name) {
  std::string code_page;
  if (Utf8ToCodePage(host_name, code_page, '_') && IsValidShortName(code_page)) {
    return code_page;
  }
  DirectoryNames names;
  if (!ReadHostNames(OpenHostDirectory(parent), names) || names.Find(host_name) == names.size()) {
    // The directory cannot be listed: the component is named as if alone.
    names = DirectoryNames{};
    names.Add(host_name);
    names.AssignAliases();
  }
  return std::string(names.shown(names.Find(host_name)));
}

// The current directory of a drive as the program sees it, components joined
// by '\'; `short_form` gives every component as its short name.
std::string ProgramDirectory(const Drive& drive, bool short_form) {
  std::string text;
  std::string parent = drive.host_root;
  std::size_t start = 0;
  const std::string& current = drive.current_directory;
  while (start <= current.size()) {
    std::size_t end = current.find('/', start);
    if (end == std::string::npos) {
      end = current.size();
    }
    const std::string host_name = current.substr(start, end - start);
    start = end + 1;
    if (host_name.empty()) {
      continue;
    }
    std::string code_page;
    std::string shown;
    if (!short_form && Utf8ToCodePage(host_name, code_page, '_') &&
        code_page.find('\\') == std::string::npos) {
      shown = std::move(code_page);
    } else {
      shown = ShortComponentName(parent, host_name);
    }
    if (!text.empty()) {
      text += '\\';
    }
    text += shown;
    if (parent.empty() || parent.back() != '/') {
      parent += '/';
    }
    parent += host_name;
  }
  return text;
}

}  // namespace

USHORT DosQCurDisk(USHORT* pusDisk, ULONG* pulLogicalDrives) {
  const Platform& platform = CurrentPlatform();
  if (pusDisk != nullptr) {
    *pusDisk = static_cast<USHORT>(platform.current_drive - 'A' + 1);
  }
  if (pulLogicalDrives != nullptr) {
    ULONG map = 0;
    for (const auto& [letter, drive] : platform.drives) {
      if (letter >= 'A' && letter <= 'Z') {
        map |= ULONG{1} << (letter - 'A');
      }
    }
    *pulLogicalDrives = map;
  }
  return NO_ERROR;
}

USHORT DosQCurDir(USHORT usDriveNumber, CHAR* pszPathBuf, USHORT* pcbPathBuf) {
  if (usDriveNumber > kDriveCount) {
    return ERROR_INVALID_DRIVE;
  }
  const char letter = usDriveNumber == 0 ? CurrentPlatform().current_drive
                                         : static_cast<char>('A' + usDriveNumber - 1);
  const Drive* drive = FindDrive(letter);
  if (drive == nullptr) {
    return ERROR_INVALID_DRIVE;
  }
  if (pszPathBuf == nullptr || pcbPathBuf == nullptr) {
    return ERROR_INVALID_PARAMETER;
  }
  std::string text = ProgramDirectory(*drive, false);
  if (text.size() + 1 > *pcbPathBuf) {
    text = ProgramDirectory(*drive, true);
  }
  if (text.size() + 1 > *pcbPathBuf) {
    *pcbPathBuf = static_cast<USHORT>(std::min<std::size_t>(text.size() + 1, 0xFFFF));
    return ERROR_BUFFER_OVERFLOW;
  }
  std::memcpy(pszPathBuf, text.c_str(), text.size() + 1);
  return NO_ERROR;
}

USHORT DosFindFirst(const CHAR* pszFileName, HDIR* phdir, USHORT usAttribute, FILEFINDBUF* pfindbuf,
                    USHORT cbBuf, USHORT* pcSearch, ULONG /*ulReserved*/) {
  if (pcSearch != nullptr) {
    *pcSearch = 0;
  }
  if (pszFileName == nullptr || phdir == nullptr || pfindbuf == nullptr) {
    return ERROR_INVALID_PARAMETER;
  }
  if (cbBuf < kRecordSize) {
    return ERROR_BUFFER_OVERFLOW;
  }
  Platform& platform = CurrentPlatform();
  const HDIR requested = *phdir;
  if (requested != HDIR_CREATE && requested != HDIR_SYSTEM &&
      platform.searches.count(requested) == 0) {
    return ERROR_INVALID_HANDLE;
  }
  if (requested != HDIR_CREATE) {
    platform.searches.erase(requested);
  }

  SearchPath path;
  const std::size_t length = ::strnlen(pszFileName, kLongestSearchPath + 1);
  if (length > kLongestSearchPath || !ParseSearchPath({pszFileName, length}, path)) {
    return ERROR_PATH_NOT_FOUND;
  }
  const Drive* drive = FindDrive(path.drive);
  if (drive == nullptr) {
    return ERROR_PATH_NOT_FOUND;
  }
  auto search = std::make_shared<Search>();
  if (ResolveHostDirectory(drive->host_root, path.directories, search->directory,
                           search->at_drive_root) != NO_ERROR) {
    return ERROR_PATH_NOT_FOUND;
  }
  search->reader = std::make_unique<HostNameReader>(search->directory);
  if (!search->reader->is_open()) {
    return ERROR_PATH_NOT_FOUND;
  }
  search->pattern = std::move(path.pattern);
  search->attributes = usAttribute;

  FILEFINDBUF record{};
  if (!NextRecord(*search, record)) {
    return ERROR_NO_MORE_FILES;
  }
  HDIR handle = requested;
  if (requested == HDIR_CREATE && !NewSearchHandle(platform, handle)) {
    return kErrorNoMoreSearchHandles;
  }
  platform.searches[handle] = std::move(search);
  *phdir = handle;
  *pfindbuf = record;
  if (pcSearch != nullptr) {
    *pcSearch = 1;
  }
  return NO_ERROR;
}

USHORT DosFindNext(HDIR hdir, FILEFINDBUF* pfindbuf, USHORT cbBuf, USHORT* pcSearch) {
  if (pcSearch != nullptr) {
    *pcSearch = 0;
  }
  auto& searches = CurrentPlatform().searches;
  const auto found = searches.find(hdir);
  if (found == searches.end() || !found->second) {
    return ERROR_INVALID_HANDLE;
  }
  if (pfindbuf == nullptr) {
    return ERROR_INVALID_PARAMETER;
  }
  if (cbBuf < kRecordSize) {
    return ERROR_BUFFER_OVERFLOW;
  }
  FILEFINDBUF record{};
  if (!NextRecord(*found->second, record)) {
    return ERROR_NO_MORE_FILES;
  }
  *pfindbuf = record;
  if (pcSearch != nullptr) {
    *pcSearch = 1;
  }
  return NO_ERROR;
}

USHORT DosFindClose(HDIR hdir) {
  return CurrentPlatform().searches.erase(hdir) != 0 ? NO_ERROR : ERROR_INVALID_HANDLE;
}
