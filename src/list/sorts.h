// The four sorts of the entry list. Each sorts the list from TopNode (the
// caller sets it to HeadNode) while the status row names the sort, into
// exactly the order of an exchange sort (equal keys included), and moves
// records between nodes, never links. EntryCount must be at least 1. The work
// takes a few arrays of the list's length for the time of the sort.
#pragma once

#include "program_data.h"

void SortByName(ProgramData& program);
void SortByExt(ProgramData& program);
void SortBySize(ProgramData& program);
void SortByDateTime(ProgramData& program);

/// The orders of the four sorts.
enum class SortOrder : BYTE { kName, kExtension, kSize, kDateTime };

/// Sorts the list from TopNode into the order the sort of `order` gives, but
/// writes nothing on the status row: for a list sorted before its first page
/// is shown. EntryCount must be at least 1.
void SortQuietly(ProgramData& program, SortOrder order);
