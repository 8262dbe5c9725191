#include "screen/viewer.h"

#include <cstdio>
#include <string_view>

#include "list/directory_list.h"
#include "list/sorts.h"
#include "platform/doscalls.h"
#include "platform/kbdcalls.h"
#include "platform/viocalls.h"
#include "print/printout.h"
#include "screen/entry_line.h"
#include "screen/header_rows.h"

namespace {

// A key as its scan code (high byte) and character code (low byte).
constexpr USHORT KeyCode(BYTE scan, BYTE character = 0) {
  return static_cast<USHORT>(scan << 8 | character);
}
constexpr USHORT kKeyF5 = KeyCode(0x3F);
constexpr USHORT kKeyF9 = KeyCode(0x43);
constexpr USHORT kKeyHome = KeyCode(0x47);
constexpr USHORT kKeyPgUp = KeyCode(0x49);
constexpr USHORT kKeyEnd = KeyCode(0x4F);
constexpr USHORT kKeyPgDn = KeyCode(0x51);
constexpr BYTE kEscCharacter = 0x1B;
// The keyboard's handle: the program's one keyboard.
constexpr HKBD kKeyboard = 0;

constexpr USHORT kBeepFrequency_hz = 2000;
constexpr USHORT kBeepLength_ms = 50;

constexpr std::string_view kRefreshMessage = "REFRESHING LIST !     ";

USHORT NextNode(const ProgramData& program, USHORT node) {
  return NodeAt(program, node).next;
}
USHORT PreviousNode(const ProgramData& program, USHORT node) {
  return NodeAt(program, node).previous;
}

bool EntryFollowsPage(const ProgramData& program) {
  return NextNode(program, program.screen.BottomNode) != 0;
}

bool PageIsFirst(const ProgramData& program) {
  return PreviousNode(program, program.list.TopNode) == 0;
}

// Moves TopNode a page forward or back, or as far as the list goes.
void StepTopNode(ProgramData& program, bool forward) {
  USHORT& top = program.list.TopNode;
  for (USHORT k = 0; k < kPageSize; ++k) {
    const USHORT next = forward ? NextNode(program, top) : PreviousNode(program, top);
    if (next == 0) {
      break;
    }
    top = next;
  }
}

// Sorts the whole list and shows it from its first entry.
void SortAndShow(ProgramData& program, const ListSort& sort) {
  program.list.TopNode = program.list.HeadNode;
  RunSort(program, sort);
  ShowPage(program);
}

// Blanks the list area, scrolling it by a whole page either way.
void ClearListArea(bool up) {
  if (up) {
    VioScrollUp(kFirstListRow, 0, kLastListRow, kScreenColumns - 1, kPageSize, ListCell.data(),
                kScreen);
  } else {
    VioScrollDn(kFirstListRow, 0, kLastListRow, kScreenColumns - 1, kPageSize, ListCell.data(),
                kScreen);
  }
}

// Writes a notice on the blanked status row and beeps once; it stays until a
// status action puts the path row back.
void ShowNotice(const ProgramData& program, std::string_view notice) {
  ShowStatusMessage(program, notice);
  DosBeep(kBeepFrequency_hz, kBeepLength_ms);
}

// Tells that the arena filled up before the directory was read to its end,
// why the first search failed, or why reading stopped before the end. True
// when a notice was shown.
bool ReportListState(const ProgramData& program) {
  if (program.list.ListIncomplete) {
    char message[kRowLength + 1];
    const int length = std::snprintf(message, sizeof message, "LIST FULL - ONLY %u ENTRIES SHOWN !",
                                     unsigned{program.list.EntryCount});
    ShowNotice(program, {message, static_cast<std::size_t>(length)});
    return true;
  }
  const std::string_view notice = ListFailureNotice(program.list);
  if (notice.empty()) {
    return false;
  }
  ShowNotice(program, notice);
  return true;
}

}  // namespace

void ShowPage(ProgramData& program) {
  USHORT node = program.list.TopNode;
  for (USHORT row = kFirstListRow; row <= kLastListRow && node != 0; ++row) {
    FormatEntryLine(program, NodeAt(program, node).record);
    VioWrtCharStr(program.screen.LineBuffer.data(), kLineLength, row, 1, kScreen);
    program.screen.BottomNode = node;
    node = NextNode(program, node);
  }
}

void ShowFirstPage(ProgramData& program) {
  DrawScreen(program);
  program.list.TopNode = program.list.HeadNode;
  ShowPage(program);
  // A sleep of no time brings the screen up to date and goes on at once.
  DosSleep(0);
}

USHORT RunViewer(ProgramData& program, const ListSort& opening, bool first_page_shown) {
  ListData& list = program.list;
  if (!first_page_shown) {
    DrawScreen(program);
    if (list.EntryCount > 0) {
      SortForOpening(program, opening);
      ShowPage(program);
    }
  }
  const bool notice_shown = ReportListState(program);
  for (;;) {
    KBDKEYINFO key{};
    KbdCharIn(&key, IO_WAIT, kKeyboard);
    const USHORT code = KeyCode(key.chScan, key.chChar);
    if (code == kKeyF9) {
      if (notice_shown) {
        // The notice may still be up: the message goes over the path row, as
        // it does on any other turn.
        ShowPathRow(program);
      }
      VioWrtCharStrAtt(kRefreshMessage.data(), static_cast<USHORT>(kRefreshMessage.size()),
                       kStatusRow, 0, &StatusAttr, kScreen);
      return kOutcomeRefresh;
    }
    if (key.chChar == kEscCharacter) {
      VioScrollUp(0, 0, kWholeScreen, kWholeScreen, kWholeScreen, ExitCell.data(), kScreen);
      return kOutcomeExit;
    }
    if (list.EntryCount == 0) {
      continue;
    }
    switch (code) {
      case kKeyPgUp:
        if (!PageIsFirst(program)) {
          StepTopNode(program, false);
          ClearListArea(false);
          ShowPage(program);
        }
        break;
      case kKeyPgDn:
        if (EntryFollowsPage(program)) {
          StepTopNode(program, true);
          ClearListArea(true);
          ShowPage(program);
        }
        break;
      case kKeyHome:
        if (!PageIsFirst(program)) {
          list.TopNode = list.HeadNode;
          ClearListArea(false);
          ShowPage(program);
        }
        break;
      case kKeyEnd:
        if (EntryFollowsPage(program)) {
          USHORT pages = static_cast<USHORT>(list.EntryCount / kPageSize);
          if (list.EntryCount % kPageSize == 0) {
            --pages;
          }
          list.TopNode = list.HeadNode;
          for (unsigned k = 0; k < unsigned{pages} * kPageSize; ++k) {
            list.TopNode = NextNode(program, list.TopNode);
          }
          ClearListArea(true);
          ShowPage(program);
        }
        break;
      case kKeyF5:
        PrintListing(program);
        break;
      default:
        if (const ListSort* sort = SortOfKey(key.chScan, key.chChar); sort != nullptr) {
          SortAndShow(program, *sort);
        } else {
          DosBeep(kBeepFrequency_hz, kBeepLength_ms);
        }
        break;
    }
  }
}
