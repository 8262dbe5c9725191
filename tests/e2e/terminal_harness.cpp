/*
 * Runs programs for tests, either on a pseudo-terminal whose screen libvterm emulates or on plain
 * pipes, and reports their output and how they ended. For a terminal run, a reader thread takes
 * bytes from the master side, passes them through the repeat expander and feeds them to the
 * emulator; the screen queries then read the emulator's state. Keys go the other way: a key name
 * becomes a libvterm key, libvterm encodes it, and its output callback writes the bytes to the
 * master. The reader and the callers share the emulator under one recursive mutex. The reader has
 * to be joined before the master is closed or the emulator freed. The pipe run uses none of this
 * and gathers both streams in the calling thread until a deadline.
 */
#include "terminal_harness.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vterm.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <thread>

#include "platform/names/codepage.h"
#include "support/child_process.h"
#include "support/key_script.h"

extern char** environ;

namespace e2e {

namespace {

using Clock = std::chrono::steady_clock;

// After a lone Esc the next key waits this long, so that the program reads
// the Esc as a key and not as the start of a sequence.
constexpr int kEscapeGap_ms = 80;
// Sleep between two looks at a condition. RunWithoutTerminal polls its pipes for four times as
// long, 20 ms.
constexpr int kPollInterval_ms = 5;
constexpr int kLongestWrite_ms = 2000;

// Taken out of the inherited environment by exact name; other names that begin with LC_ go by
// their prefix in ProgramEnvironment.
const char* const kDroppedVariables[] = {"LINES",    "COLUMNS", "ESCDELAY", "TMUX",   "STY",
                                         "TERMINFO", "TERM",    "LANG",     "LC_ALL", "LANGUAGE"};

// Decodes one UTF-8 character; false unless the text is exactly one.
int ColourNumber(const VTermColor& colour, bool foreground) {
  // The default is tested first because libvterm marks it with a flag beside the colour's own
  // type: a default colour may also count as indexed.
  if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&colour) : VTERM_COLOR_IS_DEFAULT_BG(&colour)) {
    return kDefaultColour;
  }
  if (VTERM_COLOR_IS_INDEXED(&colour)) {
    return colour.indexed.idx;
  }
  return kRgbColour;
}

struct NamedKey {
  std::string_view name;
  VTermKey key;
};

// Searched in order for an exact, case-sensitive match. Function keys are not listed because
// ToVtermKey makes them from their number.
constexpr NamedKey kNamedKeys[] = {
    {"PgUp", VTERM_KEY_PAGEUP},
    {"PgDn", VTERM_KEY_PAGEDOWN},
    {"Home", VTERM_KEY_HOME},
    {"End", VTERM_KEY_END},
    {"Up", VTERM_KEY_UP},
    {"Down", VTERM_KEY_DOWN},
    {"Left", VTERM_KEY_LEFT},
    {"Right", VTERM_KEY_RIGHT},
    {"Insert", VTERM_KEY_INS},
    {"Delete", VTERM_KEY_DEL},
    {"Enter", VTERM_KEY_ENTER},
    {"Tab", VTERM_KEY_TAB},
    {"Backspace", VTERM_KEY_BACKSPACE},
    {"Esc", VTERM_KEY_ESCAPE},
};

// A key name as libvterm's key or character with modifiers.
struct ParsedKey {
  // While this is VTERM_KEY_NONE the key is a character, and SendKey sends the field below
  // instead.
  VTermKey key = VTERM_KEY_NONE;
  char32_t character = 0;
  VTermModifier modifiers = VTERM_MOD_NONE;
};

// A scripted key as libvterm's key or character with modifiers.
bool ToVtermKey(const ScriptedKey& scripted, ParsedKey& parsed) {
  // The result is reset first, so nothing of an earlier key is left when a caller reuses the
  // object.
  parsed = ParsedKey{};
  parsed.modifiers = static_cast<VTermModifier>((scripted.shift ? VTERM_MOD_SHIFT : 0) |
                                                (scripted.ctrl ? VTERM_MOD_CTRL : 0) |
                                                (scripted.alt ? VTERM_MOD_ALT : 0));
  // The order of the cases matters: a function number other than 0 wins, then an empty name means
  // a plain character, and only then is the name looked up. A name missing from the table gives
  // false, with the modifiers already set.
  if (scripted.function != 0) {
    parsed.key = static_cast<VTermKey>(VTERM_KEY_FUNCTION(scripted.function));
    return true;
  }
  if (scripted.name.empty()) {
    parsed.character = scripted.character;
    return true;
  }
  for (const NamedKey& entry : kNamedKeys) {
    if (entry.name == scripted.name) {
      parsed.key = entry.key;
      return true;
    }
  }
  return false;
}

