#include "print_cups/private_spooler.h"

#include <cups/cups.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <system_error>
#include <thread>

#include "support/child_process.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

constexpr char kScheduler[] = "/usr/sbin/cupsd";
constexpr char kSchedulerHelpers[] = "/usr/lib/cups/daemon";

// Copies the job (the file named by the sixth argument, or standard input) to
// the file the device URI names, through a temporary name, so the file
// appears whole.
constexpr char kCaptureBackend[] = R"(#!/bin/sh
if [ $# -eq 0 ]; then
  echo 'direct capture "Unknown" "Capture"'
  exit 0
fi
out="${DEVICE_URI#capture:}"
if [ -n "$6" ]; then cat "$6" > "$out.part"; else cat > "$out.part"; fi || exit 1
mv "$out.part" "$out"
)";

void WriteFile(const fs::path& path, const std::string& contents) {
  std::ofstream(path, std::ios::binary) << contents;
}

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

bool SocketAnswers(const std::string& path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    return false;
  }
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  const bool connected =
      ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return connected;
}

// Never blocks on a frozen scheduler: waits for answers give up after 2 s.
http_t* ConnectWithTimeout() {
  http_t* http = httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC,
                              HTTP_ENCRYPTION_IF_REQUESTED, 1, 2000, nullptr);
  if (http != nullptr) {
    httpSetTimeout(http, 2.0, nullptr, nullptr);
  }
  return http;
}

}  // namespace

PrivateSpooler::PrivateSpooler() {
  // Under TMPDIR. Socket paths must fit sun_path (108 bytes): keep the name short.
  try {
    directory_.emplace((fs::temp_directory_path() / "dvcups.XXXXXX").string());
  } catch (const std::exception& error) {
    error_ = error.what();
    return;
  }
  folder_ = directory_->path().string();
  socket_path_ = folder_ + "/cups.sock";
  if (socket_path_.size() >= sizeof(sockaddr_un{}.sun_path)) {
    error_ =
        "the socket path " + socket_path_ + " is too long for a Unix socket: set a shorter TMPDIR";
    return;
  }
  const fs::path root = folder_;
  for (const char* sub :
       {"etc", "spool/tmp", "cache", "state", "log", "out", "home", "bin/backend"}) {
    fs::create_directories(root / sub);
  }
  fs::create_symlink(kSchedulerHelpers, root / "bin/daemon");

  WriteFile(root / "etc/cups-files.conf", "ServerRoot " + folder_ +
                                              "/etc\n"
                                              "ServerBin " +
                                              folder_ +
                                              "/bin\n"
                                              "RequestRoot " +
                                              folder_ +
                                              "/spool\n"
                                              "TempDir " +
                                              folder_ +
                                              "/spool/tmp\n"
                                              "CacheDir " +
                                              folder_ +
                                              "/cache\n"
                                              "StateDir " +
                                              folder_ +
                                              "/state\n"
                                              "ErrorLog " +
                                              folder_ +
                                              "/log/error_log\n"
                                              "AccessLog " +
                                              folder_ +
                                              "/log/access_log\n"
                                              "PageLog " +
                                              folder_ +
                                              "/log/page_log\n"
                                              "SystemGroup root\n");
  // DirtyCleanInterval 0 writes queues and jobs to disk at once, so they
  // survive a killed scheduler.
  WriteFile(root / "etc/cupsd.conf",
            "Listen " + socket_path_ +
                "\n"
                "Browsing No\n"
                "BrowseLocalProtocols none\n"
                "DefaultShared No\n"
                "WebInterface No\n"
                "ErrorPolicy abort-job\n"
                "DirtyCleanInterval 0\n"
                "LogLevel debug\n"
                "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                "<Policy default>\n"
                "  JobPrivateAccess all\n  JobPrivateValues none\n"
                "  SubscriptionPrivateAccess all\n  SubscriptionPrivateValues none\n"
                "  <Limit All>\n    Order allow,deny\n    Allow all\n  </Limit>\n"
                "</Policy>\n");
  // Owner-only, so the scheduler runs it as this user and it may write here.
  const fs::path backend = root / "bin/backend/capture";
  WriteFile(backend, kCaptureBackend);
  ::chmod(backend.c_str(), 0700);
}

PrivateSpooler::~PrivateSpooler() {
  // The folder goes with directory_, once the scheduler has stopped.
  Stop();
}

