// Reading the directory into the entry list, in a fresh arena each turn.
#pragma once

#include <string_view>

// The list's nodes are reached through NodeAt and ViewArena.
#include "list/arena_nodes.h"
#include "program_data.h"

/// Obtains the arena at its start size and prepares it for sub-allocation.
void AllocateArena(ProgramData& program);

/// Takes a fresh node, growing the arena in steps while it is full. Returns its
/// offset, or 0 when the arena cannot grow any further.
USHORT AllocateNode(ProgramData& program);

/// What ReadDirectory does once its first entries are read: how many, and the
/// routine it calls then.
struct FirstEntriesRead {
  USHORT count;
  void (*routine)(ProgramData& program);
};

/// Reads every entry matching the search buffer into the list, each name
/// normalised, and sets EntryCount, HeadNode, TailNode and TopNode. How the
/// opening ended goes to OpeningResult: the first search's result, or, for a
/// search path that did not fit and is not searched, ERROR_BUFFER_OVERFLOW,
/// or, when the current directory could not be had, DosQCurDir's failure. A
/// search that finds nothing leaves the list empty; without an arena that
/// holds even the first entry, OpeningResult is ERROR_NOT_ENOUGH_MEMORY; when
/// the arena fills up, reading stops with the entries that fit, the search is
/// closed and ListIncomplete is set. When a later DosFindNext fails otherwise
/// than at the end (memory that ran out), reading stops with the entries read
/// so far, the search is closed and ReadStopResult holds the failure.
///
/// With `first_entries`, its routine is called once, as soon as the list
/// holds `count` entries that came in the name sort's order (no name field
/// greater than the next one's), before the search goes on: the list is then
/// linked from HeadNode to its newest node, whose next is none, and TailNode
/// is not yet set. Returns true when the routine was called and every entry
/// read came in that order, so that sorting by name leaves the list as it is;
/// false otherwise, and always without `first_entries`.
bool ReadDirectory(ProgramData& program, const FirstEntriesRead* first_entries = nullptr);

/// What the status row says about the first search when it failed: "PATH NOT
/// FOUND !" (3), "ACCESS DENIED !" (5), "NOT ENOUGH MEMORY !" (8), "INVALID
/// DRIVE !" (15), "PATH TOO LONG !" (111), "SEARCH FAILED !" for any other
/// failure; empty when the search succeeded or merely matched nothing (18, or
/// 2).
std::string_view SearchFailureNotice(const ListData& list);

/// What the status row says after the first page when reading stopped at a
/// failed DosFindNext, in the words of SearchFailureNotice ("NOT ENOUGH
/// MEMORY !" for 8); empty when reading went to the end.
std::string_view ReadStopNotice(const ListData& list);

/// What the list's state has the status row say of its search: the first
/// search's notice when it failed, else the stopped reading's; empty when
/// neither. Never fails.
std::string_view ListFailureNotice(const ListData& list);

/// The host's cause of a failure whose notice alone does not say it, for the
/// listing's message: "too many open files" for 4 (whose notice is "SEARCH
/// FAILED !"); empty otherwise.
std::string_view SearchFailureCause(const ListData& list);

/// Rewrites the result record's name into its 12-character form: a
/// directory's name padded to 12, any other name as 8 + "." + 3.
void NormalizeEntryName(FindRecord& record);
