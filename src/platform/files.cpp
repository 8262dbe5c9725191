// The directory searches on the host file system: the table of search handles,
// the pattern's candidates and each search's walk through its entries ('.'
// and '..', then its order).
#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "platform/directory_search.h"
#include "platform/doscalls.h"
#include "platform/names/codepage.h"
#include "platform/names/short_names.h"
#include "platform/names/wildcard.h"
#include "platform/platform.h"
#include "platform/posix/entries_posix.h"
#include "platform/posix/paths_posix.h"
#include "platform/posix/program_form_posix.h"
#include "platform/search_examination.h"
#include "platform/search_order.h"

namespace {

constexpr USHORT kRecordSize = sizeof(FILEFINDBUF);
constexpr std::size_t kDotEntries = 2;
constexpr const char* kDotNames[kDotEntries] = {".", ".."};
/// The search mask bits that let hidden, system and directory entries through.
constexpr USHORT kSelectingAttributes = FILE_HIDDEN | FILE_SYSTEM | FILE_DIRECTORY;
/// The longest search path taken, terminator not counted.
constexpr std::size_t kLongestSearchPath = 259;

// Copies a shown name into a record, the rest of the name field zeroed.
void FillName(FILEFINDBUF& record, std::string_view shown) {
  std::memset(record.achName, 0, sizeof record.achName);
  const std::size_t length = std::min(shown.size(), kShortNameLength);
  std::memcpy(record.achName, shown.data(), length);
  record.cchName = static_cast<BYTE>(length);
}

bool EntryMatches(Search& search, std::size_t i) {
  // Names wait for their aliases only where the pattern matches every name.
  if (search.names.pending(i) || MatchesPattern(search.pattern, search.names.shown(i))) {
    return true;
  }
  return search.names.aliased(i) &&
         Utf8ToCodePage(search.names.host(i), search.scratch, kCodePageSubstitute) &&
         MatchesPattern(search.pattern, search.scratch);
}

// Puts the names that may match, by their names alone, into the search's
// order, not yet selected. A pattern without wildcards names one entry.
void GatherCandidates(Search& search) {
  std::vector<std::uint32_t> candidates;
  const auto consider = [&search, &candidates](std::size_t i) {
    // Hidden entries are known by their names alone: no need to look.
    const bool hidden = search.names.host_c_str(i)[0] == '.';
    if (!hidden || (search.attributes & FILE_HIDDEN) != 0) {
      candidates.push_back(static_cast<std::uint32_t>(i));
    }
  };
  if (!HasWildcards(search.pattern)) {
    const std::size_t found = search.names.Resolve(search.pattern);
    if (found < search.names.size()) {
      consider(found);
    }
  } else {
    for (std::size_t i = 0; i < search.names.size(); ++i) {
      if (EntryMatches(search, i)) {
        consider(i);
      }
    }
  }
  ExamineUnknownKinds(search, candidates);
  search.order.reserve(candidates.size());
  for (const std::uint32_t i : candidates) {
    if (search.names.pending(i)) {
      search.order.push_back(PendingKey(search.names, i));
      continue;
    }
    const std::string_view shown = search.names.shown(i);
    if (!shown.empty()) {
      search.order.push_back(NameSortKey(shown, IsHostDirectory(search, i), i));
    }
  }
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
      const std::size_t k = position - kDotEntries;
      if (k >= search.order.size()) {
        search.position = kDotEntries + search.order.size();
        return false;
      }
      SelectUpTo(search, k);
      if (k >= search.order.size()) {
        // The last names got no alias.
        search.position = kDotEntries + search.order.size();
        return false;
      }
      if (!DescribeOrderedEntry(search, k, found)) {
        continue;
      }
      FillName(found, search.names.shown(search.order[k].entry));
    }
    if ((found.attrFile & kSelectingAttributes & ~search.attributes) != 0) {
      continue;
    }
    record = found;
    return true;
  }
}

// Keeps the host name of the entry a search has just given, when asked to.
void KeepHostName(Platform& platform, const Search& search, const FILEFINDBUF& record) {
  if (!platform.keeps_host_names || search.position == 0) {
    return;
  }
  const std::size_t position = search.position - 1;
  const std::string_view host = position < kDotEntries
                                    ? std::string_view(kDotNames[position])
                                    : search.names.host(search.order[position - kDotEntries].entry);
  platform.last_search_host_names.insert_or_assign(
      std::string(record.achName, ::strnlen(record.achName, sizeof record.achName)),
      std::string(host));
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

}  // namespace