bool PrivateSpooler::Start() {
  if (folder_.empty()) {
    return false;
  }
  if (::access(kScheduler, X_OK) != 0) {
    error_ = std::string(kScheduler) + " is missing: install cups-daemon (scripts/deps)";
    return false;
  }
  ::setenv("CUPS_SERVER", socket_path_.c_str(), 1);
  ::setenv("HOME", (folder_ + "/home").c_str(), 1);
  ::unsetenv("PRINTER");
  ::unsetenv("LPDEST");
  // The library keeps the server it found first; make it look again.
  cupsSetServer(nullptr);

  const std::string config = folder_ + "/etc/cupsd.conf";
  const std::string files = folder_ + "/etc/cups-files.conf";
  const std::string output = folder_ + "/log/cupsd.out";
  const pid_t parent = ::getpid();
  pid_ = ::fork();
  if (pid_ < 0) {
    error_ = "fork failed";
    return false;
  }
  if (pid_ == 0) {
    // Dies with the test, even a crashed or frozen one.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent) {
      ::_exit(127);
    }
    // A session of its own, so that only this object's signals reach it. In
    // the test's process group a paused scheduler would be woken by the
    // SIGHUP and SIGCONT the kernel sends to every process of a group that is
    // orphaned while one of them is stopped (whenever the last process that
    // ties the group to its parent's exits, as other builds' runs do), and
    // would reload, dropping the connections waiting for it.
    ::setsid();
    const int in = ::open("/dev/null", O_RDONLY);
    const int out = ::open(output.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    ::dup2(in, 0);
    ::dup2(out, 1);
    ::dup2(out, 2);
    ::execl(kScheduler, kScheduler, "-f", "-c", config.c_str(), "-s", files.c_str(),
            static_cast<char*>(nullptr));
    ::_exit(127);
  }
  paused_ = false;
  bool answers = false;
  const std::optional<int> status =
      WaitForChild(pid_, 20s, [&] { return answers = SocketAnswers(socket_path_); });
  if (answers) {
    return true;
  }
  if (status) {
    pid_ = -1;
    error_ = "cupsd exited at start (status " + std::to_string(*status) + "):\n" +
             ReadFile(output) + ReadFile(folder_ + "/log/error_log");
    return false;
  }
  error_ = "cupsd did not take connections within 20 s:\n" + ReadFile(output);
  Kill();
  return false;
}

void PrivateSpooler::WaitForExit(std::chrono::milliseconds limit) {
  if (pid_ > 0 && WaitForChild(pid_, limit)) {
    pid_ = -1;
  }
}

void PrivateSpooler::Stop() {
  if (pid_ <= 0) {
    return;
  }
  Resume();
  ::kill(pid_, SIGTERM);
  WaitForExit(5000ms);
  Kill();
}

void PrivateSpooler::Kill() {
  if (pid_ <= 0) {
    return;
  }
  KillChild(pid_);
  pid_ = -1;
  paused_ = false;
}

void PrivateSpooler::Pause() {
  if (pid_ > 0 && !paused_) {
    ::kill(pid_, SIGSTOP);
    // The signal may take effect later (a busy machine, a write to finish):
    // the scheduler must not answer once this returns.
    int status = 0;
    ::waitpid(pid_, &status, WUNTRACED);
    paused_ = true;
  }
}

void PrivateSpooler::Resume() {
  if (pid_ > 0 && paused_) {
    ::kill(pid_, SIGCONT);
    paused_ = false;
  }
}

bool PrivateSpooler::Run(const std::vector<std::string>& arguments) {
  std::vector<char*> argv;
  for (const std::string& argument : arguments) {
    argv.push_back(const_cast<char*>(argument.c_str()));
  }
  argv.push_back(nullptr);
  const pid_t child = ::fork();
  if (child < 0) {
    error_ = "fork failed";
    return false;
  }
  if (child == 0) {
    const int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, 0);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  const std::optional<int> status = WaitForChild(child, 20s);
  if (!status) {
    KillChild(child);
    error_ = arguments[0] + " did not finish within 20 s";
    return false;
  }
  if (!WIFEXITED(*status) || WEXITSTATUS(*status) != 0) {
    error_ = arguments[0] + " failed (status " + std::to_string(*status) + ")";
    return false;
  }
  return true;
}

bool PrivateSpooler::AddQueue(const std::string& name, bool make_default) {
  // No model: a raw queue, whose bytes reach the backend untouched.
  if (!Run({"/usr/sbin/lpadmin", "-p", name, "-E", "-v", "capture:" + folder_ + "/out/" + name})) {
    return false;
  }
  return !make_default || Run({"/usr/sbin/lpadmin", "-d", name});
}

bool PrivateSpooler::RejectJobs(const std::string& name) {
  return Run({"/usr/sbin/cupsreject", name});
}

std::string PrivateSpooler::Captured(const std::string& name) const {
  return ReadFile(fs::path(folder_) / "out" / name);
}

bool PrivateSpooler::ListJobs(std::vector<SpooledJob>& jobs) const {
  jobs.clear();
  http_t* http = ConnectWithTimeout();
  if (http == nullptr) {
    return false;
  }
  cups_job_t* listed = nullptr;
  const int count = cupsGetJobs2(http, &listed, nullptr, 0, CUPS_WHICHJOBS_ALL);
  const bool answered = count >= 0 && cupsLastError() <= IPP_STATUS_OK_EVENTS_COMPLETE;
  for (int i = 0; i < count; ++i) {
    jobs.push_back({listed[i].id, listed[i].title ? listed[i].title : "", listed[i].state});
  }
  cupsFreeJobs(count, listed);
  httpClose(http);
  return answered;
}

bool PrivateSpooler::WaitForJobsToEnd(std::vector<SpooledJob>& jobs, std::size_t count,
                                      std::chrono::milliseconds limit) const {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    bool ended = ListJobs(jobs) && jobs.size() >= count;
    for (const SpooledJob& job : jobs) {
      ended = ended && job.state >= IPP_JSTATE_CANCELED;
    }
    if (ended) {
      return true;
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      return false;
    }
    std::this_thread::sleep_for(10ms);
  }
}
