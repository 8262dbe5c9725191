#include "control/main_cycle.h"

#include <algorithm>
#include <cstring>

#include "control/search_spec.h"
#include "list/directory_list.h"
#include "list/sorts.h"
#include "platform/doscalls.h"
#include "screen/header_rows.h"
#include "screen/viewer.h"

namespace {

// Label, volume date and volume time of the volume row.
constexpr std::size_t kVolumeFieldsColumn = 8;
constexpr std::size_t kVolumeFieldsWidth = 27;

// The file-system buffers are cleared by their length words, which are the
// lengths the queries are given; they start as the buffers' sizes.
static_assert(ScreenData{}.VolumeInfoLength == sizeof ScreenData{}.VolumeInfo);
static_assert(ScreenData{}.AllocationInfoLength == sizeof ScreenData{}.AllocationInfo);

// Zeroes a buffer by its length word, never past its size.
void ClearByLength(void* buffer, USHORT length, std::size_t size) {
  std::memset(buffer, 0, std::min<std::size_t>(length, size));
}

}  // namespace

void StartProgram(ProgramData& program, SEL environment, USHORT command_line_offset) {
  BuildSearchSpec(program, environment, command_line_offset);
  MainCycle(program);
}

void BuildSearchSpec(ProgramData& program, SEL environment, USHORT command_line_offset) {
  const auto* command_line = static_cast<const CHAR*>(MAKEP(environment, command_line_offset));
  program.control.ArgumentLength =
      command_line == nullptr ? 0 : CaptureArgument(program, command_line);
  UppercaseArgument(program);
  BuildPosition position = ResolveDrive(program);
  position = ResolveDirectory(program, position);
  AppendPattern(program, position);
  PublishSearchSpec(program);
}

void MainCycle(ProgramData& program) {
  for (;;) {
    BuildTitleDateTime(program);
    BuildVolumeRow(program);
    AllocateArena(program);
    ReadDirectory(program);
    if (RunViewer(program) != kOutcomeRefresh) {
      DosExit(EXIT_PROCESS, 0);
    }
    ResetForRefresh(program);
  }
}

void ReadListing(ProgramData& program, void (*sort)(ProgramData&)) {
  BuildTitleDateTime(program);
  BuildVolumeRow(program);
  AllocateArena(program);
  ReadDirectory(program);
  ListData& list = program.list;
  if (list.EntryCount == 0) {
    return;
  }
  list.TopNode = list.HeadNode;
  SortByName(program);
  if (sort != nullptr && sort != SortByName) {
    list.TopNode = list.HeadNode;
    sort(program);
  }
}

void ResetForRefresh(ProgramData& program) {
  ListData& list = program.list;
  ScreenData& screen = program.screen;
  DosFreeSeg(list.ArenaSelector);
  list.SearchHandle = HDIR_SYSTEM;
  list.EntryCount = 0;
  list.HeadNode = 0;
  list.TailNode = 0;
  list.TopNode = 0;
  list.ArenaSelector = 0;
  list.ArenaSize = 0;
  list.SearchCount = 1;
  list.ListIncomplete = false;
  list.FirstSearchResult = NO_ERROR;
  ClearByLength(&screen.AllocationInfo, screen.AllocationInfoLength, sizeof screen.AllocationInfo);
  ClearByLength(&screen.VolumeInfo, screen.VolumeInfoLength, sizeof screen.VolumeInfo);
  std::memset(screen.VolumeRow.data() + kVolumeFieldsColumn, ' ', kVolumeFieldsWidth);
}
