#include "platform/host/curses_terminal.h"

#include <curses.h>
#include <fcntl.h>
#include <langinfo.h>
#include <sys/ioctl.h>
#include <term.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>

#include "platform/host/curses_keys.h"
#include "platform/names/codepage.h"
#include "platform/terminal/cell_style.h"

namespace {

// A terminal one row short of the screen shows it without its key-help row,
// the one row whose text never changes: the rows below it move up by one.
constexpr int kLeastRows = kScreenRows - 1;
constexpr int kRowLeftOut = 23;

// The terminal row a screen row is drawn on; -1 for the row left out.
int TerminalRowOf(int row, bool short_terminal) {
  if (!short_terminal || row < kRowLeftOut) {
    return row;
  }
  return row == kRowLeftOut ? -1 : row - 1;
}

// A terminfo string that the terminal has.
bool HasString(const char* capability) {
  const char* value = tigetstr(capability);
  return value != nullptr && value != reinterpret_cast<const char*>(-1);
}

std::string StringOf(const char* capability) {
  return HasString(capability) ? std::string(tigetstr(capability)) : std::string();
}

// The described terminal is a screen whose cursor can be placed.
bool UsableTerminal() {
  return tigetflag("hc") <= 0 && HasString("cup");
}

}  // namespace

// curses' builder of its table of terminfo capability names (or, when asked,
// of termcap's): its terminfo library exports it, under the same version
// since 1999, but only a header of curses' own build declares it. Null when
// the table's memory cannot be had.
extern "C" const void* _nc_get_table(bool termcap);

#if defined(__SANITIZE_ADDRESS__)
// When newterm fails, curses keeps the screen it began for good; the process
// ends soon after. The leak checker is told so, and nothing else.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:new_prescr\n";
}
// ... and says nothing of it, on a terminal that shows nothing else.
extern "C" const char* __lsan_default_options() {
  return "print_suppressions=0";
}
#endif

void CursesTerminal::TakeLocale() {
  std::setlocale(LC_CTYPE, "");
}

bool CursesTerminal::PrepareCapabilityNames(std::string& error) {
  if (_nc_get_table(false) == nullptr) {
    error = "dirview: not enough memory for the terminal";
    return false;
  }
  return true;
}

