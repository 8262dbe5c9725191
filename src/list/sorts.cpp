#include "list/sorts.h"

#include <algorithm>
#include <cstring>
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

// Each key is a string of bytes of one length, compared byte by byte:
// numbers big-endian, the high word first.

// The name key: the name field, 13 bytes from offset 23 of the record.
struct NameKey {
  static constexpr std::size_t kLength = 13;
  static void Write(const FindRecord& record, BYTE* key) {
    std::memcpy(key, record.achName, kLength);
  }
};

// The extension key: the name field's bytes from offset 32 on, then its first
// nine.
struct ExtKey {
  static constexpr std::size_t kExtensionStart = 9;
  static constexpr std::size_t kExtensionLength = 4;
  static constexpr std::size_t kNamePartLength = 9;
  static constexpr std::size_t kLength = kExtensionLength + kNamePartLength;
  static void Write(const FindRecord& record, BYTE* key) {
    std::memcpy(key, record.achName + kExtensionStart, kExtensionLength);
    std::memcpy(key + kExtensionLength, record.achName, kNamePartLength);
  }
};

// The size key: the size's four bytes.
struct SizeKey {
  static constexpr std::size_t kLength = 4;
  static void Write(const FindRecord& record, BYTE* key) {
    const ULONG size = record.cbFile;
    key[0] = static_cast<BYTE>(size >> 24);
    key[1] = static_cast<BYTE>(size >> 16);
    key[2] = static_cast<BYTE>(size >> 8);
    key[3] = static_cast<BYTE>(size);
  }
};

// The date and time key: the date's two bytes, then the time's.
struct DateTimeKey {
  static constexpr std::size_t kLength = 4;
  static void Write(const FindRecord& record, BYTE* key) {
    key[0] = static_cast<BYTE>(record.fdateLastWrite >> 8);
    key[1] = static_cast<BYTE>(record.fdateLastWrite);
    key[2] = static_cast<BYTE>(record.ftimeLastWrite >> 8);
    key[3] = static_cast<BYTE>(record.ftimeLastWrite);
  }
};

// The records' swaps of the passes, done as moves: node i receives the
// record of node order[i], each record copied once; the links stay. `order`
// is used up.
void MoveRecordsIntoOrder(const ArenaNodes<EntryNode>& arena, const std::vector<USHORT>& nodes,
                          std::vector<USHORT>& order) {
  MoveIntoOrder(order, [&arena, &nodes](std::size_t position) -> FindRecord& {
    return arena[nodes[position]].record;
  });
}

// Sorts the list from TopNode in the order of Key.
template <typename Key>
void OrderList(ProgramData& program) {
  static_assert(Key::kLength <= kMostKeyLength);
  // The exchange sort reaches EntryCount nodes from TopNode, or as many as the
  // list holds.
  const ArenaNodes<EntryNode> arena = ViewArena(program);
  const std::size_t reach = std::size_t{static_cast<USHORT>(program.list.EntryCount - 1)} + 1;
  std::vector<USHORT> nodes;
  for (USHORT node = program.list.TopNode; node != 0 && nodes.size() < reach;
       node = arena[node].next) {
    nodes.push_back(node);
  }
  std::vector<BYTE> keys(nodes.size() * Key::kLength);
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    Key::Write(arena[nodes[i]].record, keys.data() + i * Key::kLength);
  }
  std::vector<USHORT> order = ExchangeOrder(keys, Key::kLength);
  MoveRecordsIntoOrder(arena, nodes, order);
}

}  // namespace

constexpr std::array<ListSort, kSortCount> kListSorts = {{
    {0x3B, "name", "SORTING BY NAME !     ", OrderList<NameKey>},
    {0x3C, "ext", "SORTING BY EXT !      ", OrderList<ExtKey>},
    {0x3D, "size", "SORTING BY SIZE !     ", OrderList<SizeKey>},
    {0x3E, "date", "SORTING BY DATE/TIME !", OrderList<DateTimeKey>},
}};

static_assert(std::all_of(kListSorts.begin(), kListSorts.end(), [](const ListSort& sort) {
  return sort.message.size() == kMessageLength;
}));

constexpr std::array<std::string_view, kSortCount> kSortOptionKeys = [] {
  std::array<std::string_view, kSortCount> keys{};
  for (std::size_t i = 0; i < keys.size(); ++i) {
    keys[i] = kListSorts[i].option_key;
  }
  return keys;
}();

void RunSort(ProgramData& program, const ListSort& sort) {
  ShowStatusMessage(program, sort.message);
  sort.order(program);
  ShowPathRow(program);
}

void SortForOpening(ProgramData& program, const ListSort& opening) {
  ListData& list = program.list;
  list.TopNode = list.HeadNode;
  RunSort(program, kListSorts.front());
  if (&opening != &kListSorts.front()) {
    list.TopNode = list.HeadNode;
    opening.order(program);
  }
}

bool NameSortPutsBefore(const FindRecord& record, const FindRecord& other) {
  std::array<BYTE, NameKey::kLength> record_key;
  std::array<BYTE, NameKey::kLength> other_key;
  NameKey::Write(record, record_key.data());
  NameKey::Write(other, other_key.data());
  return other_key > record_key;
}

const ListSort* SortOfKey(BYTE scan, BYTE character) {
  if (character != 0) {
    return nullptr;
  }
  for (const ListSort& sort : kListSorts) {
    if (sort.key_scan == scan) {
      return &sort;
    }
  }
  return nullptr;
}

const ListSort& SortNamed(std::string_view option_key) {
  for (const ListSort& sort : kListSorts) {
    if (sort.option_key == option_key) {
      return sort;
    }
  }
  return kListSorts.front();
}
