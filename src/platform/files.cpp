// The file services: current drive and directory (the directory's naming is
// program_form_posix's), and directory searches on the host file system.
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "platform/doscalls.h"
#include "platform/names/codepage.h"
#include "platform/names/short_names.h"
#include "platform/names/wildcard.h"
#include "platform/platform.h"
#include "platform/posix/entries_posix.h"
#include "platform/posix/entry_prefetcher.h"
#include "platform/posix/paths_posix.h"
#include "platform/posix/program_form_posix.h"

/// An entry that may match: the key of the name sort for its shown name (12
/// bytes) as numbers that order as the keys do, and its index.
struct OrderKey {
  std::uint64_t high;
  std::uint32_t low;
  std::uint32_t entry;
};

/// The status of an entry examined before the order was made, and whether it
/// still existed then.
struct ExaminedEntry {
  HostEntryStatus status;
  bool exists = false;
};

/// One directory search: the directory kept open, its names with their shown
/// names, the pattern and mask, and the entries that may match in the order
/// they are given. The order is selected a batch at a time: the first
/// `selected` entries of `order` are in their final places, the rest not yet.
/// In a large directory the selected entries are examined ahead, up to
/// `published`. Entries whose kind the listing did not give were examined
/// once before the order was made: `examined_at` gives each name's place in
/// `examined` (empty when there were none).
struct Search {
  HostDirectory directory;
  DirectoryNames names;
  bool at_drive_root = false;
  std::string pattern;
  USHORT attributes = 0;
  /// 0 and 1 stand for '.' and '..', then the entries of `order` in turn.
  std::size_t position = 0;
  std::vector<OrderKey> order;
  std::size_t selected = 0;
  std::string scratch;
  std::size_t published = 0;
  std::vector<std::uint32_t> examined_at;
  std::vector<ExaminedEntry> examined;
  /// Every entry that may match was examined before the order was made.
  bool all_examined = false;
  /// Set when memory ran out while the search went on: it gives nothing more.
  bool out_of_memory = false;
  /// Last, so that its threads end before what they read goes.
  std::unique_ptr<EntryPrefetcher> prefetcher;
};

