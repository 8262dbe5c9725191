#include "list/sorts.h"

#include <algorithm>
#include <array>
#include <compare>
#include <cstdint>
#include <utility>
#include <vector>

#include "list/arena_nodes.h"
#include "list/directory_list.h"

// Every sort gives exactly the order of the exchange sort: pass by pass, the
// node of the pass is compared with each node after it and takes the other's
// record whenever its own key is greater; equal keys never move. When all keys
// of the list differ, that order is simply ascending, and any sort finds it. When
// some are equal, the exchange sort itself runs, on the keys' ranks in one
// array, until only different keys are left to order. Either way the records
// move once, at the end.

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

// One entry of the exchange sort on ranks: the key's rank in the high half,
// the list position it came from in the low half.
using RankedEntry = std::uint32_t;
constexpr RankedEntry kRankMask = 0xFFFF0000;

RankedEntry Ranked(std::size_t rank, std::size_t position) {
  return static_cast<RankedEntry>((rank << 16) | position);
}

// The passes `first` to `last` - 1 of the plain exchange sort. The entry a pass holds takes
// the other whenever that one's rank is smaller (equal ranks never swap);
// written without branches, as the outcome of each comparison is hard to
// guess.
void ExchangePasses(std::vector<RankedEntry>& entries, std::size_t first, std::size_t last) {
  const std::size_t count = entries.size();
  for (std::size_t i = first; i < last; ++i) {
    RankedEntry held = entries[i];
    // The held rank with a zero low half: a smaller rank makes a whole entry
    // smaller than it, an equal one never does.
    RankedEntry held_rank = held & kRankMask;
    for (std::size_t j = i + 1; j < count; ++j) {
      const RankedEntry other = entries[j];
      const bool smaller = other < held_rank;
      entries[j] = smaller ? held : other;
      held = smaller ? other : held;
      held_rank = smaller ? other & kRankMask : held_rank;
    }
    entries[i] = held;
  }
}

// The ranks of the entries from a position on, as a tree of minima, to find
// the first entry after a position whose rank is below a given one.
class RankMinima {
 public:
  explicit RankMinima(const std::vector<RankedEntry>& entries) {
    while (leaves_ < entries.size()) {
      leaves_ *= 2;
    }
    minima_.assign(2 * leaves_, kNoRank);
    for (std::size_t i = 0; i < entries.size(); ++i) {
      minima_[leaves_ + i] = RankOf(entries[i]);
    }
    for (std::size_t node = leaves_ - 1; node > 0; --node) {
      minima_[node] = std::min(minima_[2 * node], minima_[2 * node + 1]);
    }
  }

  // The first position from `from` on whose rank is below `rank`, or kNone.
  std::size_t FirstBelow(std::size_t from, std::uint32_t rank) const {
    if (from >= leaves_) {
      return kNone;
    }
    // Up and to the right until a subtree holds a smaller rank, then down to
    // its leftmost such leaf.
    std::size_t node = leaves_ + from;
    while (minima_[node] >= rank) {
      while ((node & 1) != 0) {
        node >>= 1;
      }
      if (node == 0) {
        return kNone;
      }
      ++node;
    }
    while (node < leaves_) {
      node = 2 * node + (minima_[2 * node] < rank ? 0 : 1);
    }
    return node - leaves_;
  }

  // The entry at `position` now has `rank`.
  void Set(std::size_t position, std::uint32_t rank) {
    std::size_t node = leaves_ + position;
    minima_[node] = rank;
    for (node >>= 1; node > 0; node >>= 1) {
      const std::uint32_t minimum = std::min(minima_[2 * node], minima_[2 * node + 1]);
      if (minima_[node] == minimum) {
        break;
      }
      minima_[node] = minimum;
    }
  }

  static std::uint32_t RankOf(RankedEntry entry) { return entry >> 16; }

  static constexpr std::size_t kNone = ~std::size_t{0};

