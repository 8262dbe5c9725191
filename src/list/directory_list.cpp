#include "list/directory_list.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "list/arena_nodes.h"
#include "list/sorts.h"
#include "platform/doscalls.h"

void AllocateArena(ProgramData& program) {
  ListData& list = program.list;
  list.ArenaSize = kArenaStartSize;
  DosAllocSeg(list.ArenaSize, &list.ArenaSelector, 0);
  // Flag 1 sets up a new heap in the segment; AllocateNode passes 0 to extend it and keep the
  // nodes already there.
  DosSubSet(list.ArenaSelector, 1, list.ArenaSize);
}

USHORT AllocateNode(ProgramData& program) {
  ListData& list = program.list;
  USHORT offset = 0;
  // Each failed try raises ArenaSize by one step, so the loop ends with a node or at the limit.
  while (DosSubAlloc(list.ArenaSelector, &offset, kNodeSize) != NO_ERROR) {
    // The size is a 16-bit word: a step that would carry it past 64 KB means
    // the arena is as large as it can be.
    if (list.ArenaSelector == 0 || unsigned{list.ArenaSize} + kArenaGrowth >= kArenaLimit) {
      return 0;
    }
    list.ArenaSize = static_cast<USHORT>(list.ArenaSize + kArenaGrowth);
    DosReallocSeg(list.ArenaSize, list.ArenaSelector);
    DosSubSet(list.ArenaSelector, 0, list.ArenaSize);
  }
  return offset;
}

bool ReadDirectory(ProgramData& program, const FirstEntriesRead* first_entries) {
  ListData& list = program.list;
  list.ReadStopResult = NO_ERROR;
  if (program.control.SearchSpecCut) {
    list.OpeningResult = ERROR_BUFFER_OVERFLOW;
    return false;
  }
  if (program.control.CurrentDirectoryResult != NO_ERROR) {
    list.OpeningResult = program.control.CurrentDirectoryResult;
    return false;
  }
  list.OpeningResult =
      DosFindFirst(program.control.SearchBuffer.data(), &list.SearchHandle, kSearchAttributes,
                   &list.ResultRecord, kRecordSize, &list.SearchCount, 0);
  if (list.OpeningResult != NO_ERROR) {
    return false;
  }
  USHORT current = AllocateNode(program);
  if (current == 0) {
    // No arena at all: not one entry can be held.
    DosFindClose(list.SearchHandle);
    list.OpeningResult = ERROR_NOT_ENOUGH_MEMORY;
    return false;
  }
  list.EntryCount = 1;
  NodeAt(program, current).previous = 0;
  list.HeadNode = current;
  list.TopNode = current;
  // Only what the first entries' routine needs is followed: whether the
  // entries came in name order, and whether it was called.
  bool in_order = first_entries != nullptr;
  bool first_entries_told = false;
  for (;;) {
    NormalizeEntryName(list.ResultRecord);
    EntryNode& node = NodeAt(program, current);
    node.record = list.ResultRecord;
    if (in_order) {
      const USHORT previous = node.previous;
      in_order =
          previous == 0 || !NameSortPutsBefore(node.record, NodeAt(program, previous).record);
      if (in_order && !first_entries_told && list.EntryCount == first_entries->count) {
        node.next = 0;
        first_entries->routine(program);
        first_entries_told = true;
      }
    }
    const USHORT found =
        DosFindNext(list.SearchHandle, &list.ResultRecord, kRecordSize, &list.SearchCount);
    const bool more = found == NO_ERROR;
    if (found != NO_ERROR && found != ERROR_NO_MORE_FILES) {
      list.ReadStopResult = found;
    }
    const USHORT next = more ? AllocateNode(program) : 0;
    if (next == 0) {
      NodeAt(program, current).next = 0;
      list.TailNode = current;
      DosFindClose(list.SearchHandle);
      list.ListIncomplete = more;
      return first_entries_told && in_order;
    }
    ++list.EntryCount;
    NodeAt(program, current).next = next;
    NodeAt(program, next).previous = current;
    current = next;
  }
}

namespace {

// The notice for a failed search's result; empty for none, or for a search
// that merely matched nothing.
std::string_view NoticeOfResult(USHORT result) {
  switch (result) {
    case NO_ERROR:
    case ERROR_FILE_NOT_FOUND:
    case ERROR_NO_MORE_FILES:
      return {};
    case ERROR_PATH_NOT_FOUND:
      return "PATH NOT FOUND !";
    case ERROR_ACCESS_DENIED:
      return "ACCESS DENIED !";
    case ERROR_INVALID_DRIVE:
      return "INVALID DRIVE !";
    case ERROR_BUFFER_OVERFLOW:
      return "PATH TOO LONG !";
    case ERROR_NOT_ENOUGH_MEMORY:
      return "NOT ENOUGH MEMORY !";
    default:
      return "SEARCH FAILED !";
  }
}

}  // namespace

std::string_view SearchFailureNotice(const ListData& list) {
  return NoticeOfResult(list.OpeningResult);
}

std::string_view ReadStopNotice(const ListData& list) {
  return NoticeOfResult(list.ReadStopResult);
}

std::string_view ListFailureNotice(const ListData& list) {
  const std::string_view failure = SearchFailureNotice(list);
  return failure.empty() ? ReadStopNotice(list) : failure;
}

std::string_view SearchFailureCause(const ListData& list) {
  const USHORT result = list.OpeningResult != NO_ERROR ? list.OpeningResult : list.ReadStopResult;
  return result == ERROR_TOO_MANY_OPEN_FILES ? "too many open files" : std::string_view{};
}

// Files get the base in columns 0 to 7, a dot in column 8 and the extension after it: "README.TXT"
// becomes "README  .TXT", and "MAKEFILE" gains a dot. Directory names are only padded, so ".."
// keeps its dots.
void NormalizeEntryName(FindRecord& record) {
  constexpr USHORT kBaseLength = 8;
  constexpr USHORT kExtensionLength = 3;
  const USHORT length = std::min<USHORT>(record.cchName, kNormalizedNameLength);
  std::array<CHAR, kNormalizedNameLength> name;
  name.fill(' ');
  if ((record.attrFile & FILE_DIRECTORY) != 0) {
    for (USHORT i = 0; i < length && record.achName[i] != '\0'; ++i) {
      name[i] = record.achName[i];
    }
  } else {
    USHORT i = 0;
    for (; i < length && i < kBaseLength && record.achName[i] != '.' && record.achName[i] != '\0';
         ++i) {
      name[i] = record.achName[i];
    }
    if (i < length && record.achName[i] == '.') {
      ++i;
    }
    name[kBaseLength] = '.';
    for (USHORT k = 0; k < kExtensionLength && i < length && record.achName[i] != '\0'; ++k, ++i) {
      name[kBaseLength + 1 + k] = record.achName[i];
    }
  }
  // Built apart from the record because the extension can move right, over characters not yet
  // read.
  std::copy(name.begin(), name.end(), record.achName);
  record.cchName = kNormalizedNameLength;
}
