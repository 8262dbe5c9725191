/*
 * Reads one list without running the viewer, sorts it unless it is empty, and afterwards words its
 * failures from program.list.
 */
#include "control/listing.h"

#include "control/main_cycle.h"
#include "list/directory_list.h"

void ReadListing(ProgramData& program, const ListSort& sort) {
  ReadTurn(program);
  if (program.list.EntryCount != 0) {
    SortForOpening(program, sort);
  }
}

ListingNotices NoticesOfListing(const ProgramData& program) {
  return {SearchFailureNotice(program.list), SearchFailureCause(program.list),
          ListFailureNotice(program.list)};
}
