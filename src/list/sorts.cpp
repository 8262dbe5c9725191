#include "list/sorts.h"

#include <cstring>
#include <utility>

#include "list/directory_list.h"
#include "platform/viocalls.h"

namespace {

constexpr USHORT kMessageLength = 22;

// Name and extension keys: bytes of the name field from offset 23 of the
// record; the extension key is its bytes from offset 32 on.
constexpr std::size_t kNameKeyLength = 13;
constexpr std::size_t kExtensionStart = 9;
constexpr std::size_t kExtensionKeyLength = 4;
constexpr std::size_t kNamePartKeyLength = 9;

int CompareBytes(const CHAR* a, const CHAR* b, std::size_t count) {
  return std::memcmp(a, b, count);  // compares unsigned bytes
}

bool NameGreater(const FindRecord& a, const FindRecord& b) {
  return CompareBytes(a.achName, b.achName, kNameKeyLength) > 0;
}

bool ExtGreater(const FindRecord& a, const FindRecord& b) {
  const int by_extension =
      CompareBytes(a.achName + kExtensionStart, b.achName + kExtensionStart, kExtensionKeyLength);
  if (by_extension != 0) {
    return by_extension > 0;
  }
  return CompareBytes(a.achName, b.achName, kNamePartKeyLength) > 0;
}

bool SizeGreater(const FindRecord& a, const FindRecord& b) {
  return a.cbFile > b.cbFile;
}

bool DateTimeGreater(const FindRecord& a, const FindRecord& b) {
  if (a.fdateLastWrite != b.fdateLastWrite) {
    return a.fdateLastWrite > b.fdateLastWrite;
  }
  return a.ftimeLastWrite > b.ftimeLastWrite;
}

// Blanks row 24 and names the sort, exchange-sorts the list from TopNode, then
// puts the path back.
template <bool (*greater)(const FindRecord&, const FindRecord&)>
void RunSort(ProgramData& program, const char (&message)[kMessageLength + 1]) {
  VioWrtCharStrAtt(program.screen.BlankRow.data(), kRowLength, kStatusRow, 0, &StatusAttr, 0);
  VioWrtCharStrAtt(message, kMessageLength, kStatusRow, 0, &StatusAttr, 0);

  ListData& list = program.list;
  const USHORT passes = static_cast<USHORT>(list.EntryCount - 1);
  USHORT i = list.TopNode;
  for (USHORT pass = 0; pass < passes && i != 0; ++pass) {
    // Nodes never move inside the arena, so a node found once stays valid.
    const EntryNode& node_i = NodeAt(program, i);
    // Walk as many nodes as passes remain, never past the end of the list.
    const USHORT walk_limit = static_cast<USHORT>(passes - pass);
    USHORT j = node_i.next;
    for (USHORT walked = 0; walked < walk_limit && j != 0; ++walked) {
      const EntryNode& node_j = NodeAt(program, j);
      if (greater(node_i.record, node_j.record)) {
        SwapRecords(program, i, j);
      }
      j = node_j.next;
    }
    i = node_i.next;
  }

  VioWrtCharStrAtt(program.control.PathRow.data(), kRowLength, kStatusRow, 0, &InfoAttr, 0);
}

}  // namespace

void SortByName(ProgramData& program) {
  RunSort<NameGreater>(program, "SORTING BY NAME !     ");
}

void SortByExt(ProgramData& program) {
  RunSort<ExtGreater>(program, "SORTING BY EXT !      ");
}

void SortBySize(ProgramData& program) {
  RunSort<SizeGreater>(program, "SORTING BY SIZE !     ");
}

void SortByDateTime(ProgramData& program) {
  RunSort<DateTimeGreater>(program, "SORTING BY DATE/TIME !");
}

void SwapRecords(ProgramData& program, USHORT node_a, USHORT node_b) {
  std::swap(NodeAt(program, node_a).record, NodeAt(program, node_b).record);
}
