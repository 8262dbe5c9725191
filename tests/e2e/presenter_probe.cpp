// A program of the tests' own on the real terminal host. It paints the
// screen's five attributes and a few code-page glyphs (with the argument
// "late", after 300 ms of work), then reports every key
// it reads on row 8 ("KEY <count> CHAR <hex> SCAN <hex>"). Some keys also act:
//   b  beep                    w  "BUSY", compute 1.5 s, "DONE"
//   s  "SLEEPING", sleep 1.5 s, "AWAKE"      x  DosExit with result 3
//   f  a full screen of new text (not reported)
//   p  the list rows scrolled away and 21 new lines written (not reported)
//   c  one cell changed (not reported)
//   m  the cursor moved from its place to row 24, column 10, or back (not
//      reported)
//   k  a fault: the process aborts
//   n  the presenter's watch made to fail (too few descriptors allowed); the
//      next Esc read ends the probe with result 4
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/doscalls.h"
#include "platform/host/terminal_host.h"
#include "platform/kbdcalls.h"
#include "platform/platform.h"
#include "platform/viocalls.h"

namespace {

constexpr BYTE kAttributes[] = {0x47, 0x17, 0x9C, 0x06, 0x07};
constexpr USHORT kReportRow = 8;
constexpr USHORT kStateRow = 9;
constexpr USHORT kCursorRow = 12;
constexpr USHORT kCursorColumn = 34;
constexpr int kBusyTime_ms = 1500;

void WriteRow(USHORT row, const std::string& text, BYTE attribute) {
  std::string padded = text;
  padded.resize(kScreenColumns, ' ');
  VioWrtCharStrAtt(padded.data(), kScreenColumns, row, 0, &attribute, 0);
}

void PaintProbeScreen() {
  const BYTE blank[2] = {' ', 0x07};
  VioScrollUp(0, 0, 0xFFFF, 0xFFFF, 0xFFFF, blank, 0);
  char text[16];
  for (USHORT row = 0; row < 5; ++row) {
    std::snprintf(text, sizeof text, "ATTR %02X", kAttributes[row]);
    WriteRow(row, text, kAttributes[row]);
  }
  // The marker, e acute, a double box corner, light shade.
  const CHAR glyphs[] = {'\x10', '\x82', '\xC9', '\xB0', ' ', 'G', 'L', 'Y', 'P', 'H', 'S'};
  VioWrtCharStr(glyphs, sizeof glyphs, 5, 0, 0);
  WriteRow(kReportRow, "KEY 0000", 0x07);
  WriteRow(23, "KEY HELP", 0x47);
  WriteRow(24, std::string(79, '-') + "Z", 0x17);
  VioSetCurPos(kCursorRow, kCursorColumn, 0);
}

// Every cell changes: a frame like the viewer's, with new text everywhere.
void PaintFullScreen(int round) {
  char text[96];
  std::snprintf(text, sizeof text, " PROBE %d - FULL SCREEN%57s", round,
                "SYS DATE: 07/09/03 14:05");
  WriteRow(0, text, 0x47);
  WriteRow(1, "VOLSER: PROBE       04/25/88 13:05  (OS2/ID:01020304)      1,234,567 BYTES FREE ",
           0x17);
  for (USHORT row = 2; row <= 22; ++row) {
    std::snprintf(text, sizeof text, " ENTRY%03d %c%c%c   %8d  07/09/03  14:%02d  %02d",
                  row + round, 'A' + row % 26, 'B' + round % 20, 'C', row * 1000 + round, row,
                  round % 100);
    WriteRow(row, text, 0x06);
  }
  WriteRow(23, "<PGUP/DN> :SORT=<F1>NAME <F2>EXT <F3>SIZE <F4>DATE <F5>PRT <F9>REFRESH <ESC>EXIT",
           0x47);
  WriteRow(24, "C:\\PROBE\\*.*", 0x17);
}

// What a page change does: the list rows scrolled away, 21 lines written.
void ChangePage(int page) {
  const BYTE list_cell[2] = {' ', 0x06};
  VioScrollUp(2, 0, 22, 79, 21, list_cell, 0);
  char text[64];
  for (USHORT row = 2; row <= 22; ++row) {
    std::snprintf(text, sizeof text, "PAGE%02d%02d TXT   %10d  01/%02d/03  10:%02d", page, row,
                  page * 100000 + row, row, page % 60);
    std::string line = text;
    line.resize(42, ' ');
    VioWrtCharStr(line.data(), 42, row, 1, 0);
  }
}

void ComputeFor(int time_ms) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(time_ms);
  volatile unsigned long spins = 0;
  while (std::chrono::steady_clock::now() < until) {
    spins = spins + 1;
  }
}

}  // namespace

int main(int argc, char** argv) {
  TerminalHost host;
  Platform platform(host);
  InstallPlatform(&platform);
  std::string error;
  if (!host.Start(error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  if (argc > 1 && std::string(argv[1]) == "late") {
    ComputeFor(300);
  }
  PaintProbeScreen();
  int count = 0;
  int round = 0;
  bool watch_broken = false;
  bool cursor_moved = false;
  rlimit descriptors{};
  getrlimit(RLIMIT_NOFILE, &descriptors);
  for (;;) {
    KBDKEYINFO key{};
    KbdCharIn(&key, IO_WAIT, 0);
    if (watch_broken && key.chChar == 0x1B) {
      // The leak checker run at exit needs descriptors of its own.
      setrlimit(RLIMIT_NOFILE, &descriptors);
      DosExit(EXIT_PROCESS, 4);
    }
    switch (key.chChar) {
      case 'f':
        PaintFullScreen(++round);
        continue;
      case 'p':
        ChangePage(++round);
        continue;
      case 'm':
        cursor_moved = !cursor_moved;
        VioSetCurPos(cursor_moved ? 24 : kCursorRow, cursor_moved ? 10 : kCursorColumn, 0);
        continue;
      case 'c': {
        const CHAR mark = static_cast<CHAR>('0' + (++round % 10));
        VioWrtCharStr(&mark, 1, 5, 60, 0);
        continue;
      }
      default:
        break;
    }
    char text[64];
    std::snprintf(text, sizeof text, "KEY %04d CHAR %02X SCAN %02X", ++count, key.chChar,
                  key.chScan);
    WriteRow(kReportRow, text, 0x07);
    switch (key.chChar) {
      case 'b':
        DosBeep(2000, 50);
        break;
      case 'w':
        WriteRow(kStateRow, "BUSY", 0x07);
        ComputeFor(kBusyTime_ms);
        WriteRow(kStateRow, "DONE", 0x07);
        break;
      case 's':
        WriteRow(kStateRow, "SLEEPING", 0x07);
        DosSleep(kBusyTime_ms);
        WriteRow(kStateRow, "AWAKE", 0x07);
        break;
      case 'x':
        DosExit(EXIT_PROCESS, 3);
      case 'k':
        std::abort();
      case 'n': {
        // poll refuses more descriptors than the limit allows.
        rlimit limit = descriptors;
        limit.rlim_cur = 2;
        setrlimit(RLIMIT_NOFILE, &limit);
        watch_broken = true;
        break;
      }
      default:
        break;
    }
  }
}
