// Printout test helpers: entry lists built by hand (records with a given
// name, size, attributes and stamp in a fresh arena), and the status row as the
// user sees it at the moments that matter.
#pragma once

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "program_data.h"
#include "support/entry_lists.h"
#include "support/fixtures.h"
#include "support/test_host.h"

/// An 80-character row: the text, then spaces.
std::array<CHAR, kRowLength> Row(std::string_view text);

/// Sets the title and volume rows to fixed example texts (a 2003 clock, the
/// volume 'DATA').
void SetExampleHeaderRows(ProgramData& program);

/// Row 24 as text and attributes (two hex digits a cell).
struct StatusRow {
  std::string text;
  std::string attributes;
  bool operator==(const StatusRow&) const = default;
};
std::ostream& operator<<(std::ostream& out, const StatusRow& row);

/// The status row of the installed platform now.
StatusRow CurrentStatusRow();
/// The status row during a printout: "PRINTING !" and, from column 18, the
/// message, all in the status attribute.
StatusRow PrintingStatus(const std::string& message = "");
/// The status row showing the path row.
StatusRow PathStatus(const ProgramData& program);

/// A test host that also keeps the status row as it stood at every pause.
class StatusWatchingHost : public TestHost {
 public:
  void Sleep(ULONG pause_ms) override;
  std::vector<StatusRow> status_at_sleep;
};
