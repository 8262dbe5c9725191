// The listing: the turn without the viewer, and the rows of the list as the printout prints them,
// handed to a sink (print/listing_rows.h, made known here: the process reaches the program only
// through control/).
#pragma once

#include <string_view>

#include "list/sorts.h"
#include "print/listing_rows.h"
#include "program_data.h"

/// One turn without the viewer, for a listing: the header step, the arena and
/// the read, then the list sorted by name and, when `sort` is another sort,
/// in its order too, as the viewer opening in `sort` shows it.
void ReadListing(ProgramData& program, const ListSort& sort);

/// What the listing's read leaves to say, in the status row's words.
struct ListingNotices {
  /// The failed search's notice; empty when the search did not fail.
  std::string_view failure;
  /// The host's cause where the notice does not give it; empty otherwise.
  std::string_view cause;
  /// The failed search's notice, else that of a read that stopped at a failed
  /// DosFindNext after the first entries; empty when neither.
  std::string_view shown;
};

/// The notices of the list as ReadListing left it (SearchFailureNotice,
/// SearchFailureCause, ListFailureNotice). Never fails.
ListingNotices NoticesOfListing(const ProgramData& program);
