// The order in which a directory search gives its entries: the name sort's
// (each entry's shown name as a 12-byte key, compared as code-page bytes),
// put together a batch at a time so that the first entries of a huge
// directory come without sorting it whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

class DirectoryNames;
struct Search;

/// An entry that may match: the key of the name sort for its shown name (12
/// bytes) as numbers that order as the keys do, and its index.
struct OrderKey {
  std::uint64_t high;
  std::uint32_t low;
  std::uint32_t entry;
};

/// The key by which the name sort orders an entry: a directory's name padded
/// with spaces to 12 bytes; a file's base padded to 8, a dot and its extension
/// padded to 3. `entry` is the entry's index among the directory's names.
OrderKey NameSortKey(std::string_view shown, bool directory, std::size_t entry);

/// True when key a comes before key b (equal keys in the order of their
/// entries).
bool OrderKeyBefore(const OrderKey& a, const OrderKey& b);

/// The key that stands for a name waiting for its alias: below the key of
/// every alias it may get, and never equal to a name's key.
OrderKey PendingKey(const DirectoryNames& names, std::size_t entry);

/// True for a key PendingKey gave.
bool IsPendingKey(const OrderKey& key);

/// Makes sure the search's order is final up to and including position
/// `index`: where it is not yet, the next batch of the remaining entries is
/// selected and sorted (giving their aliases to the pending names in it).
/// Names that get no alias leave the order. Throws std::bad_alloc when the
/// memory for the batch or an alias cannot be had.
void SelectUpTo(Search& search, std::size_t index);
