/*
 * Matches a pattern by tracking every position in the name that the pattern characters read so far
 * can lead to, and moving that whole set on by one pattern character at a time, so that several
 * '*' need no backtracking.
 */
#include "platform/names/wildcard.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "platform/names/codepage.h"
#include "platform/os2types.h"

bool MatchesEveryName(std::string_view pattern) {
  return pattern == "*" || pattern == "*.*";
}

bool MatchesPattern(std::string_view pattern, std::string_view name) {
  if (MatchesEveryName(pattern)) {
    return true;
  }
  // Positions 0..n are inside the name; n + 1 is past the implied dot of a
  // name without one.
  const std::size_t n = name.size();
  const bool implied_dot = name.find('.') == std::string_view::npos;
  const std::size_t end = implied_dot ? n + 1 : n;
  // Host names have at most 255 bytes; longer text takes the heap.
  constexpr std::size_t kStackPositions = 260;
  char stack_positions[2][kStackPositions];
  std::vector<char> heap_positions;
  char* reached = stack_positions[0];
  char* next = stack_positions[1];
  if (end + 1 > kStackPositions) {
    heap_positions.resize(2 * (end + 1));
    reached = heap_positions.data();
    next = reached + end + 1;
  }
  std::fill(reached, reached + end + 1, 0);
  reached[0] = 1;
  for (const char p : pattern) {
    std::fill(next, next + end + 1, 0);
    bool any = false;
    for (std::size_t i = 0; i <= end; ++i) {
      if (!reached[i]) {
        continue;
      }
      if (p == '*') {
        // From the lowest marked position '*' reaches all later ones too, so the remaining marks
        // would add nothing.
        std::fill(next + i, next + end + 1, 1);
        any = true;
        break;
      }
      std::size_t to = end + 1;  // no move
      if (p == '?') {
        to = i < n && name[i] != '.' ? i + 1 : i;
      } else if (p == '.') {
        if (i < n && name[i] == '.') {
          to = i + 1;
        } else if (i == n && implied_dot) {
          to = n + 1;
        }
      } else if (i < n &&
                 CodePageUpper(static_cast<BYTE>(name[i])) == CodePageUpper(static_cast<BYTE>(p))) {
        to = i + 1;
      }
      if (to <= end) {
        next[to] = 1;
        any = true;
      }
    }
    if (!any) {
      return false;
    }
    std::swap(reached, next);
  }
  // A name without a dot may end before or after its implied dot: 'ABC' is matched by 'ABC' at n =
  // 3 and by 'ABC.' at n + 1 = 4.
  return reached[n] || reached[end];
}