namespace {

constexpr USHORT kRecordSize = sizeof(FILEFINDBUF);
constexpr std::size_t kDotEntries = 2;
constexpr const char* kDotNames[kDotEntries] = {".", ".."};
/// The search mask bits that let hidden, system and directory entries through.
constexpr USHORT kSelectingAttributes = FILE_HIDDEN | FILE_SYSTEM | FILE_DIRECTORY;
/// The longest search path taken, terminator not counted.
constexpr std::size_t kLongestSearchPath = 259;
/// The entries put in order when a search starts; each later batch is as
/// large as all before it.
constexpr std::size_t kFirstBatch = 64;
/// The fewest entries that may match for which a search examines entries
/// ahead on threads of its own; fewer are examined quicker one by one.
constexpr std::size_t kLeastPrefetched = 128;
/// How far ahead of the program entries are examined, and the step in which
/// that limit moves (each step wakes the threads).
constexpr std::size_t kPrefetchAhead = EntryPrefetcher::kWindow;
constexpr std::size_t kPrefetchStep = kPrefetchAhead / 4;
/// The place in `examined_at` of a name that was not examined ahead.
constexpr std::uint32_t kNotExamined = std::numeric_limits<std::uint32_t>::max();
/// The longest current directory given with host names: 'C:\', it, '\' and
/// any 8.3 pattern with its zero then fit a 128-byte search path.
constexpr std::size_t kLongestHostNameDirectory = 110;

// Copies a shown name into a record, the rest of the name field zeroed.
void FillName(FILEFINDBUF& record, std::string_view shown) {
  std::memset(record.achName, 0, sizeof record.achName);
  const std::size_t length = std::min(shown.size(), kShortNameLength);
  std::memcpy(record.achName, shown.data(), length);
  record.cchName = static_cast<BYTE>(length);
}

// Patterns that match every name, whatever its alias: a search for one gives
// aliases only to the names it reaches.
bool MatchesEveryName(std::string_view pattern) {
  return pattern == "*" || pattern == "*.*";
}

bool EntryMatches(Search& search, std::size_t i) {
  // Names wait for their aliases only where the pattern matches every name.
  if (search.names.pending(i) || MatchesPattern(search.pattern, search.names.shown(i))) {
    return true;
  }
  return search.names.aliased(i) && Utf8ToCodePage(search.names.host(i), search.scratch, '_') &&
         MatchesPattern(search.pattern, search.scratch);
}

// The examination of an entry made before the order, or null.
const ExaminedEntry* ExaminedAhead(const Search& search, std::size_t i) {
  if (search.examined_at.empty() || search.examined_at[i] == kNotExamined) {
    return nullptr;
  }
  return &search.examined[search.examined_at[i]];
}

// True when the entry is a directory, links followed: the listing's word, or
// where it has none, the entry's status (a broken link is none).
bool IsHostDirectory(const Search& search, std::size_t i) {
  switch (search.names.kind(i)) {
    case HostEntryKind::kDirectory:
      return true;
    case HostEntryKind::kOther:
      return false;
    case HostEntryKind::kUnknown:
      break;
  }
  if (const ExaminedEntry* examined = ExaminedAhead(search, i); examined != nullptr) {
    return examined->exists && !examined->status.broken_link && S_ISDIR(examined->status.mode);
  }
  HostEntryStatus status;
  return ExamineHostEntry(search.directory.fd(), search.names.host_c_str(i), status) &&
         !status.broken_link && S_ISDIR(status.mode);
}

// The order of a search, put together a batch at a time (GatherCandidates,
// then SelectUpTo as entries are asked for). What it guarantees: the entries
// handed out so far are the first ones in the order of the name sort's keys,
// in that order, whatever of the rest is still unordered. A name still
// waiting for its alias takes part with a key below that of every alias it
// can get, so it is never handed out too late; a batch that holds one is
// ordered again once it has its alias. Why: the list is cut where the arena
// is full, and a list cut there must hold exactly the entries the name sort
// shows first; yet a huge directory must not be sorted whole, nor all its
// aliases made, before its first entry is given.

// Up to 8 bytes of text as BigEndianWord gives them, padded with spaces.
std::uint64_t SpacePaddedWord(std::string_view text) {
  constexpr std::uint64_t kSpaces = 0x2020202020202020;
  const std::size_t length = std::min<std::size_t>(text.size(), 8);
  const std::uint64_t word = BigEndianWord(text.substr(0, length), 0);
  return length == 8 ? word : word | (kSpaces >> (8 * length));
}

// The key by which the name sort orders an entry: a directory's name padded
// with spaces to 12 bytes; a file's base padded to 8, a dot and its extension
// padded to 3.
OrderKey NameSortKey(std::string_view shown, bool directory, std::size_t entry) {
  const auto index = static_cast<std::uint32_t>(entry);
  if (directory) {
    const std::string_view rest = shown.size() > 8 ? shown.substr(8) : std::string_view{};
    return {SpacePaddedWord(shown), static_cast<std::uint32_t>(SpacePaddedWord(rest) >> 32), index};
  }
  const std::size_t dot = std::min(shown.find('.'), shown.size());
  const std::string_view extension =
      dot < shown.size() ? shown.substr(dot + 1, kShortExtensionLength) : std::string_view{};
  const std::uint32_t dot_and_extension =
      (std::uint32_t{'.'} << 24) | static_cast<std::uint32_t>(SpacePaddedWord(extension) >> 40);
  return {SpacePaddedWord(shown.substr(0, std::min(dot, kShortBaseLength))), dot_and_extension,
          index};
}

bool OrderKeyBefore(const OrderKey& a, const OrderKey& b) {
  if (a.high != b.high) {
    return a.high < b.high;
  }
  return a.low != b.low ? a.low < b.low : a.entry < b.entry;
}

// The key that stands for a name waiting for its alias: below the key of
// every alias it may get, which all start with the same bytes, and never
// equal to a name's key (whose low word is never 0).
OrderKey PendingKey(const DirectoryNames& names, std::size_t entry) {
  return {names.PendingStart(entry), 0, static_cast<std::uint32_t>(entry)};
}

bool IsPendingKey(const OrderKey& key) {
  return key.low == 0;
}

// Examines the candidates whose kind the listing did not give, each once, on
// the search's threads where the machine has more than one core, however few
// they are: the order needs every candidate's kind before its first batch
// (a directory's key is padded otherwise), and on a file system that gives
// no kinds each examination may take long. Their records are later filled
// from the same examination.
void ExamineUnknownKinds(Search& search, const std::vector<std::uint32_t>& candidates) {
  std::vector<std::uint32_t> unknown;
  for (const std::uint32_t i : candidates) {
    if (search.names.kind(i) == HostEntryKind::kUnknown) {
      unknown.push_back(i);
    }
  }
  search.all_examined = !candidates.empty() && unknown.size() == candidates.size();
  if (unknown.empty()) {
    return;
  }
  search.examined_at.assign(search.names.size(), kNotExamined);
  search.examined.resize(unknown.size());
  static const unsigned machine_threads = EntryPrefetcher::ThreadsForMachine();
  const unsigned threads = unknown.size() > 1 ? machine_threads : 0;
  const int fd = search.directory.fd();
  if (threads == 0) {
    for (std::size_t k = 0; k < unknown.size(); ++k) {
      ExaminedEntry& examined = search.examined[k];
      examined.exists = ExamineHostEntry(fd, search.names.host_c_str(unknown[k]), examined.status);
      search.examined_at[unknown[k]] = static_cast<std::uint32_t>(k);
    }
    return;
  }
  EntryPrefetcher examiner(
      fd, [&search, &unknown](std::size_t k) { return search.names.host_c_str(unknown[k]); },
      threads);
  for (std::size_t k = 0; k < unknown.size(); ++k) {
    if (k % kPrefetchStep == 0) {
      examiner.Publish(std::min(unknown.size(), k + kPrefetchAhead));
    }
    ExaminedEntry& examined = search.examined[k];
    examined.exists = examiner.TakeStatus(examined.status);
    search.examined_at[unknown[k]] = static_cast<std::uint32_t>(k);
  }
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

// Makes sure the entry at `index` of the order is in its final place: when it
// is not, the next batch of the remaining entries (at least up to it) is
// selected and sorted, in the order of the name sort's keys. Batches double in
// size, so the first entries cost one pass over the directory and the whole
// order no more than a few passes more than a full sort.
void SelectUpTo(Search& search, std::size_t index) {
  if (index < search.selected || index >= search.order.size()) {
    return;
  }
  const std::size_t batch = std::max({kFirstBatch, search.selected, index + 1 - search.selected});
  for (;;) {
    const auto first = search.order.begin() + static_cast<std::ptrdiff_t>(search.selected);
    const auto end = search.order.begin() + static_cast<std::ptrdiff_t>(std::min(
                                                search.order.size(), search.selected + batch));
    std::nth_element(first, end - 1, search.order.end(), OrderKeyBefore);
    // A name waiting for its alias stands below all it may become: a batch
    // without one is final; one with some is selected again once they and
    // the names their aliases could meet have their aliases.
    std::vector<std::size_t> pending;
    for (auto key = first; key != end; ++key) {
      if (IsPendingKey(*key)) {
        pending.push_back(key->entry);
      }
    }
    if (pending.empty()) {
      std::sort(first, end, OrderKeyBefore);
      search.selected = static_cast<std::size_t>(end - search.order.begin());
      return;
    }
    search.names.AssignAliasesAlong(pending);
    const auto kept = std::remove_if(first, search.order.end(), [&search](OrderKey& key) {
      if (!IsPendingKey(key) || search.names.pending(key.entry)) {
        return false;
      }
      const std::string_view shown = search.names.shown(key.entry);
      if (shown.empty()) {
        return true;
      }
      key = NameSortKey(shown, IsHostDirectory(search, key.entry), key.entry);
      return false;
    });
    search.order.erase(kept, search.order.end());
    if (search.selected >= search.order.size()) {
      return;
    }
  }
}

// Lets the search's threads examine the selected entries ahead of `index`,
// selecting more where needed, in steps; starts the threads in a directory
// large enough to gain by them, on a machine of more than one core.
void PrefetchFrom(Search& search, std::size_t index) {
  if (search.order.size() < kLeastPrefetched || search.all_examined) {
    return;
  }
  static const unsigned threads = EntryPrefetcher::ThreadsForMachine();
  if (threads == 0) {
    return;
  }
  const std::size_t ahead = std::min(search.order.size(), index + kPrefetchAhead);
  if (ahead < search.published + kPrefetchStep && ahead < search.order.size()) {
    return;
  }
  SelectUpTo(search, ahead - 1);
  // Names that got no alias leave the order as it is selected.
  const std::size_t selected_ahead = std::min(ahead, search.order.size());
  if (selected_ahead <= search.published) {
    return;
  }
  if (!search.prefetcher) {
    search.prefetcher = std::make_unique<EntryPrefetcher>(
        search.directory.fd(),
        [&search](std::size_t k) -> const char* {
          // An entry examined before the order was made is not examined again.
          const std::uint32_t entry = search.order[k].entry;
          return ExaminedAhead(search, entry) != nullptr ? nullptr : search.names.host_c_str(entry);
        },
        threads);
  }
  search.published = selected_ahead;
  search.prefetcher->Publish(selected_ahead);
}

// Fills the record of the entry at `index` of the order, examined ahead or
// here; false when it no longer exists.
bool DescribeOrderedEntry(Search& search, std::size_t index, FILEFINDBUF& record) {
  PrefetchFrom(search, index);
  const std::uint32_t entry = search.order[index].entry;
  if (const ExaminedEntry* examined = ExaminedAhead(search, entry); examined != nullptr) {
    if (search.prefetcher) {
      // Its place among the examined ahead, which left it alone.
      FILEFINDBUF unused;
      static_cast<void>(search.prefetcher->Take(unused));
    }
    if (!examined->exists) {
      return false;
    }
    FillHostEntryRecord(examined->status, search.names.host_c_str(entry), record);
    return true;
  }
  if (search.prefetcher) {
    return search.prefetcher->Take(record);
  }
  return DescribeHostEntry(search.directory.fd(),
                           search.names.host_c_str(search.order[index].entry), record);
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

// DosQCurDir, memory assumed.
static USHORT QueryCurrentDirectory(USHORT usDriveNumber, CHAR* pszPathBuf, USHORT* pcbPathBuf) {
  const Drive* drive = FindNumberedDrive(CurrentPlatform(), usDriveNumber);
  if (drive == nullptr) {
    return ERROR_INVALID_DRIVE;
  }
  if (pszPathBuf == nullptr || pcbPathBuf == nullptr) {
    return ERROR_INVALID_PARAMETER;
  }
  if (drive->current_directory_missing) {
    // Never the root in its place: the program would list the wrong thing.
    return ERROR_PATH_NOT_FOUND;
  }
  std::string text = ProgramCurrentDirectory(*drive, false);
  if (text.size() > kLongestHostNameDirectory || text.size() + 1 > *pcbPathBuf) {
    text = ProgramCurrentDirectory(*drive, true);
  }
  if (text.size() + 1 > *pcbPathBuf) {
    *pcbPathBuf = static_cast<USHORT>(std::min<std::size_t>(text.size() + 1, 0xFFFF));
    return ERROR_BUFFER_OVERFLOW;
  }
  std::memcpy(pszPathBuf, text.c_str(), text.size() + 1);
  return NO_ERROR;
}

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

USHORT DosQCurDir(USHORT usDriveNumber, CHAR* pszPathBuf, USHORT* pcbPathBuf) {
  try {
    return QueryCurrentDirectory(usDriveNumber, pszPathBuf, pcbPathBuf);
  } catch (const std::bad_alloc&) {
    return ERROR_NOT_ENOUGH_MEMORY;
  }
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
  } catch (const std::bad_alloc&) {
    // The order or an alias was being made: what is left of it is not to be
    // trusted.
    search.out_of_memory = true;
    return ERROR_NOT_ENOUGH_MEMORY;
  }
  KeepHostName(platform, *found->second, record);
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
