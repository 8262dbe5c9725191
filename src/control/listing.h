// The listing: the turn without the viewer, and the rows of the list as the printout prints them,
// handed to a sink.
#pragma once

#include "list/sorts.h"
#include "print/listing_rows.h"
#include "program_data.h"

/// One turn without the viewer, for a listing: the header step, the arena and
/// the read, then the list sorted by name and, when `sort` is another sort,
/// by that one too, as its key in the viewer would leave it.
void ReadListing(ProgramData& program, const ListSort& sort);

/// ReadListing with `sort`, then WriteListingRows to `sink`;
/// false when the sink refused a row. The caller reports a failed search
/// (SearchFailureNotice) and a list that is not whole (ListIncomplete).
bool WriteListing(ProgramData& program, const ListSort& sort, ListingRowSink& sink);
