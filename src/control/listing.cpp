#include "control/listing.h"

#include "control/main_cycle.h"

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

bool WriteListing(ProgramData& program, const ListSort& sort, ListingRowSink& sink) {
  ReadListing(program, sort);
  return WriteListingRows(program, sink);
}