bool ParseKey(std::string_view name, ParsedKey& parsed) {
  ScriptedKey scripted;
  return ParseScriptedKey(name, scripted) && ToVtermKey(scripted, parsed);
}

// Turns the status word of a wait into an ExitStatus. A program that exited has its code set, one
// ended by a signal has the signal set and exited left as it was; any other status leaves the
// defaults.
ExitStatus StatusOf(int wait_status) {
  ExitStatus status;
  if (WIFEXITED(wait_status)) {
    status.exited = true;
    status.code = WEXITSTATUS(wait_status);
  } else if (WIFSIGNALED(wait_status)) {
    status.signal = WTERMSIG(wait_status);
  }
  return status;
}

// The environment a program gets: the test's, less what would change how the
// terminal is driven, plus the options'.
std::vector<std::string> ProgramEnvironment(const TerminalOptions& options) {
  std::vector<std::string> environment;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string_view text(*entry);
    // For an entry without '=' find gives npos, and the whole text is taken as the name.
    const std::string_view name = text.substr(0, text.find('='));
    bool dropped = name.starts_with("LC_");
    for (const char* variable : kDroppedVariables) {
      dropped = dropped || name == variable;
    }
    // The inherited value of a name the options set is left out, so that the program cannot find
    // it ahead of the options' value added below.
    for (const auto& [extra, value] : options.environment) {
      dropped = dropped || name == extra;
    }
    if (!dropped) {
      environment.emplace_back(text);
    }
  }
  environment.push_back("TERM=" + options.term);
  environment.push_back("LANG=" + options.locale);
  environment.push_back("LC_ALL=" + options.locale);
  for (const auto& [name, value] : options.environment) {
    environment.push_back(name + "=" + value);
  }
  return environment;
}

// Builds the null-terminated array execve takes. The pointers lead into the given strings, so the
// vector must outlive the result and must not be changed meanwhile.
std::vector<char*> Pointers(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (std::string& text : texts) {
    pointers.push_back(text.data());
  }
  pointers.push_back(nullptr);
  return pointers;
}

// Expands the repeat sequence (CSI n b) into the characters it stands for
// before the emulator sees it: libvterm 0.1.4 leaves the cursor one cell too
// far when a repeat ends in the last-but-one column. Everything else passes
// through unchanged. Keeps its state across reads.
class RepeatExpander {
 public:
  // Goes byte by byte through four states. Plain bytes go out at once; from an ESC on, bytes
  // gather in pending_ until the sequence ends, and then go out as they came or, for a repeat, as
  // characters. For "a" followed by ESC [ 3 b the output is "aaaa": the "a" itself and three more.
  std::string Expand(std::string_view bytes) {
    std::string out;
    for (const char byte : bytes) {
      const auto c = static_cast<unsigned char>(byte);
      switch (state_) {
        case State::kGround:
          if (c == 0x1B) {
            state_ = State::kEscape;
            pending_ = byte;
            continue;
          }
          // Remembers the last character for a repeat, whole even when it has several bytes: of C3
          // A9 the lead byte C3 replaces the old character and the continuation byte A9 is added
          // to it. Control bytes and 7F leave it alone, so a repeat after a newline still means
          // the character before it.
          if (c >= 0x20 && c != 0x7F && !(c >= 0x80 && c <= 0xBF)) {
            last_character_.assign(1, byte);
          } else if (c >= 0x80 && c <= 0xBF) {
            last_character_ += byte;
          }
          out += byte;
          continue;
        case State::kEscape:
          pending_ += byte;
          if (c == '[') {
            state_ = State::kControl;
          } else if (c == ']' || c == 'P' || c == '_' || c == '^' || c == 'X') {
            state_ = State::kString;
          } else if (c >= 0x20 && c <= 0x2F) {
            continue;  // an intermediate: the final byte follows
          } else {
            Flush(out);
          }
          continue;
        case State::kControl:
          pending_ += byte;
          if (c >= 0x40 && c <= 0x7E) {
            if (c == 'b' && IsRepeat()) {
              // Cuts off ESC and '[' in front and the 'b' at the end: ESC [ 1 2 b is five bytes,
              // and the two from index 2 on are "12".
              const std::string_view count_text(pending_.data() + 2, pending_.size() - 3);
              int count = 0;
              for (const char digit : count_text) {
                // Capping after every digit keeps the product small however many digits come: at
                // most 4096 * 10 + 9 before the cap.
                count = std::min(count * 10 + (digit - '0'), kLongestRepeat);
              }
              // A missing count and a count of 0 both repeat once.
              for (int i = 0; i < std::max(count, 1); ++i) {
                out += last_character_;
              }
              pending_.clear();
              state_ = State::kGround;
            } else {
              Flush(out);
            }
          } else if (c < 0x20 || c > 0x3F) {
            Flush(out);  // not a control sequence after all
          }
          continue;
        case State::kString:
          pending_ += byte;
          // The text ends at BEL or at ESC followed by a backslash. The byte before is looked up
          // in pending_, so the pair is recognised even when a read splits it.
          if (c == 0x07 ||
              (c == '\\' && pending_.size() >= 2 && pending_[pending_.size() - 2] == '\x1b')) {
            Flush(out);
          }
          continue;
      }
    }
    // Sequences never wait across reads longer than needed: plain text and
    // finished sequences have gone out; an unfinished one waits for its end.
    return out;
  }