bool CursesTerminal::Open(std::string& error) {
  utf8_ = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;

  const char* term = std::getenv("TERM");
  if (term == nullptr || *term == '\0') {
    error = "dirview: TERM is not set, so the terminal cannot be driven";
    return false;
  }
  // curses writes to a descriptor of its own on the terminal, so that what it
  // sends while it is set up can be held back (below).
  const int output_fd = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0);
  output_ = output_fd < 0 ? nullptr : fdopen(output_fd, "w");
  if (output_ == nullptr) {
    if (output_fd >= 0) {
      close(output_fd);
    }
    error = std::string("dirview: cannot write to the terminal: ") + std::strerror(errno);
    return false;
  }
  use_env(FALSE);
  use_tioctl(TRUE);
  // The terminal's description is read once, here; nothing is sent to the
  // terminal before the first update, so it is looked at before that.
  SCREEN* screen = newterm(nullptr, output_, stdin);
  if (screen == nullptr) {
    // curses refuses a generic type such as "dumb": the description says why.
    int setup_error = 0;
    // The terminal type is quoted escaped, as arguments are.
    if (setupterm(nullptr, output_fd, &setup_error) != OK) {
      // A description that could not be read for want of a descriptor is no
      // unknown type.
      const int probe = open("/dev/null", O_RDONLY | O_CLOEXEC);
      const int probe_error = errno;
      if (probe >= 0) {
        close(probe);
      }
      error = probe < 0 && (probe_error == EMFILE || probe_error == ENFILE)
                  ? std::string("dirview: cannot read the terminal's description: ") +
                        std::strerror(probe_error)
                  : "dirview: the terminal type " + QuotedForMessage(term) + " is unknown";
    } else {
      const bool usable = UsableTerminal();
      del_curterm(cur_term);
      // The description reads now, and the terminal can be driven: what curses
      // lacked a moment before (a descriptor) was held elsewhere in the
      // process, by the program's thread, which reads the directory
      // meanwhile. Once more.
      if (usable) {
        screen = newterm(nullptr, output_, stdin);
      }
      if (screen == nullptr) {
        error = usable ? "dirview: cannot use the terminal (TERM=" + EscapedForMessage(term) + ")"
                       : "dirview: the terminal type " + QuotedForMessage(term) +
                             " cannot place the cursor";
      }
    }
    if (screen == nullptr) {
      std::fclose(output_);
      output_ = nullptr;
      return false;
    }
  }
  mouse_reports_with_numbers_ = StringOf("kmous").ends_with('<');
  reset_bytes_ = StringOf("sgr0") + StringOf("cnorm") + StringOf("rmkx") + StringOf("rmcup");
  if (!UsableTerminal()) {
    // The set-up changed only the terminal's modes: they go back.
    reset_shell_mode();
    delscreen(screen);
    std::fclose(output_);
    output_ = nullptr;
    error = "dirview: the terminal type " + QuotedForMessage(term) + " cannot place the cursor";
    return false;
  }
  cbreak();  // Ctrl-C stays a signal
  noecho();
  nonl();
  intrflush(stdscr, FALSE);
  // No flow control while the screen is open: Ctrl-S and Ctrl-Q are keys,
  // and no key stops the screen's output. curses keeps the modes as the
  // program's own, for every time it takes the terminal again.
  termios modes{};
  if (tcgetattr(output_fd, &modes) == 0) {
    modes.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF);
    tcsetattr(output_fd, TCSANOW, &modes);
    def_prog_mode();
  }
  // Until the first frame nothing reaches the terminal: the set-up's bytes are
  // dropped, and the first frame takes the terminal as after a suspension.
  // Left in its start-up state, curses would also send every cursor move of
  // an update in a write of its own; once it has been ended and resumed it
  // sends an update in one.
  const int terminal_fd = fcntl(output_fd, F_DUPFD_CLOEXEC, 0);
  const int discard_fd = open("/dev/null", O_WRONLY | O_CLOEXEC);
  const bool held_back =
      terminal_fd >= 0 && discard_fd >= 0 && dup2(discard_fd, output_fd) == output_fd;
  keypad(stdscr, TRUE);
  nodelay(stdscr, TRUE);
  scrollok(stdscr, FALSE);
  // Never cut an update short because keys are waiting.
  typeahead(-1);
  set_escdelay(kEscapeDelay_ms);
  curs_set(1);

  colours_ = has_colors() && start_color() == OK && COLORS >= 8 && COLOR_PAIRS >= 64;
  if (colours_) {
    // Pair 0, the space around the screen and the size message, keeps the
    // terminal's own colours.
    use_default_colors();
  }
  bright_colours_ = colours_ && COLORS >= 16 && COLOR_PAIRS > 128;
  if (colours_) {
    const int foregrounds = bright_colours_ ? 16 : 8;
    for (short background = 0; background < 8; ++background) {
      for (short foreground = 0; foreground < foregrounds; ++foreground) {
        const short pair = PairOfStyle(foreground, background);
        if (pair != 0) {
          init_pair(pair, foreground, background);
        }
      }
    }
  }

  for (int byte = 0; byte < 256; ++byte) {
    const auto b = static_cast<BYTE>(byte);
    const auto glyph = static_cast<wchar_t>(CodePageGlyph(b));
    glyphs_[b] = utf8_ && wcwidth(glyph) == 1 ? glyph : static_cast<wchar_t>(AsciiStandIn(b));
  }
  if (held_back) {
    // The terminal's modes are set on the held-back descriptor in vain: it
    // keeps the program's modes curses gave it above. The keypad is marked
    // on again, so that the first update sends its mode with the rest.
    endwin();
    keypad(stdscr, TRUE);
    dup2(terminal_fd, output_fd);
    taken_ = false;
  } else {
    taken_ = true;
  }
  for (const int fd : {terminal_fd, discard_fd}) {
    if (fd >= 0) {
      close(fd);
    }
  }
  open_ = true;
  redraw_all_ = true;
  return true;
}

void CursesTerminal::Close() {
  if (!open_) {
    return;
  }
  open_ = false;
  if (taken_) {
    endwin();
  } else {
    reset_shell_mode();
  }
  taken_ = false;
}

