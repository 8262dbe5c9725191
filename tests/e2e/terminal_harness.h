// End-to-end harness: runs a program on a pseudo-terminal whose other side is
// an emulated xterm (libvterm), so a test can type keys by name, wait until the
// screen shows something, and read every cell back with its colours.
//
//   e2e::Terminal terminal;                       // 80 x 25, TERM=xterm-256color
//   ASSERT_TRUE(terminal.Start({DIRVIEW_BINARY, "*.TXT"}));
//   ASSERT_TRUE(terminal.WaitForText(24, "C:\\"));
//   terminal.Press("PgDn F3");                    // key names, space-separated
//   ASSERT_TRUE(terminal.WaitFor([](const e2e::Terminal& t) {
//     return t.Cell(0, 0).background == e2e::kRed;
//   })) << terminal.Dump();
//   terminal.Press("Esc");
//   auto status = terminal.WaitForExit();         // nullopt on a timeout
//
// Every wait is bounded, by kWaitLimit_ms unless told. The program is killed
// (SIGKILL) and reaped when the Terminal goes. A reader thread feeds the
// emulator all the time, so the program never blocks on its output; typing
// and reading the screen may be done from any thread, starting, closing and
// waiting from the test's own.
// The program reads an Esc followed within 25 ms by another key as one
// sequence: Press pauses after a lone Esc, and a test that types after an Esc
// by other means should first wait for the program to react to it.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace e2e {

/// Colour numbers of the emulated terminal's palette (8-15 are the bright
/// ones); kDefaultColour is the terminal's default, kRgbColour a direct colour.
inline constexpr int kBlack = 0, kRed = 1, kGreen = 2, kYellow = 3, kBlue = 4, kMagenta = 5,
                     kCyan = 6, kWhite = 7;
inline constexpr int kDefaultColour = -1;
inline constexpr int kRgbColour = -2;

/// How long a wait for something to appear (a text, an exit, a quiet spell)
/// runs at most unless told: it ends as soon as the thing appears, so that a
/// loaded machine makes it slower but only a fault makes it run out. A test
/// gives a shorter bound only where the time is itself what it checks.
inline constexpr int kWaitLimit_ms = 20000;

/// One cell of the emulated screen.
struct ScreenCell {
  /// The character as UTF-8; a space for an empty cell.
  std::string text = " ";
  int foreground = kDefaultColour;
  int background = kDefaultColour;
  bool bold = false;
  bool blink = false;
  bool reverse = false;
  bool underline = false;
};

/// How a process ended.
struct ExitStatus {
  /// True when it called exit; `code` is then its status.
  bool exited = false;
  int code = -1;
  /// The signal that ended it, or 0.
  int signal = 0;
};

struct TerminalOptions {
  int rows = 25;
  int columns = 80;
  std::string term = "xterm-256color";
  /// The locale the program gets in LANG and LC_ALL.
  std::string locale = "C.UTF-8";
  /// More environment variables, or replacements ("NAME", "value").
  std::vector<std::pair<std::string, std::string>> environment{};
  /// The program's working directory; empty for the test's own.
  std::string working_directory{};
  /// Standard input or output on /dev/null instead of the terminal (standard
  /// error stays on the terminal).
  bool stdin_from_null = false;
  bool stdout_to_null = false;
  /// When the test runs as root: run the program as the unprivileged user
  /// nobody (uid and gid 65534, no other groups). Otherwise it has no effect.
  bool unprivileged = false;
};

/// The environment that preloads the module at `module` into the program:
/// by a link in `link_folder` (a folder whose path holds no space or colon,
/// which the loader would take for the end of the module's name), and with
/// the sanitizers' runtime told not to insist on being loaded first. Throws
/// std::filesystem::filesystem_error when the link cannot be made.
std::vector<std::pair<std::string, std::string>> PreloadEnvironment(
    const std::filesystem::path& module, const std::filesystem::path& link_folder);

class Terminal {
 public:
  explicit Terminal(TerminalOptions options = {});
  ~Terminal();
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  /// Starts argv[0] (a path) with the other arguments on a new terminal of
  /// the options' size. False when it cannot be started.
  bool Start(const std::vector<std::string>& argv);
  /// The program's process id, or -1 once it has been reaped.
  pid_t Pid() const;

