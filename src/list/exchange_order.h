// The order an exchange sort leaves a list in, found without running its
// quadratic passes where they can be skipped, and the moves that put a list
// into that order.
//
// The exchange sort: pass by pass, the item at the pass's position is
// compared with each item after it and takes the other whenever its own key
// is greater; equal keys never swap. When all keys differ, its order is
// simply ascending. When some are equal, equal keys can end in an order of
// their own, which only the passes themselves give.
#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

#include "platform/os2types.h"

/// The most keys an order can be given for: positions are USHORT.
inline constexpr std::size_t kMostExchangeKeys = 0x10000;

/// For each position of a list whose keys have the ranks given (0 for the
/// smallest key, one rank for equal keys, no rank skipped, so each below the
/// count), the position whose item the exchange sort puts there, equal keys
/// included. At most kMostExchangeKeys ranks; fails for nothing.
std::vector<USHORT> ExchangeOrderOfRanks(const std::vector<USHORT>& ranks);

/// For each position of a list with these keys (any type with a total
/// order), the position whose item the exchange sort puts there, equal keys
/// included. At most kMostExchangeKeys keys; fails for nothing.
template <typename Key>
std::vector<USHORT> ExchangeOrder(const std::vector<Key>& keys) {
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
  std::vector<USHORT> ranks(count);
  USHORT rank = 0;
  for (std::size_t k = 0; k < count; ++k) {
    if (k != 0 && !equal_keys(by_key[k - 1], by_key[k])) {
      ++rank;
    }
    ranks[by_key[k]] = rank;
  }
  return ExchangeOrderOfRanks(ranks);
}

/// Moves the items so that position i receives the item of position
/// order[i], one cycle of the permutation at a time: each item is copied
/// once, plus one copy per cycle. `item_at(i)` gives a reference to the item
/// at position i. `order` must be a permutation and is used up (it ends as
/// the identity).
template <typename ItemAt>
void MoveIntoOrder(std::vector<USHORT>& order, ItemAt item_at) {
  for (std::size_t start = 0; start < order.size(); ++start) {
    if (order[start] == start) {
      continue;
    }
    const auto first = item_at(start);
    std::size_t to = start;
    for (;;) {
      const std::size_t from = order[to];
      order[to] = static_cast<USHORT>(to);
      if (from == start) {
        item_at(to) = first;
        break;
      }
      item_at(to) = item_at(from);
      to = from;
    }
  }
}