 private:
  enum class State { kGround, kEscape, kControl, kString };
  static constexpr int kLongestRepeat = 4096;

  // Checks that only digits stand between ESC [ and the final byte. No digits at all pass too; a
  // private marker or a ';' does not, and such a sequence goes out unchanged.
  bool IsRepeat() const {
    for (std::size_t i = 2; i + 1 < pending_.size(); ++i) {
      if (pending_[i] < '0' || pending_[i] > '9') {
        return false;
      }
    }
    return true;
  }

  void Flush(std::string& out) {
    out += pending_;
    pending_.clear();
    state_ = State::kGround;
  }

  State state_ = State::kGround;
  std::string pending_;
  // A repeat that comes before any character repeats a space.
  std::string last_character_ = " ";
};

}  // namespace

// The state behind a Terminal: the emulator, the program's process, the master descriptor and the
// reader thread. libvterm and the output callbacks are given the object's address, so it must not
// move; Terminal holds it through a unique_ptr.
struct Terminal::Emulator {
  explicit Emulator(TerminalOptions the_options) : options(std::move(the_options)) {
    vt = vterm_new(options.rows, options.columns);
    vterm_set_utf8(vt, 1);
    vterm_output_set_callback(vt, &Emulator::OnOutput, this);
    screen = vterm_obtain_screen(vt);
    state = vterm_obtain_state(vt);
    // libvterm keeps the pointer to this table, which is why it is a member and not a local. It is
    // set before the reset so that properties the reset announces reach OnProperty.
    callbacks.settermprop = &Emulator::OnProperty;
    callbacks.bell = &Emulator::OnBell;
    vterm_screen_set_callbacks(screen, &callbacks, this);
    // Without this libvterm keeps no second screen buffer to switch to.
    vterm_screen_enable_altscreen(screen, 1);
    vterm_screen_reset(screen, 1);
  }

  ~Emulator() {
    // The order counts: the program is ended first, then the reader is joined, because it uses
    // both the master and vt, and only then are those two released.
    if (pid > 0) {
      KillChild(pid);
    }
    StopReader();
    if (master >= 0) {
      close(master);
    }
    vterm_free(vt);
  }

  static void OnOutput(const char* bytes, std::size_t length, void* user) {
    auto* self = static_cast<Emulator*>(user);
    // libvterm calls this from inside SendKey, and from inside Read when the program asks the
    // terminal something. While KeyBytes captures, the bytes are kept and the program gets
    // nothing.
    if (self->capturing) {
      self->captured.append(bytes, length);
    } else {
      self->WriteToProgram(std::string_view(bytes, length));
    }
  }

  static int OnProperty(VTermProp property, VTermValue* value, void* user) {
    auto* self = static_cast<Emulator*>(user);
    if (property == VTERM_PROP_ALTSCREEN) {
      self->alt_screen = value->boolean != 0;
      // Stays true after the program has left the alternate screen, so a test can ask about it
      // afterwards.
      self->ever_alt_screen = self->ever_alt_screen || self->alt_screen;
    } else if (property == VTERM_PROP_CURSORVISIBLE) {
      self->cursor_visible = value->boolean != 0;
    }
    return 1;
  }

  static int OnBell(void* user) {
    ++static_cast<Emulator*>(user)->bells;
    return 1;
  }

