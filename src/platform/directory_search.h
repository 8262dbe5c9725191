// The state of one directory search, which the search's handle, its order
// and the examination of its entries share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/names/short_names.h"
#include "platform/os2types.h"
#include "platform/posix/entries_posix.h"
#include "platform/posix/entry_prefetcher.h"
#include "platform/posix/paths_posix.h"
#include "platform/search_order.h"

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
