// The viewer: the list a page at a time, and the keys that page, sort, print,
// refresh and leave.
#pragma once

#include "list/sorts.h"
#include "program_data.h"

/// Paints the screen, opens the list sorted by name (and then, without a sort
/// message, in the `opening` order when that is another) and serves keys
/// until F9 (returns kOutcomeRefresh) or Esc (returns kOutcomeExit, the
/// screen blanked). With `first_page_shown`, ShowFirstPage has painted the
/// screen already and the list is in name order: only the notices follow.
USHORT RunViewer(ProgramData& program, const ListSort& opening = kListSorts.front(),
                 bool first_page_shown = false);

/// The opening paint of a list read in name order, for the read to call as
/// soon as the list holds a page's entries: the frame and the page from
/// HeadNode, shown at once while the rest is read.
void ShowFirstPage(ProgramData& program);

/// Shows up to a page of entries from TopNode on rows 2-22, column 1, and sets
/// BottomNode.
void ShowPage(ProgramData& program);
