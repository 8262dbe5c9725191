/*
 * Turns the program's fixed-width screen rows and list nodes into a stream of rows for a sink. The
 * header rows go out at full array width, padding included, so a sink trims them if it needs to.
 * Entry lines are formatted one by one into the shared screen line buffer, so a sink must use or
 * copy the text before it returns.
 */
#include "print/listing_rows.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "list/arena_nodes.h"
#include "screen/entry_line.h"

namespace {

template <std::size_t N>
bool WriteRowText(ListingRowSink& sink, const std::array<CHAR, N>& text) {
  return sink.WriteRow(text.data(), static_cast<USHORT>(N));
}

}  // namespace

std::string ShownNameOfEntry(const FindRecord& record) {
  constexpr std::size_t kBaseLength = 8;
  const std::string_view name(record.achName,
                              std::min<std::size_t>(record.cchName, kNormalizedNameLength));
  const auto unpadded = [](std::string_view text) {
    const std::size_t end = text.find_last_not_of(' ');
    return end == std::string_view::npos ? std::string_view{} : text.substr(0, end + 1);
  };
  // Returning here for eight characters or fewer also keeps the substr at offset 9 below within
  // range.
  if ((record.attrFile & FILE_DIRECTORY) != 0 || name.size() <= kBaseLength) {
    return std::string(unpadded(name));
  }
  std::string shown(unpadded(name.substr(0, kBaseLength)));
  // Offset 8 holds the separator and is skipped: "README  .C  " gives "README" and "C", shown as
  // "README.C".
  const std::string_view extension = unpadded(name.substr(kBaseLength + 1));
  if (!extension.empty()) {
    shown += '.';
    shown += extension;
  }
  return shown;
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
  // Node index 0 marks the end of the list.
  for (USHORT node = program.list.HeadNode; node != 0 && written < program.list.EntryCount;
       node = arena[node].next, ++written) {
    FormatEntryLine(program, arena[node].record);
    if (!sink.WriteEntryRow(screen.LineBuffer.data(), static_cast<USHORT>(screen.LineBuffer.size()),
                            arena[node].record)) {
      return false;
    }
  }
  return sink.WriteRow(nullptr, 0);
}
