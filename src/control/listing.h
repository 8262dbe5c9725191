// The listing: the four sorts as the viewer's keys and the --sort option name
// them, and the rows of the list as the printout prints them, handed to a sink.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "list/sorts.h"
#include "program_data.h"

/// One sort, as the keys that choose it name it.
struct ListingSort {
  /// The scan code of the viewer's key for it (a function key, whose
  /// character code is 0).
  BYTE key_scan;
  /// The key of the --sort option for it.
  std::string_view option_key;
  /// The order it gives, for sorting without its status message.
  SortOrder order;
  /// The sort, with its status message.
  void (*routine)(ProgramData&);
};

/// F1 to F4 and "name", "ext", "size", "date": the sort by name first.
inline constexpr std::array<ListingSort, 4> kListingSorts = {{
    {0x3B, "name", SortOrder::kName, SortByName},
    {0x3C, "ext", SortOrder::kExtension, SortByExt},
    {0x3D, "size", SortOrder::kSize, SortBySize},
    {0x3E, "date", SortOrder::kDateTime, SortByDateTime},
}};

/// The option keys of kListingSorts, in its order.
inline constexpr std::array<std::string_view, kListingSorts.size()> kSortOptionKeys = [] {
  std::array<std::string_view, kListingSorts.size()> keys{};
  for (std::size_t i = 0; i < keys.size(); ++i) {
    keys[i] = kListingSorts[i].option_key;
  }
  return keys;
}();

/// The sort of a viewer key (scan and character code), or null when the key
/// chooses none.
const ListingSort* SortOfKey(BYTE scan, BYTE character);

/// The sort of a --sort key; the sort by name for a key not in kListingSorts.
const ListingSort& SortNamed(std::string_view option_key);

/// One turn without the viewer, for a listing: the header step, the arena and
/// the read, then the list sorted by name and, when `sort` is another sort,
/// by that one too, as its key in the viewer would leave it.
void ReadListing(ProgramData& program, void (*sort)(ProgramData&));

/// Where the rows of a listing go, one at a time.
class ListingRowSink {
 public:
  virtual ~ListingRowSink() = default;
  /// Takes one row: its code-page text (empty for an empty line), without a
  /// line end. False stops the listing.
  virtual bool WriteRow(const CHAR* text, USHORT length) = 0;
  /// Takes the entry line of `record` (a node's, its name normalised) as
  /// WriteRow takes a row; the record is there for a sink that says more
  /// about the entry.
  virtual bool WriteEntryRow(const CHAR* text, USHORT length, const FindRecord& /*record*/) {
    return WriteRow(text, length);
  }
};

/// The name the search gave an entry, from its record's normalised name (12
/// characters): a directory's name, or a file's base and its extension after
/// a dot when there is one, without their padding.
std::string ShownNameOfEntry(const FindRecord& record);

/// Hands the listing's rows to `sink` in the printout's order: the title,
/// volume and path rows, an empty row, the entry line of every node from the
/// head of the list (to WriteEntryRow), an empty row. Returns false at the first row the sink
/// refuses, having sent nothing after it.
bool WriteListingRows(ProgramData& program, ListingRowSink& sink);

/// ReadListing with the routine of `sort`, then WriteListingRows to `sink`;
/// false when the sink refused a row. The caller reports a failed search
/// (SearchFailureNotice) and a list that is not whole (ListIncomplete).
bool WriteListing(ProgramData& program, const ListingSort& sort, ListingRowSink& sink);