  // Writes to the program's input; gives up when it takes nothing for a while.
  void WriteToProgram(std::string_view bytes) const {
    // One deadline covers the whole text and not each write. The master does not block, so a full
    // input queue shows as EAGAIN and is tried again every millisecond; any other error gives up
    // at once and drops the rest.
    const auto deadline = Clock::now() + std::chrono::milliseconds(kLongestWrite_ms);
    while (!bytes.empty() && master >= 0) {
      const ssize_t written = write(master, bytes.data(), bytes.size());
      if (written < 0) {
        if ((errno == EINTR || errno == EAGAIN) && Clock::now() < deadline) {
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
          continue;
        }
        return;
      }
      bytes.remove_prefix(static_cast<std::size_t>(written));
    }
  }

  // Reads what the program writes into the emulator until it closes the
  // terminal or the reader is stopped.
  void Read() {
    char buffer[4096];
    while (!stop_reading) {
      // While held, nothing is taken from the master, so the program's output piles up in the
      // kernel until its writes find no room.
      if (reading_held) {
        std::this_thread::sleep_for(std::chrono::milliseconds(kPollInterval_ms));
        continue;
      }
      pollfd watched{master, POLLIN, 0};
      // The short timeout lets the loop notice a stop or a hold within about 20 ms though the
      // program writes nothing.
      if (poll(&watched, 1, 20) <= 0) {
        continue;
      }
      const ssize_t got = read(master, buffer, sizeof buffer);
      if (got > 0) {
        // Taken only after the read, so callers can look at the screen while the reader waits for
        // output.
        std::lock_guard lock(mutex);
        const std::string_view bytes(buffer, static_cast<std::size_t>(got));
        const std::string expanded = expander.Expand(bytes);
        // The emulator gets the expanded bytes, but the log below keeps what the program really
        // wrote, repeats included.
        vterm_input_write(vt, expanded.data(), expanded.size());
        output.append(bytes);
        last_output = Clock::now();
        continue;
      }
      if (got < 0 && (errno == EINTR || errno == EAGAIN)) {
        continue;
      }
      break;  // EIO: no process has the terminal open any more
    }
    // Tells WaitForExit that the last output has been taken in.
    reader_done = true;
  }

  void StopReader() {
    stop_reading = true;
    if (reader.joinable()) {
      reader.join();
    }
  }

  // Encoding is left to libvterm, so the bytes follow the modes the program has set; the cursor
  // keys, for example, differ in application mode. The bytes leave through OnOutput before this
  // returns.
  bool SendKey(const ParsedKey& key) {
    std::lock_guard lock(mutex);
    if (key.key != VTERM_KEY_NONE) {
      vterm_keyboard_key(vt, key.key, key.modifiers);
    } else {
      vterm_keyboard_unichar(vt, key.character, key.modifiers);
    }
    return true;
  }

  TerminalOptions options;
  VTerm* vt = nullptr;
  VTermScreen* screen = nullptr;
  VTermState* state = nullptr;
  VTermScreenCallbacks callbacks{};
  int master = -1;
  pid_t pid = -1;
  // Set once the program has been reaped, and returned again by later calls of WaitForExit.
  std::optional<ExitStatus> exit_status;
  RepeatExpander expander;
  std::thread reader;
  // Atomic because the reader looks at them without taking the mutex.
  std::atomic<bool> stop_reading{false};
  std::atomic<bool> reader_done{false};
  std::atomic<bool> reading_held{false};
  // The program has ended with reading held: its last output is still to come.
  bool exit_output_pending = false;

  // Recursive because the queries are built on one another: Text locks, then calls Rows and
  // RowText, which calls Cell, and each locks again. Predicates of WaitFor also run with it held.
  mutable std::recursive_mutex mutex;
  bool alt_screen = false;
  bool ever_alt_screen = false;
  bool cursor_visible = true;
  int bells = 0;
  std::string output;
  Clock::time_point last_output = Clock::now();
  bool capturing = false;
  std::string captured;
};

Terminal::Terminal(TerminalOptions options)
    : emulator_(std::make_unique<Emulator>(std::move(options))) {}

Terminal::~Terminal() = default;

