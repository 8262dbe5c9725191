#include "control/listing.h"

#include "control/main_cycle.h"
#include "list/directory_list.h"

void ReadListing(ProgramData& program, const ListSort& sort) {
  ReadTurn(program);
  ListData& list = program.list;
  if (list.EntryCount == 0) {
    return;
  }
  list.TopNode = list.HeadNode;
  RunSort(program, kListSorts.front());
  if (&sort != &kListSorts.front()) {
    list.TopNode = list.HeadNode;
    RunSort(program, sort);
  }
}

ListingNotices NoticesOfListing(const ProgramData& program) {
  return {SearchFailureNotice(program.list), SearchFailureCause(program.list),
          ReadStopNotice(program.list)};
}
