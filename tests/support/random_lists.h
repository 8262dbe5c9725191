// Random lists for the tests that hold the sorts and the exchange order to
// the literal exchange passes: how long a trial's list is, the pools its keys
// are drawn from, the shapes it is given before it is sorted, and the report
// of where two orders differ.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <random>
#include <vector>

/// The orders a list is given in before it is sorted: as read (drawn),
/// falling as a whole, in falling runs of 2 to 64, rising with a few items
/// swapped, or rising.
enum class Shape { kAsRead, kFalling, kFallingRuns, kNearlyRising, kRising };

/// Every shape, and each one's title, in the same order.
inline constexpr Shape kShapes[] = {Shape::kAsRead, Shape::kFalling, Shape::kFallingRuns,
                                    Shape::kNearlyRising, Shape::kRising};
inline constexpr const char* kShapeTitles[] = {"as read", "falling", "falling runs",
                                               "nearly rising", "rising"};

/// The sizes of the pools a trial's keys are drawn from, one trial after
/// another: mostly small, so that keys have many ties; 0 draws freely (ties
/// are then rare).
inline constexpr int kKeyPools[] = {1, 2, 3, 5, 40, 0};

/// The longest list a directory gives before the arena is full.
inline constexpr std::size_t kFullListLength = 1630;

/// The length of a trial's list: 1 to 4 for the first four trials, a full
/// list for the next four and every fourth after them, otherwise 1 to a full
/// list at random.
inline std::size_t TrialListLength(int trial, std::mt19937& random) {
  if (trial < 4) {
    return static_cast<std::size_t>(trial + 1);
  }
  if (trial < 8 || trial % 4 == 0) {
    return kFullListLength;
  }
  return std::uniform_int_distribution<std::size_t>(1, kFullListLength)(random);
}

/// The items in a shape by `less`; items equal by it keep their order where
/// the shape sorts them.
template <typename Item, typename Less>
std::vector<Item> Arranged(std::vector<Item> items, Shape shape, Less less, std::mt19937& random) {
  const auto falling = [less](const Item& a, const Item& b) { return less(b, a); };
  switch (shape) {
    case Shape::kAsRead:
      break;
    case Shape::kFalling:
      std::stable_sort(items.begin(), items.end(), falling);
      break;
    case Shape::kFallingRuns:
      for (std::size_t start = 0; start < items.size();) {
        const std::size_t end = std::min(
            items.size(), start + std::uniform_int_distribution<std::size_t>(2, 64)(random));
        std::stable_sort(items.begin() + static_cast<std::ptrdiff_t>(start),
                         items.begin() + static_cast<std::ptrdiff_t>(end), falling);
        start = end;
      }
      break;
    case Shape::kNearlyRising:
      std::stable_sort(items.begin(), items.end(), less);
      for (std::size_t k = 0; k < items.size() / 50 + 1; ++k) {
        std::uniform_int_distribution<std::size_t> position(0, items.size() - 1);
        std::swap(items[position(random)], items[position(random)]);
      }
      break;
    case Shape::kRising:
      std::stable_sort(items.begin(), items.end(), less);
      break;
  }
  return items;
}

/// Fails for each of the first five positions below `count` where
/// `same(position)` is false, with `describe(position)` as the message.
template <typename Same, typename Describe>
void ExpectSameAtEveryPosition(std::size_t count, Same same, Describe describe) {
  std::size_t mismatches = 0;
  for (std::size_t i = 0; i < count && mismatches < 5; ++i) {
    if (!same(i)) {
      ADD_FAILURE() << describe(i);
      ++mismatches;
    }
  }
}
