// Case twins: names that would be shown as they are but equal each other
// ignoring case. Of each set, the first in byte order of the host names is
// shown as it is; the others get aliases instead.
#include <algorithm>
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/names/codepage.h"
#include "platform/names/short_names.h"

namespace {

constexpr std::uint64_t kOnes = 0x0101010101010101;
constexpr std::uint64_t kHighBits = 0x8080808080808080;

// A mask of the bytes of `word` that lie from `first` to `last`: the high bit
// of each such byte set, all else clear. `word` holds ASCII text as
// BigEndianWord gives it, so every byte is below 0x80 and no sum below
// carries into the next byte.
std::uint64_t BytesBetween(std::uint64_t word, char first, char last) {
  const std::uint64_t from_first = word + static_cast<std::uint64_t>(0x80 - first) * kOnes;
  const std::uint64_t past_last = word + static_cast<std::uint64_t>(0x80 - last - 1) * kOnes;
  return from_first & ~past_last & kHighBits;
}

// Up to 8 bytes of ASCII text as BigEndianWord gives them, in upper case.
std::uint64_t AsciiUpperWord(std::uint64_t word) {
  return word ^ (BytesBetween(word, 'a', 'z') >> 2);
}

// Sets `upper` and `lower` when a shown name may hold an upper-case or a
// lower-case letter: exactly for ASCII text; for other text always, as a
// byte above 0x7F may be either. Two names equal ignoring case differ in case
// somewhere, so one of them holds an upper-case letter and the other a
// lower-case one: a name with neither has no twin.
inline void LettersOf(std::string_view shown, bool ascii, bool& upper, bool& lower) {
  if (!ascii) {
    upper = true;
    lower = true;
    return;
  }
  const std::uint64_t high = BigEndianWord(shown, 0);
  const std::uint64_t low = BigEndianWord(shown, 8);
  upper = (BytesBetween(high, 'A', 'Z') | BytesBetween(low, 'A', 'Z')) != 0;
  lower = (BytesBetween(high, 'a', 'z') | BytesBetween(low, 'a', 'z')) != 0;
}

// A hash of a shown name in upper case: names equal ignoring case hash alike.
std::uint64_t UpperHash(std::string_view shown, bool ascii) {
  std::uint64_t high = 0;
  std::uint64_t low = 0;
  if (ascii) {
    high = AsciiUpperWord(BigEndianWord(shown, 0));
    low = AsciiUpperWord(BigEndianWord(shown, 8));
  } else {
    unsigned char bytes[16] = {};
    for (std::size_t k = 0; k < shown.size() && k < sizeof bytes; ++k) {
      bytes[k] = CodePageUpper(static_cast<BYTE>(shown[k]));
    }
    const std::string_view upper(reinterpret_cast<const char*>(bytes), sizeof bytes);
    high = BigEndianWord(upper, 0);
    low = BigEndianWord(upper, 8);
  }
  const std::uint64_t mixed = (high ^ (low * 0xC2B2AE3D27D4EB4FULL)) * 0x9E3779B97F4A7C15ULL;
  return mixed ^ (mixed >> 29);
}

// One place of the table that finds names equal ignoring case.
struct TwinSlot {
  /// The upper half of the name's hash.
  std::uint32_t tag;
  /// The entry plus one; 0 for a free place.
  std::uint32_t entry_after;
};

}  // namespace

void DirectoryNames::SeparateCaseTwins() {
  // The names with an upper-case letter go into a table, those with only
  // lower-case ones look for a twin there; most directories hold names of one
  // case only, and none of them has a twin.
  std::size_t entering = 0;
  std::size_t looking = 0;
  bool any_lower = false;
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    if (!entries_[i].aliased) {
      bool upper = false;
      bool lower = false;
      LettersOf(shown(i), entries_[i].ascii, upper, lower);
      any_lower = any_lower || lower;
      entering += upper ? 1 : 0;
      looking += !upper && lower ? 1 : 0;
    }
  }
  if (entering == 0 || !any_lower) {
    return;
  }
  std::vector<std::uint32_t> candidates(entering + looking);
  std::size_t next_entering = 0;
  std::size_t next_looking = entering;
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    if (!entries_[i].aliased) {
      bool upper = false;
      bool lower = false;
      LettersOf(shown(i), entries_[i].ascii, upper, lower);
      if (upper) {
        candidates[next_entering++] = static_cast<std::uint32_t>(i);
      } else if (lower) {
        candidates[next_looking++] = static_cast<std::uint32_t>(i);
      }
    }
  }
  std::vector<std::uint64_t> hashes(candidates.size());
  for (std::size_t k = 0; k < candidates.size(); ++k) {
    hashes[k] = UpperHash(shown(candidates[k]), entries_[candidates[k]].ascii);
  }
  std::size_t table_size = 4;
  while (table_size < 2 * entering) {
    table_size *= 2;
  }
  std::vector<TwinSlot> table(table_size);
  const std::size_t mask = table_size - 1;
  // How far ahead the places are fetched, so that the table's cache misses
  // overlap.
  constexpr std::size_t kFetchAhead = 16;
  for (std::size_t k = 0; k < candidates.size(); ++k) {
    if (k + kFetchAhead < candidates.size()) {
      __builtin_prefetch(&table[hashes[k + kFetchAhead] & mask]);
    }
    const std::size_t i = candidates[k];
    const auto tag = static_cast<std::uint32_t>(hashes[k] >> 32);
    std::size_t place = hashes[k] & mask;
    while (table[place].entry_after != 0 &&
           (table[place].tag != tag ||
            !EqualIgnoringCase(shown(table[place].entry_after - 1), shown(i)))) {
      place = (place + 1) & mask;
    }
    TwinSlot& slot = table[place];
    if (slot.entry_after == 0) {
      if (k < entering) {
        slot = {tag, static_cast<std::uint32_t>(i + 1)};
      }
      continue;
    }
    // Two names equal ignoring case: the one later in byte order of the host
    // names waits for an alias, the other keeps the place.
    std::size_t later = i;
    if (host(i) < host(slot.entry_after - 1)) {
      later = slot.entry_after - 1;
      slot.entry_after = static_cast<std::uint32_t>(i + 1);
    }
    entries_[later].aliased = true;
    entries_[later].shown_length = 0;
    ++aliased_count_;
  }
}