bool Terminal::Start(const std::vector<std::string>& argv) {
  Emulator& e = *emulator_;
  // Refuses an empty command, a program still running and a master still open.
  if (argv.empty() || e.pid > 0 || e.master >= 0) {
    return false;
  }
  // Everything the child needs is made before the fork: after it only calls
  // that are safe in a copy of a threaded process are made.
  std::vector<std::string> arguments = argv;
  std::vector<char*> argument_pointers = Pointers(arguments);
  std::vector<std::string> environment = ProgramEnvironment(e.options);
  std::vector<char*> environment_pointers = Pointers(environment);
  const std::string directory = e.options.working_directory;
  const bool stdin_from_null = e.options.stdin_from_null;
  const bool stdout_to_null = e.options.stdout_to_null;
  // Only root can change to another user, so the option has no effect when the test itself runs
  // without root's rights.
  const bool drop_rights = e.options.unprivileged && geteuid() == 0;

  winsize size{};
  size.ws_row = static_cast<unsigned short>(e.options.rows);
  size.ws_col = static_cast<unsigned short>(e.options.columns);
  int master = -1;
  // The size goes in with the fork, so the program finds it right from its first query.
  const pid_t pid = forkpty(&master, nullptr, nullptr, &size);
  if (pid < 0) {
    return false;
  }
  if (pid == 0) {
    // Done before the rights are dropped, so a folder that only the test's user may enter still
    // works. A failure here ends the child with 127, just as a failed execve does.
    if (!directory.empty() && chdir(directory.c_str()) != 0) {
      _exit(127);
    }
    if (drop_rights && !BecomeNobody()) {
      _exit(127);
    }
    // Only the chosen streams leave the terminal. It stays the controlling terminal, so the
    // program can still reach it through /dev/tty.
    if (stdin_from_null || stdout_to_null) {
      const int null_fd = open("/dev/null", O_RDWR);
      if (stdin_from_null) {
        dup2(null_fd, STDIN_FILENO);
      }
      if (stdout_to_null) {
        dup2(null_fd, STDOUT_FILENO);
      }
    }
    // The test runner may have set signals aside; the program starts clean.
    sigset_t none;
    sigemptyset(&none);
    // A blocked signal stays blocked across execve, so the mask is emptied here.
    sigprocmask(SIG_SETMASK, &none, nullptr);
    execve(argument_pointers[0], argument_pointers.data(), environment_pointers.data());
    _exit(127);
  }
  // Keeps programs started later from inheriting the master, which would hold the terminal open
  // after it is closed here.
  fcntl(master, F_SETFD, FD_CLOEXEC);
  // Without O_NONBLOCK a write to a program that reads nothing would block, and the deadline in
  // WriteToProgram would never be looked at.
  fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
  e.master = master;
  e.pid = pid;
  // Started after the master is stored, since the reader uses it from its first turn.
  e.reader = std::thread(&Emulator::Read, &e);
  return true;
}

pid_t Terminal::Pid() const {
  return emulator_->pid;
}

bool Terminal::Press(std::string_view keys) {
  std::vector<ParsedKey> parsed;
  // The whole script is converted before anything is sent: one unknown key means that no key goes
  // out.
  if (!ConvertKeyScript(keys, ToVtermKey, parsed)) {
    return false;
  }
  for (const ParsedKey& key : parsed) {
    emulator_->SendKey(key);
    // Only a plain Esc needs the gap. It also follows an Esc at the end of the script, which
    // covers keys sent by the next call.
    if (key.key == VTERM_KEY_ESCAPE && key.modifiers == VTERM_MOD_NONE) {
      std::this_thread::sleep_for(std::chrono::milliseconds(kEscapeGap_ms));
    }
  }
  return true;
}

void Terminal::Type(std::string_view text) {
  emulator_->WriteToProgram(text);
}

void Terminal::SendBytes(std::string_view bytes) {
  emulator_->WriteToProgram(bytes);
}

std::string Terminal::KeyBytes(std::string_view key) {
  ParsedKey parsed;
  if (!ParseKey(key, parsed)) {
    return "";
  }
  Emulator& e = *emulator_;
  // Held over the whole capture, so that the reader cannot add the emulator's replies to the
  // program to the captured bytes. An unknown key gives an empty string before this.
  std::lock_guard lock(e.mutex);
  e.capturing = true;
  e.captured.clear();
  e.SendKey(parsed);
  e.capturing = false;
  return e.captured;
}

int Terminal::Rows() const {
  std::lock_guard lock(emulator_->mutex);
  int rows = 0;
  int columns = 0;
  vterm_get_size(emulator_->vt, &rows, &columns);
  return rows;
}

int Terminal::Columns() const {
  std::lock_guard lock(emulator_->mutex);
  int rows = 0;
  int columns = 0;
  vterm_get_size(emulator_->vt, &rows, &columns);
  return columns;
}

