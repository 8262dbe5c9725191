/*
 * Builds the status rows a test expects and reads the one on screen in the same form, so the two
 * compare with ==.
 */
#include "support/print_test_support.h"

#include <algorithm>
#include <cstring>

#include "list/directory_list.h"
#include "platform/platform.h"
#include "support/fixtures.h"

void SetExampleHeaderRows(ProgramData& program) {
  program.screen.TitleRow =
      Row(" DIRVIEW 0.1.0 - DIRECTORY VIEWER                       SYS DATE: 07/09/03 14:05");
  program.screen.VolumeRow =
      Row("VOLSER: DATA        04/25/88 13:05  (OS2/ID:01020304)      1,234,567 BYTES FREE ");
}

std::array<CHAR, kRowLength> Row(std::string_view text) {
  // Text longer than the row is cut at kRowLength; shorter text leaves the filled spaces behind
  // it.
  std::array<CHAR, kRowLength> row;
  row.fill(' ');
  std::memcpy(row.data(), text.data(), std::min<std::size_t>(text.size(), kRowLength));
  return row;
}

std::ostream& operator<<(std::ostream& out, const StatusRow& row) {
  return out << "'" << row.text << "' attributes " << row.attributes;
}

StatusRow CurrentStatusRow() {
  const Platform& platform = CurrentPlatform();
  return {ScreenRowText(platform, kStatusRow), ScreenRowAttributes(platform, kStatusRow)};
}

StatusRow PrintingStatus(const std::string& message) {
  // The literal is 10 characters and 8 spaces, which puts the message at column 18, counted from
  // 0.
  return {Text(Row("PRINTING !        " + message)), AttributeRun(StatusAttr)};
}

StatusRow PathStatus(const ProgramData& program) {
  return {Text(program.control.PathRow), AttributeRun(InfoAttr)};
}

void StatusWatchingHost::Sleep(ULONG pause_ms) {
  // The base call logs the pause first, so each status row pairs with the entry just added to
  // sleeps.
  TestHost::Sleep(pause_ms);
  status_at_sleep.push_back(CurrentStatusRow());
}
