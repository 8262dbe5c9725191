// The VIOCALLS services: the 80 x 25 text screen of (character, attribute)
// cells. Rows and columns count from 0. Nothing is ever written outside the
// screen; each call returns 0, or 87 when its rectangle or position is off it.
#pragma once

#include "platform/os2types.h"

/// The screen's size in cells.
inline constexpr USHORT kScreenRows = 25;
inline constexpr USHORT kScreenColumns = 80;

/// Scrolls the rectangle (top, left, bottom, right) up by cbLines; the freed
/// lines take the fill cell (character, attribute). 0xFFFF for bottom, right or
/// cbLines means the last row, the last column, all lines.
USHORT VioScrollUp(USHORT usTopRow, USHORT usLeftCol, USHORT usBotRow, USHORT usRightCol,
                   USHORT cbLines, const BYTE* pbCell, HVIO hvio);

/// As VioScrollUp, scrolling down.
USHORT VioScrollDn(USHORT usTopRow, USHORT usLeftCol, USHORT usBotRow, USHORT usRightCol,
                   USHORT cbLines, const BYTE* pbCell, HVIO hvio);

/// Puts the cursor at row, column.
USHORT VioSetCurPos(USHORT usRow, USHORT usColumn, HVIO hvio);

/// Writes cb characters from row, column with one attribute; a write past the
/// last column goes on at the next row and stops at the end of the screen.
USHORT VioWrtCharStrAtt(const CHAR* pch, USHORT cb, USHORT usRow, USHORT usColumn,
                        const BYTE* pbAttr, HVIO hvio);

/// As VioWrtCharStrAtt, keeping the attributes the cells have.
USHORT VioWrtCharStr(const CHAR* pch, USHORT cb, USHORT usRow, USHORT usColumn, HVIO hvio);
