// The entry list: directory records in 40-byte nodes of one growable arena,
// linked by 16-bit offsets inside it (0 = none).
#pragma once

#include <cstddef>

#include "platform/doscalls.h"
#include "platform/os2types.h"

/// The directory record, as the search fills it.
using FindRecord = FILEFINDBUF;

/// Size of a record, and of the normalised name at the start of its name field.
inline constexpr USHORT kRecordSize = 36;
inline constexpr USHORT kNormalizedNameLength = 12;

/// One list node: links, then the record.
struct EntryNode {
  USHORT next;
  USHORT previous;
  FindRecord record;
};
static_assert(sizeof(EntryNode) == 40);
static_assert(offsetof(EntryNode, record) == 4);

inline constexpr USHORT kNodeSize = 40;
static_assert(kNodeSize == sizeof(EntryNode));
// Nodes are used in place at the offsets the sub-allocation gives, so those
// offsets must suit the node's alignment, node after node.
static_assert(kSubAllocGranule % alignof(EntryNode) == 0);
static_assert(kNodeSize % alignof(EntryNode) == 0);
/// The arena starts at this size and grows in steps of kArenaGrowth.
inline constexpr USHORT kArenaStartSize = 408;
inline constexpr USHORT kArenaGrowth = 400;
/// The arena is one segment and cannot pass 64 KB.
inline constexpr unsigned kArenaLimit = 65536;
/// Hidden, system and directory entries besides ordinary files.
inline constexpr USHORT kSearchAttributes = FILE_HIDDEN | FILE_SYSTEM | FILE_DIRECTORY;

struct ListData {
  USHORT EntryCount = 0;
  USHORT HeadNode = 0;
  USHORT TailNode = 0;
  /// The node on the first list row; the viewer owns it.
  USHORT TopNode = 0;
  /// The arena's selector and current size.
  SEL ArenaSelector = 0;
  USHORT ArenaSize = 0;
  /// Directory search: handle, count and the record every call overwrites.
  HDIR SearchHandle = HDIR_SYSTEM;
  USHORT SearchCount = 1;
  FindRecord ResultRecord{};
  /// Set when reading stopped because the arena could not grow any further.
  bool ListIncomplete = false;
  /// How opening the turn's list ended, before any entry past the first was
  /// read: the first DosFindFirst's result; ERROR_BUFFER_OVERFLOW when the
  /// search path did not fit and nothing was searched, DosQCurDir's failure
  /// when the current directory could not be had, and ERROR_NOT_ENOUGH_MEMORY
  /// when no arena could hold the first entry.
  USHORT OpeningResult = NO_ERROR;
  /// The failure of a later DosFindNext that ended reading before the end of
  /// the search (ERROR_NOT_ENOUGH_MEMORY, as a rule): the list holds the
  /// entries read before it. 0 when reading reached the end or a full arena.
  USHORT ReadStopResult = NO_ERROR;
};
