// The order an exchange sort leaves a list in, found without running its
// quadratic passes where they can be skipped, and the moves that put a list
// into that order.
//
// The exchange sort: pass by pass, the item at the pass's position is
// compared with each item after it and takes the other whenever its own key
// is greater; equal keys never swap. When all keys differ, its order is
// simply ascending. When some are equal, equal keys can end in an order of
// their own, which only the passes themselves give. A list whose keys never
// fall is left as it is, equal keys included: no pass finds a greater key
// before a smaller one.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "platform/os2types.h"

/// The longest key ExchangeOrder takes, in bytes.
inline constexpr std::size_t kMostKeyLength = 16;

/// The order the exchange sort leaves a list in, equal keys included: element
/// i is the position (in the list as it is) of the item the sort puts at
/// position i. `keys` holds the list's keys one after the other, each
/// `key_length` bytes (1 to kMostKeyLength), compared byte by byte as unsigned
/// numbers; at most 65,536 keys (positions are USHORT). Fails for nothing.
std::vector<USHORT> ExchangeOrder(std::span<const BYTE> keys, std::size_t key_length);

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
