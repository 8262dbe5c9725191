// The order of a search, put together a batch at a time (GatherCandidates,
// then SelectUpTo as entries are asked for). What it guarantees: the entries
// handed out so far are the first ones in the order of the name sort's keys,
// in that order, whatever of the rest is still unordered. A name still
// waiting for its alias takes part with a key below that of every alias it
// can get, so it is never handed out too late; a batch that holds one is
// ordered again once it has its alias. Why: the list is cut where the arena
// is full, and a list cut there must hold exactly the entries the name sort
// shows first; yet a huge directory must not be sorted whole, nor all its
// aliases made, before its first entry is given.
#include "platform/search_order.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "platform/directory_search.h"
#include "platform/names/short_names.h"
#include "platform/names/text_words.h"
#include "platform/search_examination.h"

namespace {

/// The entries put in order when a search starts; each later batch is as
/// large as all before it.
constexpr std::size_t kFirstBatch = 64;

// Up to 8 bytes of text as BigEndianWord gives them, padded with spaces.
std::uint64_t SpacePaddedWord(std::string_view text) {
  constexpr std::uint64_t kSpaces = 0x2020202020202020;
  const std::size_t length = std::min<std::size_t>(text.size(), 8);
  const std::uint64_t word = BigEndianWord(text.substr(0, length), 0);
  return length == 8 ? word : word | (kSpaces >> (8 * length));
}

}  // namespace

// The key by which the name sort orders an entry: a directory's name padded
// with spaces to 12 bytes; a file's base padded to 8, a dot and its extension
// padded to 3.
OrderKey NameSortKey(std::string_view shown, bool directory, std::size_t entry) {
  const auto index = static_cast<std::uint32_t>(entry);
  if (directory) {
    const std::string_view rest = shown.size() > 8 ? shown.substr(8) : std::string_view{};
    return {SpacePaddedWord(shown), static_cast<std::uint32_t>(SpacePaddedWord(rest) >> 32), index};
  }
  const std::size_t dot = std::min(shown.find('.'), shown.size());
  const std::string_view extension =
      dot < shown.size() ? shown.substr(dot + 1, kShortExtensionLength) : std::string_view{};
  const std::uint32_t dot_and_extension =
      (std::uint32_t{'.'} << 24) | static_cast<std::uint32_t>(SpacePaddedWord(extension) >> 40);
  return {SpacePaddedWord(shown.substr(0, std::min(dot, kShortBaseLength))), dot_and_extension,
          index};
}

bool OrderKeyBefore(const OrderKey& a, const OrderKey& b) {
  if (a.high != b.high) {
    return a.high < b.high;
  }
  return a.low != b.low ? a.low < b.low : a.entry < b.entry;
}

// The key that stands for a name waiting for its alias: below the key of
// every alias it may get, which all start with the same bytes, and never
// equal to a name's key (whose low word is never 0).
OrderKey PendingKey(const DirectoryNames& names, std::size_t entry) {
  return {names.PendingStart(entry), 0, static_cast<std::uint32_t>(entry)};
}

bool IsPendingKey(const OrderKey& key) {
  return key.low == 0;
}

// Makes sure the entry at `index` of the order is in its final place: when it
// is not, the next batch of the remaining entries (at least up to it) is
// selected and sorted, in the order of the name sort's keys. Batches double in
// size, so the first entries cost one pass over the directory and the whole
// order no more than a few passes more than a full sort.
void SelectUpTo(Search& search, std::size_t index) {
  if (index < search.selected || index >= search.order.size()) {
    return;
  }
  const std::size_t batch = std::max({kFirstBatch, search.selected, index + 1 - search.selected});
  for (;;) {
    const auto first = search.order.begin() + static_cast<std::ptrdiff_t>(search.selected);
    const auto end = search.order.begin() + static_cast<std::ptrdiff_t>(std::min(
                                                search.order.size(), search.selected + batch));
    std::nth_element(first, end - 1, search.order.end(), OrderKeyBefore);
    // A name waiting for its alias stands below all it may become: a batch
    // without one is final; one with some is selected again once they and
    // the names their aliases could meet have their aliases.
    std::vector<std::size_t> pending;
    for (auto key = first; key != end; ++key) {
      if (IsPendingKey(*key)) {
        pending.push_back(key->entry);
      }
    }
    if (pending.empty()) {
      std::sort(first, end, OrderKeyBefore);
      search.selected = static_cast<std::size_t>(end - search.order.begin());
      return;
    }
    search.names.AssignAliasesAlong(pending);
    const auto kept = std::remove_if(first, search.order.end(), [&search](OrderKey& key) {
      if (!IsPendingKey(key) || search.names.pending(key.entry)) {
        return false;
      }
      const std::string_view shown = search.names.shown(key.entry);
      if (shown.empty()) {
        return true;
      }
      key = NameSortKey(shown, IsHostDirectory(search, key.entry), key.entry);
      return false;
    });
    search.order.erase(kept, search.order.end());
    if (search.selected >= search.order.size()) {
      return;
    }
  }
}