ScreenCell Terminal::Cell(int row, int column) const {
  Emulator& e = *emulator_;
  std::lock_guard lock(e.mutex);
  VTermScreenCell raw{};
  ScreenCell cell;
  // A position outside the screen gives a default cell.
  if (vterm_screen_get_cell(e.screen, VTermPos{row, column}, &raw) == 0) {
    return cell;
  }
  if (raw.chars[0] != 0) {
    cell.text.clear();
    // One cell may hold several code points, a base character and its combining marks; a 0 ends
    // them unless the cell is full.
    for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && raw.chars[i] != 0; ++i) {
      AppendUtf8(raw.chars[i], cell.text);
    }
  }
  cell.foreground = ColourNumber(raw.fg, true);
  cell.background = ColourNumber(raw.bg, false);
  cell.bold = raw.attrs.bold != 0;
  cell.blink = raw.attrs.blink != 0;
  cell.reverse = raw.attrs.reverse != 0;
  cell.underline = raw.attrs.underline != 0;
  return cell;
}

std::string Terminal::RowText(int row) const {
  std::lock_guard lock(emulator_->mutex);
  std::string text;
  // The lock above is held from here to the end, so the row cannot change between two cells.
  const int columns = Columns();
  for (int column = 0; column < columns; ++column) {
    text += Cell(row, column).text;
  }
  return text;
}

std::string Terminal::Text() const {
  std::lock_guard lock(emulator_->mutex);
  std::string text;
  const int rows = Rows();
  for (int row = 0; row < rows; ++row) {
    text += RowText(row);
  }
  return text;
}

std::string Terminal::Dump() const {
  std::lock_guard lock(emulator_->mutex);
  std::string dump;
  const int rows = Rows();
  for (int row = 0; row < rows; ++row) {
    // The bar marks the right edge, which makes trailing blanks visible in a failure message.
    dump += RowText(row) + "|\n";
  }
  return dump;
}

int Terminal::CursorRow() const {
  std::lock_guard lock(emulator_->mutex);
  VTermPos position{};
  vterm_state_get_cursorpos(emulator_->state, &position);
  return position.row;
}

int Terminal::CursorColumn() const {
  std::lock_guard lock(emulator_->mutex);
  VTermPos position{};
  vterm_state_get_cursorpos(emulator_->state, &position);
  return position.col;
}

bool Terminal::CursorVisible() const {
  std::lock_guard lock(emulator_->mutex);
  return emulator_->cursor_visible;
}

bool Terminal::AltScreen() const {
  std::lock_guard lock(emulator_->mutex);
  return emulator_->alt_screen;
}

bool Terminal::EverAltScreen() const {
  std::lock_guard lock(emulator_->mutex);
  return emulator_->ever_alt_screen;
}

int Terminal::Bells() const {
  std::lock_guard lock(emulator_->mutex);
  return emulator_->bells;
}

std::size_t Terminal::BytesReceived() const {
  std::lock_guard lock(emulator_->mutex);
  return emulator_->output.size();
}

std::string Terminal::Output() const {
  std::lock_guard lock(emulator_->mutex);
  return emulator_->output;
}

termios Terminal::Modes() const {
  // On Linux asking the master gives the modes of the program's side. If the call fails, as after
  // CloseMaster, the zeroed value is returned.
  termios modes{};
  tcgetattr(emulator_->master, &modes);
  return modes;
}

bool Terminal::WaitFor(const std::function<bool(const Terminal&)>& predicate, int timeout_ms) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    {
      // The predicate sees one consistent screen, but the lock is let go before the sleep;
      // otherwise the reader could never bring the change waited for. The predicate runs before
      // the deadline is checked, so it is tried once even with a timeout of 0.
      std::lock_guard lock(emulator_->mutex);
      if (predicate(*this)) {
        return true;
      }
    }
    if (Clock::now() >= deadline) {
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(kPollInterval_ms));
  }
}

bool Terminal::WaitForText(int row, std::string_view text, int timeout_ms) {
  return WaitFor([&](const Terminal& t) { return t.RowText(row).find(text) != std::string::npos; },
                 timeout_ms);
}

bool Terminal::WaitForQuiet(int quiet_ms, int timeout_ms) {
  const auto quiet = std::chrono::milliseconds(quiet_ms);
  const auto called = Clock::now();
  return WaitFor(
      [&](const Terminal&) {
        // Quiet counts from the call at the earliest: with output 500 ms ago and quiet_ms of 100,
        // the wait still lasts 100 ms. This gives the program time to react to a key just sent.
        return Clock::now() - std::max(called, emulator_->last_output) >= quiet;
      },
      timeout_ms);
}

