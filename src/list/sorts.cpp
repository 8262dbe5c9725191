#include "list/sorts.h"

#include <algorithm>
#include <array>
#include <compare>
#include <cstdint>
#include <utility>
#include <vector>

#include "list/arena_nodes.h"
#include "list/directory_list.h"
#include "list/exchange_order.h"

// Every sort gives exactly the order of the exchange sort: pass by pass, the
// node of the pass is compared with each node after it and takes the other's
// record whenever its own key is greater; equal keys never move. The sort
// reads each node's key once, ExchangeOrder gives the order those passes would
// leave, and the records move once, at the end.

namespace {

constexpr USHORT kMessageLength = 22;

// Name and extension keys: bytes of the name field from offset 23 of the
// record; the extension key is its bytes from offset 32 on.
constexpr std::size_t kNameKeyLength = 13;
constexpr std::size_t kExtensionStart = 9;
constexpr std::size_t kExtensionKeyLength = 4;
constexpr std::size_t kNamePartKeyLength = 9;

// A key as two words whose order is the key's order: bytes packed big-endian,
// numbers as they are.
struct SortKey {
  std::uint64_t high = 0;
  std::uint64_t low = 0;
  friend constexpr auto operator<=>(const SortKey&, const SortKey&) = default;
};

// A byte key of up to 16 bytes, zero-padded: the first 8 bytes big-endian in
// the high word, the rest in the low word. All keys of one sort have the same
// length, so the padding never decides.
using KeyBytes = std::array<BYTE, 16>;

SortKey PackKey(const KeyBytes& bytes) {
  SortKey key;
  for (std::size_t i = 0; i < 8; ++i) {
    key.high = (key.high << 8) | bytes[i];
    key.low = (key.low << 8) | bytes[8 + i];
  }
  return key;
}

SortKey NameKey(const FindRecord& record) {
  KeyBytes bytes{};
  std::copy_n(record.achName, kNameKeyLength, bytes.begin());
  return PackKey(bytes);
}

SortKey ExtKey(const FindRecord& record) {
  KeyBytes bytes{};
  std::copy_n(record.achName + kExtensionStart, kExtensionKeyLength, bytes.begin());
  std::copy_n(record.achName, kNamePartKeyLength, bytes.begin() + kExtensionKeyLength);
  return PackKey(bytes);
}

SortKey SizeKey(const FindRecord& record) {
  return {record.cbFile, 0};
}

SortKey DateTimeKey(const FindRecord& record) {
  return {(std::uint64_t{record.fdateLastWrite} << 16) | record.ftimeLastWrite, 0};
}

// Sorts the list from TopNode.
template <SortKey (*key_of)(const FindRecord&)>
void SortList(ProgramData& program) {
  // The exchange sort reaches EntryCount nodes from TopNode, or as many as the
  // list holds.
  const ArenaNodes<EntryNode> arena = ViewArena(program);
  const std::size_t reach = std::size_t{static_cast<USHORT>(program.list.EntryCount - 1)} + 1;
  std::vector<USHORT> nodes;
  std::vector<SortKey> keys;
  for (USHORT node = program.list.TopNode; node != 0 && nodes.size() < reach;
       node = arena[node].next) {
    nodes.push_back(node);
    keys.push_back(key_of(arena[node].record));
  }
  std::vector<USHORT> order = ExchangeOrder(keys);
  MoveIntoOrder(order, [&arena, &nodes](std::size_t position) -> FindRecord& {
    return arena[nodes[position]].record;
  });
}

// Blanks row 24 and names the sort, sorts the list from TopNode, then puts the
// path back.
template <SortKey (*key_of)(const FindRecord&)>
void RunSort(ProgramData& program, const char (&message)[kMessageLength + 1]) {
  ShowStatusMessage(program, {message, kMessageLength});
  SortList<key_of>(program);
  ShowPathRow(program);
}

}  // namespace

void SortByName(ProgramData& program) {
  RunSort<NameKey>(program, "SORTING BY NAME !     ");
}

void SortByExt(ProgramData& program) {
  RunSort<ExtKey>(program, "SORTING BY EXT !      ");
}

void SortBySize(ProgramData& program) {
  RunSort<SizeKey>(program, "SORTING BY SIZE !     ");
}

void SortByDateTime(ProgramData& program) {
  RunSort<DateTimeKey>(program, "SORTING BY DATE/TIME !");
}

void SortQuietly(ProgramData& program, SortOrder order) {
  switch (order) {
    case SortOrder::kName:
      SortList<NameKey>(program);
      break;
    case SortOrder::kExtension:
      SortList<ExtKey>(program);
      break;
    case SortOrder::kSize:
      SortList<SizeKey>(program);
      break;
    case SortOrder::kDateTime:
      SortList<DateTimeKey>(program);
      break;
  }
}

void SwapRecords(ProgramData& program, USHORT node_a, USHORT node_b) {
  std::swap(NodeAt(program, node_a).record, NodeAt(program, node_b).record);
}
