// The listing printout on the printer device.
#pragma once

#include "program_data.h"

/// Prints the header rows and every entry in the list's order on "LPT1",
/// showing "PRINTING !" on the status row meanwhile and the path row after.
/// An open that fails, a write that fails and a printout lost on closing are
/// each shown on the status row with a tone and a 4-second pause. EntryCount
/// must be at least 1. The list, TopNode and the page on screen are not
/// changed.
void PrintListing(ProgramData& program);

/// Where the rows of a listing go, one at a time.
class ListingRowSink {
 public:
  virtual ~ListingRowSink() = default;
  /// Takes one row: its code-page text (empty for an empty line), without a
  /// line end. False stops the listing.
  virtual bool WriteRow(const CHAR* text, USHORT length) = 0;
};

/// Hands the listing's rows to `sink` in the printout's order: the title,
/// volume and path rows, an empty row, the entry line of every node from the
/// head of the list, an empty row. Returns false at the first row the sink
/// refuses, having sent nothing after it.
bool WriteListingRows(ProgramData& program, ListingRowSink& sink);