void Terminal::Resize(int rows, int columns) {
  Emulator& e = *emulator_;
  {
    // The emulator is resized before the program is told, so what the program draws in answer to
    // SIGWINCH meets a screen of the new size.
    std::lock_guard lock(e.mutex);
    vterm_set_size(e.vt, rows, columns);
  }
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(columns);
  ioctl(e.master, TIOCSWINSZ, &size);
}

void Terminal::Signal(int signal_number) {
  if (emulator_->pid > 0) {
    kill(emulator_->pid, signal_number);
  }
}

void Terminal::CloseMaster() {
  Emulator& e = *emulator_;
  // Joined first, because the reader polls and reads this descriptor.
  e.StopReader();
  if (e.master >= 0) {
    close(e.master);
    e.master = -1;
  }
}

bool Terminal::HoldOutput(bool held) {
  const int master = emulator_->master;
  char name[128];
  if (master < 0 || ptsname_r(master, name, sizeof name) != 0) {
    return false;
  }
  // O_NOCTTY keeps the terminal from becoming the test's own controlling terminal.
  const int program_side = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (program_side < 0) {
    return false;
  }
  // TCOOFF suspends output on the program's side, so its writes stall there, whereas HoldReading
  // leaves the terminal running and only stops taking from it.
  const bool done = tcflow(program_side, held ? TCOOFF : TCOON) == 0;
  close(program_side);
  return done;
}

void Terminal::HoldReading(bool held) {
  emulator_->reading_held = held;
}

bool Terminal::OutputFull() const {
  const int master = emulator_->master;
  char name[128];
  if (master < 0 || ptsname_r(master, name, sizeof name) != 0) {
    return false;
  }
  const int program_side = open(name, O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (program_side < 0) {
    return false;
  }
  // The terminal says it takes output only while its buffer has room.
  pollfd watched{program_side, POLLOUT, 0};
  // A timeout of 0 only asks: 0 means no room now, while an error counts as not full.
  const bool full = poll(&watched, 1, 0) == 0;
  close(program_side);
  return full;
}

std::optional<ExitStatus> Terminal::WaitForExit(int timeout_ms) {
  Emulator& e = *emulator_;
  // A known status is returned at once unless output was left behind by a hold. In that case a
  // second call skips the wait for the process and goes on to the wait for the reader.
  if (e.exit_status && !e.exit_output_pending) {
    return e.exit_status;
  }
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  if (!e.exit_status && e.pid > 0) {
    const std::optional<int> status = WaitForChild(e.pid, std::chrono::milliseconds(timeout_ms));
    if (!status) {
      return std::nullopt;
    }
    e.exit_status = StatusOf(*status);
    // Once reaped, the process number may be given to another process; clearing it keeps Signal
    // and the destructor from hitting that one.
    e.pid = -1;
  }
  // Let the reader take the last of the output; while it is held, the next
  // call does once it is released.
  e.exit_output_pending = e.reading_held;
  // The reader ends when no process has the terminal open. A child the program left behind can
  // keep it open, so the wait stops one second after the deadline at the latest.
  while (e.master >= 0 && !e.reader_done && !e.reading_held &&
         Clock::now() < deadline + std::chrono::seconds(1)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(kPollInterval_ms));
  }
  return e.exit_status;
}