short CursesTerminal::PairOfStyle(int foreground, int background) const {
  // With eight colours the terminal has pairs 1-63 only: black on black,
  // which would be pair 0, is drawn as a blank in another pair.
  return static_cast<short>(bright_colours_ ? 1 + background * 16 + foreground
                                            : background * 8 + foreground);
}

void CursesTerminal::Paint(const ScreenCells& screen) {
  if (!open_) {
    return;
  }
  if (LINES < kLeastRows || COLS < kScreenColumns) {
    PaintTooSmall();
    return;
  }
  TakeTerminal();
  const bool short_terminal = LINES < kScreenRows;
  if (too_small_shown_ || redraw_all_ || short_terminal != short_shown_) {
    werase(stdscr);
    too_small_shown_ = false;
    redraw_all_ = true;
  }
  for (int row = 0; row < kScreenRows; ++row) {
    const int terminal_row = TerminalRowOf(row, short_terminal);
    if (terminal_row < 0) {
      continue;
    }
    for (int column = 0; column < kScreenColumns; ++column) {
      const Cell& cell = screen.cells[row][column];
      const Cell& shown = shown_.cells[row][column];
      if (!redraw_all_ && cell.character == shown.character && cell.attribute == shown.attribute) {
        continue;
      }
      const CellStyle style = StyleOfAttribute(cell.attribute, bright_colours_ ? 16 : 8);
      wchar_t text[2] = {glyphs_[cell.character], L'\0'};
      attr_t attributes = A_NORMAL;
      if (style.bold) {
        attributes |= A_BOLD;
      }
      if (style.blink) {
        attributes |= A_BLINK;
      }
      short pair = 0;
      if (colours_) {
        pair = PairOfStyle(style.foreground, style.background);
        if (pair == 0) {
          pair = PairOfStyle(7, 0);
          text[0] = L' ';
        }
      } else if (style.background != 0) {
        attributes |= A_REVERSE;
      }
      cchar_t drawn;
      setcchar(&drawn, text, attributes, pair, nullptr);
      // The last cell of the last row reports that the cursor cannot move on;
      // the cell is drawn all the same.
      mvwadd_wch(stdscr, terminal_row, column, &drawn);
    }
  }
  shown_ = screen;
  short_shown_ = short_terminal;
  redraw_all_ = false;
  // The cursor's row moves as its cells do; on the row left out it stands on
  // the row below it, which takes that row's place.
  const int cursor_row = TerminalRowOf(screen.cursor_row, short_terminal);
  wmove(stdscr, cursor_row < 0 ? kRowLeftOut : cursor_row, screen.cursor_column);
  wnoutrefresh(stdscr);
  doupdate();
}

void CursesTerminal::TakeTerminal() {
  if (taken_) {
    return;
  }
  if (suspended_) {
    // Given back, curses leaves the keypad in its normal mode until the next
    // key is read: it must be in the mode key codes are read in before then.
    keypad(stdscr, TRUE);
    suspended_ = false;
  }
  clearok(curscr, TRUE);
  redraw_all_ = true;
  taken_ = true;
}

void CursesTerminal::PaintTooSmall() {
  TakeTerminal();
  const std::string message = "dirview needs " + std::to_string(kScreenColumns) + " x " +
                              std::to_string(kLeastRows) + "; the terminal is " +
                              std::to_string(COLS) + " x " + std::to_string(LINES);
  werase(stdscr);
  mvwaddnstr(stdscr, 0, 0, message.c_str(), COLS);
  wnoutrefresh(stdscr);
  doupdate();
  too_small_shown_ = true;
}

void CursesTerminal::Resize() {
  if (!open_) {
    return;
  }
  winsize size{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
    resizeterm(size.ws_row, size.ws_col);
  }
  // Terminals rearrange their contents on a resize: draw everything again.
  clearok(curscr, TRUE);
  redraw_all_ = true;
}

void CursesTerminal::Suspend() {
  if (open_ && taken_) {
    endwin();
    taken_ = false;
    suspended_ = true;
  }
}

void CursesTerminal::Resume() {
  // The next update takes the terminal again.
  Resize();
}

void CursesTerminal::Bell() {
  if (open_) {
    beep();
  }
}