 private:
  static constexpr std::uint32_t kNoRank = ~std::uint32_t{0};
  std::size_t leaves_ = 1;
  std::vector<std::uint32_t> minima_;
};

// The exchange sort's passes 0 to `passes` - 1, touching only the entries a
// pass moves. A pass holds the entry at its position and takes, one after the
// other, the first entry after the last one taken whose rank is below the
// held one's, leaving the held entry in its place: those are all the swaps of
// the pass. A pass moves few entries when ranks repeat; when passes move many
// (ranks that fall), the plain passes are quicker and finish.
void ExchangeSortPasses(std::vector<RankedEntry>& entries, std::size_t passes) {
  const std::size_t moves_before_plain = 4 * entries.size();
  RankMinima minima(entries);
  std::size_t moves = 0;
  for (std::size_t i = 0; i < passes; ++i) {
    if (moves > moves_before_plain) {
      ExchangePasses(entries, i, passes);
      return;
    }
    RankedEntry held = entries[i];
    std::size_t taken = minima.FirstBelow(i + 1, RankMinima::RankOf(held));
    while (taken != RankMinima::kNone) {
      const RankedEntry smaller = entries[taken];
      entries[taken] = held;
      minima.Set(taken, RankMinima::RankOf(held));
      held = smaller;
      ++moves;
      taken = minima.FirstBelow(taken + 1, RankMinima::RankOf(held));
    }
    // Position i is done: no later pass looks at it.
    entries[i] = held;
  }
}

// For each list position, the position whose record the exchange sort puts
// there.
std::vector<USHORT> ExchangeOrder(const std::vector<SortKey>& keys) {
  const std::size_t count = keys.size();
  std::vector<USHORT> by_key(count);
  for (std::size_t i = 0; i < count; ++i) {
    by_key[i] = static_cast<USHORT>(i);
  }
  std::sort(by_key.begin(), by_key.end(),
            [&keys](USHORT a, USHORT b) { return keys[a] < keys[b]; });
  const auto equal_keys = [&keys](USHORT a, USHORT b) { return keys[a] == keys[b]; };
  if (std::adjacent_find(by_key.begin(), by_key.end(), equal_keys) == by_key.end()) {
    return by_key;
  }
  // Pass i of the exchange sort leaves in position i its final entry, and
  // ranks come out in order. Once the passes have placed all but one entry of
  // the highest rank that repeats, the ranks left are all different: any sort
  // gives their order.
  std::vector<RankedEntry> entries(count);
  std::size_t rank = 0;
  std::size_t passes = 0;
  for (std::size_t k = 0; k < count; ++k) {
    if (k != 0 && !equal_keys(by_key[k - 1], by_key[k])) {
      ++rank;
    } else if (k != 0) {
      passes = k;
    }
    entries[by_key[k]] = Ranked(rank, by_key[k]);
  }
  ExchangeSortPasses(entries, passes);
  std::sort(entries.begin() + static_cast<std::ptrdiff_t>(passes), entries.end());
  std::vector<USHORT> order(count);
  for (std::size_t i = 0; i < count; ++i) {
    order[i] = static_cast<USHORT>(entries[i] & ~kRankMask);
  }
  return order;
}

// Moves the records so that position i receives the record of position
// order[i], one cycle of the permutation at a time; order is used up.
void MoveRecords(const ArenaNodes<EntryNode>& arena, const std::vector<USHORT>& nodes,
                 std::vector<USHORT>& order) {
  for (std::size_t start = 0; start < order.size(); ++start) {
    if (order[start] == start) {
      continue;
    }
    const FindRecord first = arena[nodes[start]].record;
    std::size_t to = start;
    for (;;) {
      const std::size_t from = order[to];
      order[to] = static_cast<USHORT>(to);
      if (from == start) {
        arena[nodes[to]].record = first;
        break;
      }
      arena[nodes[to]].record = arena[nodes[from]].record;
      to = from;
    }
  }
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
  MoveRecords(arena, nodes, order);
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
