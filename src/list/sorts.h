// The four sorts of the entry list, in one table with the keys that choose
// them. Each sorts the list from TopNode (the caller sets it to HeadNode) into
// exactly the order of an exchange sort (equal keys included), and moves
// records between nodes, never links. EntryCount must be at least 1. The work
// takes a few arrays of the list's length for the time of the sort.
#pragma once

#include <array>
#include <string_view>

#include "program_data.h"

/// One sort: the keys that choose it, its status message and its order.
struct ListSort {
  /// The scan code of the viewer's key for it (a function key, whose
  /// character code is 0).
  BYTE key_scan;
  /// The key of the --sort option for it.
  std::string_view option_key;
  /// What the status row says while it sorts (22 characters).
  std::string_view message;
  /// Sorts the list from TopNode into its order, writing nothing on the
  /// status row: for a list sorted before its first page is shown.
  void (*order)(ProgramData&);
};

/// The number of sorts.
inline constexpr std::size_t kSortCount = 4;

/// F1 to F4 and "name", "ext", "size", "date": the sort by name first, the
/// one every read is put in before any other.
extern const std::array<ListSort, kSortCount> kListSorts;

/// The option keys of kListSorts, in its order.
extern const std::array<std::string_view, kSortCount> kSortOptionKeys;

/// Sorts the list from TopNode as `sort` orders it while the status row shows
/// its message (row 24 blanked first), then puts the path row back.
void RunSort(ProgramData& program, const ListSort& sort);

/// Sorts the whole list as a view opening in `opening` shows it: by name with
/// its status message (every read is put in name order first), then, when
/// `opening` is another sort, in its order without a message. EntryCount must
/// be at least 1.
void SortForOpening(ProgramData& program, const ListSort& opening);

/// True when the name sort puts `record` before `other`: other's name key is
/// greater than the record's. Never fails.
bool NameSortPutsBefore(const FindRecord& record, const FindRecord& other);

/// The sort of a viewer key (scan and character code), or null when the key
/// chooses none.
const ListSort* SortOfKey(BYTE scan, BYTE character);

/// The sort of a --sort key; the sort by name for a key not in kListSorts.
const ListSort& SortNamed(std::string_view option_key);
