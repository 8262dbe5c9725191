// The rows of the listing as the printout prints them, handed to a sink: for
// the printer, and for the listing on standard output.
#pragma once

#include <string>

#include "program_data.h"

/// Where the rows of a listing go, one at a time.
class ListingRowSink {
 public:
  virtual ~ListingRowSink() = default;
  /// Takes one row: its code-page text (empty for an empty line), without a
  /// line end. False stops the listing.
  virtual bool WriteRow(const CHAR* text, USHORT length) = 0;
  /// Takes the entry line of `record` (a node's, its name normalised) as
  /// WriteRow takes a row; the record is there for a sink that says more
  /// about the entry.
  virtual bool WriteEntryRow(const CHAR* text, USHORT length, const FindRecord& /*record*/) {
    return WriteRow(text, length);
  }
};

/// The name the search gave an entry, from its record's normalised name (12
/// characters): a directory's name, or a file's base and its extension after
/// a dot when there is one, without their padding.
std::string ShownNameOfEntry(const FindRecord& record);

/// Hands the listing's rows to `sink` in the printout's order: the title,
/// volume and path rows, an empty row, the entry line of every node from the
/// head of the list (to WriteEntryRow), an empty row. Returns false at the first row the sink
/// refuses, having sent nothing after it.
bool WriteListingRows(ProgramData& program, ListingRowSink& sink);
