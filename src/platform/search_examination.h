// The examination of a search's entries on the host: once before the order is
// made for the entries whose kind the listing did not give, and ahead of the
// program on the search's threads as the order is handed out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/os2types.h"

struct ExaminedEntry;
struct Search;

/// Examines the candidates (entries of the search's names) whose kind the
/// listing did not give, each once, on the search's threads where the machine
/// has more than one core. Throws std::bad_alloc when memory runs out.
void ExamineUnknownKinds(Search& search, const std::vector<std::uint32_t>& candidates);

/// The examination of an entry made before the order, or null.
const ExaminedEntry* ExaminedAhead(const Search& search, std::size_t i);

/// True when the entry is a directory, links followed: the listing's word, or
/// where it has none, the entry's status (a broken link is none, nor is an
/// entry that cannot be examined).
bool IsHostDirectory(const Search& search, std::size_t i);

/// Fills the record of the entry at `index` of the search's order, examined
/// ahead or here, letting the search's threads go on ahead of it; false when
/// the entry no longer exists. Throws std::bad_alloc when the order cannot be
/// selected for lack of memory.
bool DescribeOrderedEntry(Search& search, std::size_t index, FILEFINDBUF& record);
