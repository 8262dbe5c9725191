// The four sorts by their --sort keys, for the tests and the benchmarks.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "list/sorts.h"

/// The sort of kListSorts whose option key is `key`; aborts on a key the
/// table lacks, so that a slip never runs the sort by name instead.
inline const ListSort& TableSort(std::string_view key) {
  for (const ListSort& sort : kListSorts) {
    if (sort.option_key == key) {
      return sort;
    }
  }
  std::fprintf(stderr, "no sort has the key '%.*s'\n", static_cast<int>(key.size()), key.data());
  std::abort();
}

/// Runs the sort of `key` as its viewer key does, status message included.
inline void RunSortNamed(ProgramData& program, std::string_view key) {
  RunSort(program, TableSort(key));
}
