// The examination of a search's entries: before the order is made, of the
// entries whose kind the listing did not give; as the order is handed out, of
// the entries ahead of the program, on the search's threads in a large
// directory.
#include "platform/search_examination.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <vector>

#include "platform/directory_search.h"
#include "platform/posix/entries_posix.h"
#include "platform/posix/entry_prefetcher.h"
#include "platform/search_order.h"

namespace {

/// The fewest entries that may match for which a search examines entries
/// ahead on threads of its own; fewer are examined quicker one by one.
constexpr std::size_t kLeastPrefetched = 128;
/// How far ahead of the program entries are examined, and the step in which
/// that limit moves (each step wakes the threads).
constexpr std::size_t kPrefetchAhead = EntryPrefetcher::kWindow;
constexpr std::size_t kPrefetchStep = kPrefetchAhead / 4;
/// The place in `examined_at` of a name that was not examined ahead.
constexpr std::uint32_t kNotExamined = std::numeric_limits<std::uint32_t>::max();

// The threads a search may examine entries on, counted once for the process.
unsigned MachineThreads() {
  static const unsigned threads = EntryPrefetcher::ThreadsForMachine();
  return threads;
}

}  // namespace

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
    return examined->exists && IsDirectoryStatus(examined->status);
  }
  HostEntryStatus status;
  return ExamineHostEntry(search.directory.fd(), search.names.host_c_str(i), status) &&
         IsDirectoryStatus(status);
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
  const unsigned threads = unknown.size() > 1 ? MachineThreads() : 0;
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

namespace {

// Lets the search's threads examine the selected entries ahead of `index`,
// selecting more where needed, in steps; starts the threads in a directory
// large enough to gain by them, on a machine of more than one core.
void PrefetchFrom(Search& search, std::size_t index) {
  if (search.order.size() < kLeastPrefetched || search.all_examined) {
    return;
  }
  const unsigned threads = MachineThreads();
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

}  // namespace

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
  return DescribeHostEntry(search.directory.fd(), search.names.host_c_str(entry), record);
}