// DosFindFirst, memory assumed.
static USHORT FindFirst(const CHAR* pszFileName, HDIR* phdir, USHORT usAttribute,
                        FILEFINDBUF* pfindbuf, USHORT cbBuf, USHORT* pcSearch) {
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
  platform.last_search_host_names.clear();
  const HDIR requested = *phdir;
  if (requested != HDIR_CREATE && requested != HDIR_SYSTEM &&
      platform.searches.count(requested) == 0) {
    return ERROR_INVALID_HANDLE;
  }
  if (requested != HDIR_CREATE) {
    platform.searches.erase(requested);
  }

  const std::size_t length = ::strnlen(pszFileName, kLongestSearchPath + 1);
  // Any letter or byte before the colon that names no drive, as 'Q:' or '1:'.
  if (length >= 2 && pszFileName[1] == ':' &&
      FindDrive(platform, UpperDriveLetter(pszFileName[0])) == nullptr) {
    return ERROR_INVALID_DRIVE;
  }
  SearchPath path;
  if (length > kLongestSearchPath || !ParseSearchPath({pszFileName, length}, path)) {
    return ERROR_PATH_NOT_FOUND;
  }
  const Drive* drive = FindDrive(platform, path.drive);
  if (drive == nullptr) {
    return ERROR_INVALID_DRIVE;
  }
  auto search = std::make_shared<Search>();
  const USHORT resolved = ResolveHostDirectory(drive->host_root, path.directories,
                                               search->directory, search->at_drive_root);
  if (resolved != NO_ERROR) {
    return resolved;
  }
  // A pattern that matches every name, whatever its alias, gives aliases
  // only to the names the search reaches.
  const USHORT listed = ReadSearchNames(
      search->directory, search->names,
      MatchesEveryName(path.pattern) ? HostNameAliases::kWhenAsked : HostNameAliases::kAll);
  if (listed != NO_ERROR) {
    return listed;
  }
  search->pattern = std::move(path.pattern);
  search->attributes = usAttribute;
  GatherCandidates(*search);

  FILEFINDBUF record{};
  if (!NextRecord(*search, record)) {
    return ERROR_NO_MORE_FILES;
  }
  HDIR handle = requested;
  if (requested == HDIR_CREATE && !NewSearchHandle(platform, handle)) {
    return ERROR_NO_MORE_SEARCH_HANDLES;
  }
  KeepHostName(platform, *search, record);
  platform.searches[handle] = std::move(search);
  *phdir = handle;
  *pfindbuf = record;
  if (pcSearch != nullptr) {
    *pcSearch = 1;
  }
  return NO_ERROR;
}

USHORT DosFindFirst(const CHAR* pszFileName, HDIR* phdir, USHORT usAttribute, FILEFINDBUF* pfindbuf,
                    USHORT cbBuf, USHORT* pcSearch, ULONG /*ulReserved*/) {
  try {
    return FindFirst(pszFileName, phdir, usAttribute, pfindbuf, cbBuf, pcSearch);
  } catch (const std::bad_alloc&) {
    // The search, half made, went with the stack; the handle holds none.
    if (pcSearch != nullptr) {
      *pcSearch = 0;
    }
    return ERROR_NOT_ENOUGH_MEMORY;
  }
}

USHORT DosFindNext(HDIR hdir, FILEFINDBUF* pfindbuf, USHORT cbBuf, USHORT* pcSearch) {
  if (pcSearch != nullptr) {
    *pcSearch = 0;
  }
  Platform& platform = CurrentPlatform();
  auto& searches = platform.searches;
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
  Search& search = *found->second;
  if (search.out_of_memory) {
    return ERROR_NOT_ENOUGH_MEMORY;
  }
  FILEFINDBUF record{};
  try {
    if (!NextRecord(search, record)) {
      return ERROR_NO_MORE_FILES;
    }
    KeepHostName(platform, search, record);
  } catch (const std::bad_alloc&) {
    // The order, an alias or the kept host name was being made: what is left
    // of the search is not to be trusted.
    search.out_of_memory = true;
    return ERROR_NOT_ENOUGH_MEMORY;
  }
  *pfindbuf = record;
  if (pcSearch != nullptr) {
    *pcSearch = 1;
  }
  return NO_ERROR;
}

const std::string* LastSearchHostName(const Platform& platform, std::string_view shown) {
  const auto found = platform.last_search_host_names.find(shown);
  return found == platform.last_search_host_names.end() ? nullptr : &found->second;
}

USHORT DosFindClose(HDIR hdir) {
  return CurrentPlatform().searches.erase(hdir) != 0 ? NO_ERROR : ERROR_INVALID_HANDLE;
}
