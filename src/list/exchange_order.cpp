#include "list/exchange_order.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <numeric>
#include <utility>

// A pass of the exchange sort swaps only where the key it holds is greater
// than a later one, so a list whose keys never fall is left as it is, equal
// keys included. Otherwise a radix sort gives the keys' order, and when no
// two keys are equal that is the passes' order. When some are: pass i leaves
// in position i its final item, and ranks come out in order. Once the passes
// have placed all but one item of the highest rank that repeats, the ranks
// left all differ and follow one another: they go straight to their places.
// Only those first passes run, on the ranks in one array.

namespace {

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

// A segment tree over the entries' ranks, each node holding the smallest rank
// below it, to find the first entry after a position whose rank is below a
// given one.
class RankSegmentTree {
 public:
  explicit RankSegmentTree(const std::vector<RankedEntry>& entries) {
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
  RankSegmentTree tree(entries);
  std::size_t moves = 0;
  for (std::size_t i = 0; i < passes; ++i) {
    if (moves > moves_before_plain) {
      ExchangePasses(entries, i, passes);
      return;
    }
    RankedEntry held = entries[i];
    std::size_t taken = tree.FirstBelow(i + 1, RankSegmentTree::RankOf(held));
    while (taken != RankSegmentTree::kNone) {
      const RankedEntry smaller = entries[taken];
      entries[taken] = held;
      tree.Set(taken, RankSegmentTree::RankOf(held));
      held = smaller;
      ++moves;
      taken = tree.FirstBelow(taken + 1, RankSegmentTree::RankOf(held));
    }
    // Position i is done: no later pass looks at it.
    entries[i] = held;
  }
}

// Whether no key of the list is greater than the one after it.
bool KeysNeverFall(const BYTE* keys, std::size_t count, std::size_t length) {
  for (std::size_t i = 1; i < count; ++i) {
    if (std::memcmp(keys + (i - 1) * length, keys + i * length, length) > 0) {
      return false;
    }
  }
  return true;
}

// The positions of the keys in ascending order, equal keys in list order: a
// radix sort from the last byte place to the first, passing over the places
// where every key has the same byte.
std::vector<USHORT> PositionsByKey(const BYTE* keys, std::size_t count, std::size_t length) {
  using ByteCounts = std::array<std::uint32_t, 256>;
  std::array<ByteCounts, kMostKeyLength> counts;
  std::fill_n(counts.begin(), length, ByteCounts{});
  for (const BYTE* key = keys; key != keys + count * length; key += length) {
    for (std::size_t place = 0; place < length; ++place) {
      ++counts[place][key[place]];
    }
  }
  std::vector<USHORT> order(count);
  std::iota(order.begin(), order.end(), USHORT{0});
  std::vector<USHORT> sorted(count);
  for (std::size_t place = length; place-- > 0;) {
    ByteCounts& starts = counts[place];
    if (starts[keys[place]] == count) {
      continue;
    }
    std::uint32_t start = 0;
    for (std::uint32_t& slot : starts) {
      start += std::exchange(slot, start);
    }
    for (const USHORT position : order) {
      sorted[starts[keys[position * length + place]]++] = position;
    }
    order.swap(sorted);
  }
  return order;
}

// The passes that must run: as many as the items up to the last of the
// highest rank that repeats, less one (0 when no rank repeats).
std::size_t PassesToRun(const std::vector<USHORT>& ranks) {
  std::vector<std::uint32_t> items_of_rank(ranks.size(), 0);
  for (const USHORT rank : ranks) {
    ++items_of_rank[rank];
  }
  std::size_t above = 0;
  for (std::size_t rank = items_of_rank.size(); rank-- > 0;) {
    if (items_of_rank[rank] > 1) {
      return ranks.size() - above - 1;
    }
    above += items_of_rank[rank];
  }
  return 0;
}

// For each position of a list whose keys have the ranks given (0 for the
// smallest key, one rank for equal keys, no rank skipped, so each below the
// count), the position whose item the exchange sort puts there, equal keys
// included.
std::vector<USHORT> ExchangeOrderOfRanks(const std::vector<USHORT>& ranks) {
  const std::size_t count = ranks.size();
  std::vector<RankedEntry> entries(count);
  for (std::size_t i = 0; i < count; ++i) {
    entries[i] = Ranked(ranks[i], i);
  }
  const std::size_t passes = PassesToRun(ranks);
  ExchangeSortPasses(entries, passes);
  std::vector<USHORT> order(count);
  for (std::size_t i = 0; i < passes; ++i) {
    order[i] = static_cast<USHORT>(entries[i] & ~kRankMask);
  }
  std::uint32_t lowest_left = ~std::uint32_t{0};
  for (std::size_t i = passes; i < count; ++i) {
    lowest_left = std::min(lowest_left, RankSegmentTree::RankOf(entries[i]));
  }
  for (std::size_t i = passes; i < count; ++i) {
    order[passes + RankSegmentTree::RankOf(entries[i]) - lowest_left] =
        static_cast<USHORT>(entries[i] & ~kRankMask);
  }
  return order;
}

}  // namespace

std::vector<USHORT> ExchangeOrder(std::span<const BYTE> keys, std::size_t key_length) {
  const std::size_t count = keys.size() / key_length;
  if (KeysNeverFall(keys.data(), count, key_length)) {
    std::vector<USHORT> order(count);
    std::iota(order.begin(), order.end(), USHORT{0});
    return order;
  }
  std::vector<USHORT> by_key = PositionsByKey(keys.data(), count, key_length);
  std::vector<USHORT> ranks(count);
  bool keys_repeat = false;
  USHORT rank = 0;
  for (std::size_t k = 1; k < count; ++k) {
    if (std::memcmp(keys.data() + by_key[k - 1] * key_length, keys.data() + by_key[k] * key_length,
                    key_length) == 0) {
      keys_repeat = true;
    } else {
      ++rank;
    }
    ranks[by_key[k]] = rank;
  }
  return keys_repeat ? ExchangeOrderOfRanks(ranks) : by_key;
}
