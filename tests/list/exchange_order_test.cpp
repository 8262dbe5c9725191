#include "list/exchange_order.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <iterator>
#include <numeric>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "support/random_lists.h"

namespace {

using Key = std::uint64_t;

// The keys as eight bytes each, big-endian, as ExchangeOrder takes them.
std::vector<BYTE> KeyBytes(const std::vector<Key>& keys) {
  std::vector<BYTE> bytes;
  for (const Key key : keys) {
    for (int shift = 56; shift >= 0; shift -= 8) {
      bytes.push_back(static_cast<BYTE>(key >> shift));
    }
  }
  return bytes;
}

std::vector<USHORT> OrderOfKeys(const std::vector<Key>& keys) {
  return ExchangeOrder(KeyBytes(keys), sizeof(Key));
}

// The literal exchange sort on the keys with their positions: each pass
// compares its item with every one after it and swaps when its own key is
// greater. For each position, the position whose item ends there.
std::vector<USHORT> LiteralPassesOrder(const std::vector<Key>& keys) {
  std::vector<std::pair<Key, USHORT>> items;
  for (std::size_t i = 0; i < keys.size(); ++i) {
    items.emplace_back(keys[i], static_cast<USHORT>(i));
  }
  for (std::size_t i = 0; i + 1 < items.size(); ++i) {
    for (std::size_t j = i + 1; j < items.size(); ++j) {
      if (items[i].first > items[j].first) {
        std::swap(items[i], items[j]);
      }
    }
  }
  std::vector<USHORT> order;
  for (const auto& item : items) {
    order.push_back(item.second);
  }
  return order;
}

TEST(ExchangeOrderTest, SmallListsAndTies) {
  struct Case {
    const char* title;
    std::vector<Key> keys;
    std::vector<USHORT> order;
  };
  const std::vector<Case> cases = {
      {"no keys", {}, {}},
      {"one key", {7}, {0}},
      {"all keys equal stay", {4, 4, 4, 4}, {0, 1, 2, 3}},
      {"distinct keys ascend", {30, 10, 20}, {1, 2, 0}},
      // B1, B2 above A come out A, B2, B1.
      {"equal keys above a smaller one change places", {1, 1, 0}, {2, 1, 0}},
      {"two equal keys stay", {1, 1}, {0, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    EXPECT_EQ(OrderOfKeys(c.keys), c.order);
    EXPECT_EQ(LiteralPassesOrder(c.keys), c.order);
  }
}

// Keys of any length up to the longest, their bytes compared as unsigned
// numbers from the first on.
TEST(ExchangeOrderTest, ComparesKeysByteByByte) {
  struct Case {
    const char* title;
    std::size_t key_length;
    std::vector<BYTE> keys;
    std::vector<Key> ranks;
  };
  std::vector<BYTE> longest;
  for (const BYTE last : {BYTE{2}, BYTE{1}, BYTE{2}}) {
    longest.insert(longest.end(), kMostKeyLength - 1, 'k');
    longest.push_back(last);
  }
  const std::vector<Case> cases = {
      {"one byte", 1, {'b', 'b', 'a', 'c', 'a'}, {1, 1, 0, 2, 0}},
      {"bytes above 0x7F after those below",
       2,
       {0x80, 'a', 0x7F, 'z', 0x80, 'a', 0xFF, 0x00},
       {1, 0, 1, 2}},
      {"the first byte decides before the last",
       3,
       {'b', 0x00, 0x00, 'a', 0xFF, 0xFF, 'a', 0xFF, 0xFE},
       {2, 1, 0}},
      {"the longest key, differing in its last byte", kMostKeyLength, longest, {1, 0, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    ASSERT_EQ(c.keys.size(), c.key_length * c.ranks.size());
    EXPECT_EQ(ExchangeOrder(c.keys, c.key_length), LiteralPassesOrder(c.ranks));
  }
}

// Lists of 1 to 1,630 keys and a few longer ones, mostly with many ties, in
// any order, falling, in falling runs, nearly rising or rising, against the
// literal passes.
TEST(ExchangeOrderTest, GivesTheLiteralPassesOrder) {
  std::mt19937 random(1630);
  // Trials 0 to 55 take the first four shapes in turn, the last twelve the
  // rising one.
  constexpr int kRisingTrials = 56;
  for (int trial = 0; trial < kRisingTrials + 12; ++trial) {
    const std::size_t count = trial >= 48 && trial < kRisingTrials ? 4000
                              : trial == 57                        ? kFullListLength
                                                                   : TrialListLength(trial, random);
    const int pool = kKeyPools[trial % std::size(kKeyPools)];
    const std::size_t shape =
        trial < kRisingTrials ? static_cast<std::size_t>(trial / 6) % 4 : std::size(kShapes) - 1;
    std::vector<Key> keys(count);
    for (Key& key : keys) {
      key = std::uniform_int_distribution<Key>(0, pool == 0 ? Key{1} << 40 : Key(pool - 1))(random);
    }
    keys = Arranged(keys, kShapes[shape], std::less<>(), random);
    SCOPED_TRACE(std::to_string(count) + " keys, pool " + std::to_string(pool) + ", " +
                 kShapeTitles[shape]);
    const std::vector<USHORT> expected = LiteralPassesOrder(keys);
    const std::vector<USHORT> got = OrderOfKeys(keys);
    ASSERT_EQ(got.size(), expected.size());
    ExpectSameAtEveryPosition(
        got.size(), [&](std::size_t i) { return got[i] == expected[i]; },
        [&](std::size_t i) {
          return "position " + std::to_string(i) + " receives " + std::to_string(got[i]) +
                 ", expected " + std::to_string(expected[i]);
        });
  }
}

// The literal exchange sort on keys of `length` bytes, compared as unsigned
// bytes.
std::vector<USHORT> LiteralPassesOrderOfBytes(const std::vector<BYTE>& keys, std::size_t length) {
  std::vector<USHORT> order(keys.size() / length);
  std::iota(order.begin(), order.end(), USHORT{0});
  const auto greater = [&](USHORT a, USHORT b) {
    return std::memcmp(&keys[a * length], &keys[b * length], length) > 0;
  };
  for (std::size_t i = 0; i + 1 < order.size(); ++i) {
    for (std::size_t j = i + 1; j < order.size(); ++j) {
      if (greater(order[i], order[j])) {
        std::swap(order[i], order[j]);
      }
    }
  }
  return order;
}

// Keys of 13 bytes whose bytes differ only in some places (all keys equal,
// only the last byte, only the first, the first and the last, every place),
// drawn from a few values or from all 256, and given rising (ties kept in
// place), falling or as drawn, against the literal passes.
TEST(ExchangeOrderTest, RadixPlacesGiveTheLiteralPassesOrder) {
  constexpr std::size_t kLength = 13;
  struct Places {
    const char* title;
    std::vector<std::size_t> places;
  };
  const std::vector<Places> varied = {
      {"all keys equal", {}},
      {"only the last byte differs", {kLength - 1}},
      {"only the first byte differs", {0}},
      {"the first and the last differ", {0, kLength - 1}},
      {"every byte differs", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}}};
  enum class Order { kAsDrawn, kRising, kFalling };
  const std::pair<Order, const char*> orders[] = {
      {Order::kAsDrawn, "as drawn"}, {Order::kRising, "rising"}, {Order::kFalling, "falling"}};
  std::mt19937 random(13);
  for (const std::size_t count : {1, 2, 3, 257, 1630}) {
    for (const Places& places : varied) {
      for (const int values : {2, 256}) {
        for (const auto& [order, order_title] : orders) {
          SCOPED_TRACE(std::to_string(count) + " keys, " + places.title + ", " +
                       std::to_string(values) + " values, " + order_title);
          std::vector<std::vector<BYTE>> drawn(count, std::vector<BYTE>(kLength, 0x5A));
          for (std::vector<BYTE>& key : drawn) {
            for (const std::size_t place : places.places) {
              key[place] = static_cast<BYTE>(
                  std::uniform_int_distribution<int>(0, values - 1)(random) * (256 / values) +
                  (values == 2 ? 0x40 : 0));
            }
          }
          if (order == Order::kRising) {
            std::stable_sort(drawn.begin(), drawn.end());
          } else if (order == Order::kFalling) {
            std::stable_sort(drawn.begin(), drawn.end(), std::greater<>());
          }
          std::vector<BYTE> keys;
          for (const std::vector<BYTE>& key : drawn) {
            keys.insert(keys.end(), key.begin(), key.end());
          }
          const std::vector<USHORT> expected = LiteralPassesOrderOfBytes(keys, kLength);
          if (order == Order::kRising) {
            // Nothing moves in a list that never falls, equal keys included.
            std::vector<USHORT> identity(count);
            std::iota(identity.begin(), identity.end(), USHORT{0});
            ASSERT_EQ(expected, identity);
          }
          EXPECT_EQ(ExchangeOrder(keys, kLength), expected);
        }
      }
    }
  }
}

// Position i receives the item of position order[i], and the order ends as
// the identity.
TEST(ExchangeOrderTest, MoveIntoOrderAppliesThePermutation) {
  std::mt19937 random(16);
  const std::vector<std::vector<USHORT>> fixed = {{},        {0},       {1, 0},
                                                  {0, 1, 2}, {1, 2, 0}, {2, 0, 1, 4, 3}};
  std::vector<std::vector<USHORT>> orders = fixed;
  for (const std::size_t count : {std::size_t{7}, std::size_t{100}, std::size_t{1630}}) {
    std::vector<USHORT> order(count);
    std::iota(order.begin(), order.end(), USHORT{0});
    std::shuffle(order.begin(), order.end(), random);
    orders.push_back(order);
  }
  for (std::vector<USHORT> order : orders) {
    SCOPED_TRACE(std::to_string(order.size()) + " items");
    std::vector<std::string> items;
    for (std::size_t i = 0; i < order.size(); ++i) {
      items.push_back("item " + std::to_string(i));
    }
    std::vector<std::string> expected;
    for (const USHORT from : order) {
      expected.push_back(items[from]);
    }
    MoveIntoOrder(order,
                  [&items](std::size_t position) -> std::string& { return items[position]; });
    EXPECT_EQ(items, expected);
    for (std::size_t i = 0; i < order.size(); ++i) {
      EXPECT_EQ(order[i], i);
    }
  }
}

}  // namespace