  // Typing.
  /// Types keys by name, separated by spaces: PgUp PgDn Home End Up Down Left
  /// Right Insert Delete Enter Tab Backspace Esc Space F1-F12, any single
  /// character ("a", "é"), each optionally after Shift-, Ctrl- or Alt-
  /// ("Ctrl-C", "Shift-F1"). Keys go as the emulated xterm sends them in its
  /// present modes; after a lone Esc the harness pauses so that it reads as
  /// the Esc key. False (nothing typed) when a name is unknown.
  bool Press(std::string_view keys);
  /// Types text as it stands (UTF-8).
  void Type(std::string_view text);
  /// Sends raw bytes, e.g. an escape sequence of no key.
  void SendBytes(std::string_view bytes);
  /// The bytes a key would send now, without sending them ("" when unknown).
  std::string KeyBytes(std::string_view key);

  // Reading the screen.
  int Rows() const;
  int Columns() const;
  ScreenCell Cell(int row, int column) const;
  /// A row's characters as UTF-8, one per cell.
  std::string RowText(int row) const;
  /// Every row, joined by newlines, for failure messages.
  std::string Dump() const;
  /// Every row joined without a break, so that a line the terminal wrapped
  /// at its last column reads whole.
  std::string Text() const;
  int CursorRow() const;
  int CursorColumn() const;
  bool CursorVisible() const;
  /// True while the alternate screen is shown; and whether it ever was.
  bool AltScreen() const;
  bool EverAltScreen() const;
  /// Bells rung so far.
  int Bells() const;
  /// Bytes the program has written to the terminal so far, and all of them.
  std::size_t BytesReceived() const;
  std::string Output() const;
  /// The terminal's line modes now (echo, canonical input, signals, ...).
  termios Modes() const;

  // Waiting; each returns false when the time runs out.
  /// Polls until the predicate holds.
  bool WaitFor(const std::function<bool(const Terminal&)>& predicate,
               int timeout_ms = kWaitLimit_ms);
  /// Until the row contains the text.
  bool WaitForText(int row, std::string_view text, int timeout_ms = kWaitLimit_ms);
  /// Until the program has written nothing for quiet_ms, counted from the
  /// call or from its last output, whichever is later.
  bool WaitForQuiet(int quiet_ms, int timeout_ms = kWaitLimit_ms);

  // The terminal and the process.
  /// Gives the terminal a new size (the program gets SIGWINCH).
  void Resize(int rows, int columns);
  void Signal(int signal_number);
  /// Closes the terminal's master side, as when a terminal window is closed.
  void CloseMaster();
  /// Holds the program's output in the terminal (as tcflow's TCOOFF does on
  /// its side), so that its writes block until released; false when the
  /// terminal's side cannot be reached.
  bool HoldOutput(bool held);
  /// Stops reading what the program writes (as a terminal that has stopped
  /// does: a stopped terminal window or multiplexer), so that once the
  /// terminal's buffer is full the program's writes wait; released, the
  /// emulator takes what waited. While it is held WaitForExit does not wait
  /// for the last output; a call after the release does.
  void HoldReading(bool held);
  /// True while the terminal's buffer takes no more of the program's output
  /// (its next write would wait): with reading held, once it has written
  /// enough; with output held, at once.
  bool OutputFull() const;
  /// Waits for the program to end and gives how; nullopt on a timeout. Once
  /// it has ended, the screen holds everything it wrote.
  std::optional<ExitStatus> WaitForExit(int timeout_ms = kWaitLimit_ms);

 private:
  struct Emulator;
  std::unique_ptr<Emulator> emulator_;
};

/// A program's run without a terminal: standard input from /dev/null,
/// standard output and error captured.
struct CapturedRun {
  std::optional<ExitStatus> status;  // nullopt when it did not end in time (killed)
  std::string out;
  std::string err;
};
struct CapturedRunOptions {
  /// The program's working directory; empty for the test's own.
  std::string working_directory{};
  /// Standard output into this file instead of the pipe (`out` stays empty).
  std::string stdout_path{};
  /// Standard output closed before the program starts.
  bool stdout_closed = false;
  /// More environment variables ("NAME", "value"), on top of the test's.
  std::vector<std::pair<std::string, std::string>> environment{};
};
CapturedRun RunWithoutTerminal(const std::vector<std::string>& argv, int timeout_ms = kWaitLimit_ms,
                               const CapturedRunOptions& options = {});

/// A copy of the program at `binary` in `folder`/BIN, both of mode 0755, for
/// the user nobody, who may not reach the build folder (a checkout under a
/// folder of mode 0700); made once, its path given again after that. Throws
/// (std::filesystem) when it cannot be copied.
std::string ReachableCopyOf(const std::string& binary, const std::string& folder);

}  // namespace e2e
