#include "control/listing.h"

#include "control/main_cycle.h"
#include "list/arena_nodes.h"
#include "screen/entry_line.h"

namespace {

template <std::size_t N>
bool WriteRowText(ListingRowSink& sink, const std::array<CHAR, N>& text) {
  return sink.WriteRow(text.data(), static_cast<USHORT>(N));
}

}  // namespace

const ListingSort* SortOfKey(BYTE scan, BYTE character) {
  if (character != 0) {
    return nullptr;
  }
  for (const ListingSort& sort : kListingSorts) {
    if (sort.key_scan == scan) {
      return &sort;
    }
  }
  return nullptr;
}

const ListingSort& SortNamed(std::string_view option_key) {
  for (const ListingSort& sort : kListingSorts) {
    if (sort.option_key == option_key) {
      return sort;
    }
  }
  return kListingSorts.front();
}

void ReadListing(ProgramData& program, void (*sort)(ProgramData&)) {
  ReadTurn(program);
  ListData& list = program.list;
  if (list.EntryCount == 0) {
    return;
  }
  list.TopNode = list.HeadNode;
  SortByName(program);
  if (sort != nullptr && sort != SortByName) {
    list.TopNode = list.HeadNode;
    sort(program);
  }
}

bool WriteListingRows(ProgramData& program, ListingRowSink& sink) {
  const ScreenData& screen = program.screen;
  if (!WriteRowText(sink, screen.TitleRow) || !WriteRowText(sink, screen.VolumeRow) ||
      !WriteRowText(sink, program.control.PathRow) || !sink.WriteRow(nullptr, 0)) {
    return false;
  }
  // The count bounds the walk, so a damaged link can never loop the listing.
  const ArenaNodes<EntryNode> arena = ViewArena(program);
  USHORT written = 0;
  for (USHORT node = program.list.HeadNode; node != 0 && written < program.list.EntryCount;
       node = arena[node].next, ++written) {
    FormatEntryLine(program, arena[node].record);
    if (!WriteRowText(sink, screen.LineBuffer)) {
      return false;
    }
  }
  return sink.WriteRow(nullptr, 0);
}

bool WriteListing(ProgramData& program, const ListingSort& sort, ListingRowSink& sink) {
  ReadListing(program, sort.routine);
  return WriteListingRows(program, sink);
}
