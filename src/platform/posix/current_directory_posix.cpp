/*
 * Walks the drive's current directory one component at a time, turning each host name into the
 * form the program sees and joining the results with '\'.
 */
#include "platform/posix/current_directory_posix.h"

#include <string_view>
#include <vector>

#include "platform/names/codepage.h"
#include "platform/names/short_names.h"
#include "platform/posix/paths_posix.h"

namespace {

constexpr char kSubstitute = '_';

}  // namespace

std::string ProgramCurrentDirectory(const Drive& drive, bool short_form) {
  std::string text;
  std::string parent = drive.host_root;
  for (const std::string& host_name : SplitHostPath(drive.current_directory, "/")) {
    std::string code_page;
    const bool converts = Utf8ToCodePage(host_name, code_page, kSubstitute);
    std::string shown;
    if (converts &&
        (short_form ? IsValidShortName(code_page) : code_page.find('\\') == std::string::npos)) {
      shown = std::move(code_page);
    } else {
      // Only this branch opens the parent directory; a name that passes the test above costs no
      // lookup.
      shown = ShownNameOf(OpenHostDirectory(parent), host_name);
    }
    if (!text.empty()) {
      text += '\\';
    }
    text += shown;
    // Extended by the host name, not the shown one, since the next lookup needs a real host path.
    parent = JoinHostPath(parent, host_name);
  }
  return text;
}