CapturedRun RunWithoutTerminal(const std::vector<std::string>& argv, int timeout_ms,
                               const CapturedRunOptions& options) {
  CapturedRun run;
  int out_pipe[2];
  int err_pipe[2];
  // When a pipe or the fork fails, the run is returned with no status, and the descriptors opened
  // so far are closed.
  if (argv.empty() || pipe2(out_pipe, O_CLOEXEC) != 0) {
    return run;
  }
  if (pipe2(err_pipe, O_CLOEXEC) != 0) {
    close(out_pipe[0]);
    close(out_pipe[1]);
    return run;
  }
  // Made before the fork: after it, only calls that are safe in a copy of a
  // threaded process.
  std::vector<std::string> arguments = argv;
  std::vector<char*> argument_pointers = Pointers(arguments);
  std::vector<std::string> environment;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string_view text(*entry);
    bool replaced = false;
    for (const auto& [name, value] : options.environment) {
      // The '=' must follow the name directly: an option named LC does not replace LC_ALL=C.
      replaced = replaced || (text.starts_with(name) && text.substr(name.size()).starts_with('='));
    }
    if (!replaced) {
      environment.emplace_back(text);
    }
  }
  for (const auto& [name, value] : options.environment) {
    environment.push_back(name + "=" + value);
  }
  std::vector<char*> environment_pointers = Pointers(environment);
  const pid_t pid = fork();
  if (pid == 0) {
    setsid();  // no controlling terminal either
    const int null_fd = open("/dev/null", O_RDONLY);
    dup2(null_fd, STDIN_FILENO);
    // The pipe's write end still closes on exec, so the parent sees the end of out at once and
    // run.out stays empty.
    if (options.stdout_closed) {
      close(STDOUT_FILENO);
    } else if (!options.stdout_path.empty()) {
      const int file_fd = open(options.stdout_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      if (file_fd < 0) {
        _exit(126);
      }
      dup2(file_fd, STDOUT_FILENO);
    } else {
      dup2(out_pipe[1], STDOUT_FILENO);
    }
    // dup2 makes copies without the close-on-exec flag, so only the standard descriptors survive
    // the execve, not the pipes' own.
    dup2(err_pipe[1], STDERR_FILENO);
    if (!options.working_directory.empty() && chdir(options.working_directory.c_str()) != 0) {
      _exit(126);
    }
    execve(argument_pointers[0], argument_pointers.data(), environment_pointers.data());
    _exit(127);
  }
  // The parent must give up its write ends, or the reads below would never meet the end of the
  // output.
  close(out_pipe[1]);
  close(err_pipe[1]);
  if (pid < 0) {
    close(out_pipe[0]);
    close(err_pipe[0]);
    return run;
  }
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  pollfd watched[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
  std::string* sinks[2] = {&run.out, &run.err};
  int open_pipes = 2;
  // Both pipes are read in turn as they fill; draining one to its end first could leave the
  // program stuck writing to the other. The loop ends when both are closed or time is up.
  while (open_pipes > 0 && Clock::now() < deadline) {
    if (poll(watched, 2, kPollInterval_ms * 4) <= 0) {
      continue;
    }
    for (int i = 0; i < 2; ++i) {
      // Any event leads to a read, not just POLLIN, because a pipe closed by its writer may report
      // only a hang-up.
      if (watched[i].fd < 0 || watched[i].revents == 0) {
        continue;
      }
      char buffer[4096];
      const ssize_t got = read(watched[i].fd, buffer, sizeof buffer);
      if (got > 0) {
        sinks[i]->append(buffer, static_cast<std::size_t>(got));
      } else if (got == 0 || errno != EINTR) {
        close(watched[i].fd);
        // poll passes over a negative descriptor, so the array can keep its two places and stay in
        // step with sinks.
        watched[i].fd = -1;
        --open_pipes;
      }
    }
  }
  for (pollfd& entry : watched) {
    if (entry.fd >= 0) {
      close(entry.fd);
    }
  }
  // The wait for the exit gets only what reading left of the timeout; a negative rest becomes 0.
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  const std::optional<int> status = WaitForChild(pid, std::max(left, std::chrono::milliseconds(0)));
  if (status) {
    run.status = StatusOf(*status);
  } else {
    // A program that outlives the timeout is ended here. The missing status tells the caller so,
    // and the output gathered until then is kept.
    KillChild(pid);
  }
  return run;
}

std::string ReachableCopyOf(const std::string& binary, const std::string& folder) {
  namespace fs = std::filesystem;
  const fs::path bin = fs::path(folder) / "BIN";
  const fs::path copy = bin / fs::path(binary).filename();
  // An existing copy of the same file name is used again without comparing it, so a changed binary
  // needs a fresh folder.
  if (!fs::exists(copy)) {
    fs::create_directories(bin);
    fs::copy_file(binary, copy);
    // Set outright because the umask may have narrowed the folder's mode: 0755 lets every user
    // enter it and run the copy. The folders above keep their modes.
    fs::permissions(bin, fs::perms(0755));
    fs::permissions(copy, fs::perms(0755));
  }
  return copy.string();
}

std::vector<std::pair<std::string, std::string>> PreloadEnvironment(
    const std::filesystem::path& module, const std::filesystem::path& link_folder) {
  const std::filesystem::path link = link_folder / module.filename();
  // is_symlink looks at the link itself, so one whose target is gone still counts as there and
  // create_symlink does not fail on it.
  if (!std::filesystem::is_symlink(link)) {
    std::filesystem::create_symlink(module, link);
  }
  // The loader splits LD_PRELOAD at spaces and colons, so the link's path must have neither. A
  // program built with AddressSanitizer refuses to start when another library is loaded ahead of
  // its runtime; the option turns that check off.
  return {{"LD_PRELOAD", link.string()}, {"ASAN_OPTIONS", "verify_asan_link_order=0"}};
}

}  // namespace e2e
