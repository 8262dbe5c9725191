// The text screen services on the platform's cell buffer.
#include "platform/platform.h"
#include "platform/viocalls.h"

namespace {

struct Rectangle {
  USHORT top, left, bottom, right;
};

// Clamps the rectangle to the screen; false when nothing of it is on it.
bool ClampRectangle(USHORT top, USHORT left, USHORT bottom, USHORT right, Rectangle& out) {
  out.top = top;
  out.left = left;
  out.bottom = bottom >= kScreenRows ? kScreenRows - 1 : bottom;
  out.right = right >= kScreenColumns ? kScreenColumns - 1 : right;
  return top <= out.bottom && left <= out.right;
}

// Moves the rectangle's rows by `lines` (up when positive) and fills the freed
// rows with the cell.
USHORT Scroll(USHORT top, USHORT left, USHORT bottom, USHORT right, USHORT lines, const BYTE* fill,
              bool up) {
  Rectangle r{};
  if (fill == nullptr || !ClampRectangle(top, left, bottom, right, r)) {
    return ERROR_INVALID_PARAMETER;
  }
  Platform& platform = CurrentPlatform();
  auto& cells = platform.screen.cells;
  const int height = r.bottom - r.top + 1;
  const int shift = lines >= height ? height : lines;
  const Cell blank{fill[0], fill[1]};
  for (int k = 0; k < height; ++k) {
    // Walk in the direction that never reads a row already overwritten.
    const int row = up ? r.top + k : r.bottom - k;
    const int source = up ? row + shift : row - shift;
    const bool from_inside = k + shift < height;
    for (int column = r.left; column <= r.right; ++column) {
      cells[row][column] = from_inside ? cells[source][column] : blank;
    }
  }
  platform.host.ScreenChanged(platform.screen);
  return NO_ERROR;
}

// Writes text from row, column on, wrapping at the last column and stopping at
// the end of the screen; with attribute == nullptr the cells keep theirs.
USHORT Write(const CHAR* text, USHORT count, USHORT row, USHORT column, const BYTE* attribute) {
  if (row >= kScreenRows || column >= kScreenColumns || text == nullptr) {
    return ERROR_INVALID_PARAMETER;
  }
  Platform& platform = CurrentPlatform();
  std::size_t position = std::size_t{row} * kScreenColumns + column;
  constexpr std::size_t kEnd = std::size_t{kScreenRows} * kScreenColumns;
  for (USHORT i = 0; i < count && position < kEnd; ++i, ++position) {
    Cell& cell = platform.screen.cells[position / kScreenColumns][position % kScreenColumns];
    cell.character = static_cast<BYTE>(text[i]);
    if (attribute != nullptr) {
      cell.attribute = *attribute;
    }
  }
  platform.host.ScreenChanged(platform.screen);
  return NO_ERROR;
}

}  // namespace

USHORT VioScrollUp(USHORT usTopRow, USHORT usLeftCol, USHORT usBotRow, USHORT usRightCol,
                   USHORT cbLines, const BYTE* pbCell, HVIO /*hvio*/) {
  return Scroll(usTopRow, usLeftCol, usBotRow, usRightCol, cbLines, pbCell, true);
}

USHORT VioScrollDn(USHORT usTopRow, USHORT usLeftCol, USHORT usBotRow, USHORT usRightCol,
                   USHORT cbLines, const BYTE* pbCell, HVIO /*hvio*/) {
  return Scroll(usTopRow, usLeftCol, usBotRow, usRightCol, cbLines, pbCell, false);
}

USHORT VioSetCurPos(USHORT usRow, USHORT usColumn, HVIO /*hvio*/) {
  if (usRow >= kScreenRows || usColumn >= kScreenColumns) {
    return ERROR_INVALID_PARAMETER;
  }
  Platform& platform = CurrentPlatform();
  platform.screen.cursor_row = usRow;
  platform.screen.cursor_column = usColumn;
  platform.host.ScreenChanged(platform.screen);
  return NO_ERROR;
}

USHORT VioWrtCharStrAtt(const CHAR* pch, USHORT cb, USHORT usRow, USHORT usColumn,
                        const BYTE* pbAttr, HVIO /*hvio*/) {
  if (pbAttr == nullptr) {
    return ERROR_INVALID_PARAMETER;
  }
  return Write(pch, cb, usRow, usColumn, pbAttr);
}

USHORT VioWrtCharStr(const CHAR* pch, USHORT cb, USHORT usRow, USHORT usColumn, HVIO /*hvio*/) {
  return Write(pch, cb, usRow, usColumn, nullptr);
}
