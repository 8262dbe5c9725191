// The terminal as curses drives it: every curses call of the program is made
// here. Only one thread may use an open CursesTerminal.
#pragma once

#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/terminal/key_map.h"

class CursesTerminal {
 public:
  CursesTerminal() = default;
  CursesTerminal(const CursesTerminal&) = delete;
  CursesTerminal& operator=(const CursesTerminal&) = delete;

  /// Takes the user's character set for the process; before any other thread
  /// that reads the locale starts, and before Open. Never fails.
  static void TakeLocale();

  /// Has curses build its table of capability names now, which it otherwise
  /// builds at its first lookup of a name and cannot do without: where memory
  /// has run out by then, curses reads the table it could not make and the
  /// process faults. Before any other thread starts. False with a one-line
  /// reason when the memory for the table cannot be had.
  static bool PrepareCapabilityNames(std::string& error);

  /// Takes over the terminal on standard input and output (the locale's
  /// character set, taken by TakeLocale, the alternate screen, keys one at a time without echo or
  /// flow control, Esc told from an escape sequence within 25 ms). False with
  /// a one-line reason when the terminal cannot be used; it is then left as
  /// it was. Nothing is sent to the terminal before the first paint.
  bool Open(std::string& error);

  /// Gives the terminal back as it was found. Safe to call when not open.
  void Close();

  /// Shows the cells and the cursor at the top left; only what changed since
  /// the last paint is sent, in one write where curses's buffer holds it
  /// (about 2 KB on 80 x 25). A terminal of 24 rows shows the screen without
  /// its key-help row (row 23), the rows below it one row up; one smaller
  /// than 80 x 24 shows one line saying so instead.
  void Paint(const ScreenCells& screen);

  /// Takes the terminal's new size; the next paint redraws everything.
  void Resize();

  /// Gives the terminal back for a suspension, and takes it again after one
  /// (the next paint redraws everything).
  void Suspend();
  void Resume();

  /// Rings the bell.
  void Bell();

  /// Reads every key waiting on the terminal and appends it: a key the
  /// keyboard table names as its codes, any other key or escape sequence as
  /// one unnamed key. Resizes, mouse reports and the terminal's answers give
  /// no key. Returns the number of characters and key codes read.
  int ReadKeys(std::vector<PcKey>& keys);

  /// The descriptor that becomes readable when keys wait.
  int InputDescriptor() const;

  /// The bytes that leave the terminal usable (normal screen, cursor shown,
  /// keypad and colours reset), for a crash handler that cannot call curses.
  const std::string& ResetBytes() const { return reset_bytes_; }

 private:
  // Takes the terminal back from curses's ended state before an update.
  void TakeTerminal();
  void ReadAfterEscape(std::vector<PcKey>& keys);
  // A key curses decoded, with Alt when an Esc came right before it.
  void AddCursesKey(int code, bool after_escape, std::vector<PcKey>& keys);
  void AddTypedCharacter(char32_t character, std::vector<PcKey>& keys);
  void SkipMouseReport();
  void PaintTooSmall();
  short PairOfStyle(int foreground, int background) const;

  bool open_ = false;
  // Whether curses has the terminal (alternate screen, keypad mode) now.
  bool taken_ = false;
  // Whether it was given back for a suspension (not yet taken since).
  bool suspended_ = false;
  // The stream curses writes the terminal through; open for the process's life.
  std::FILE* output_ = nullptr;
  bool utf8_ = false;
  bool colours_ = false;
  bool bright_colours_ = false;
  bool redraw_all_ = true;
  bool too_small_shown_ = false;
  // Whether the cells shown leave the key-help row out.
  bool short_shown_ = false;
  bool mouse_reports_with_numbers_ = false;
  std::array<wchar_t, 256> glyphs_{};
  ScreenCells shown_;
  std::string reset_bytes_;
};
