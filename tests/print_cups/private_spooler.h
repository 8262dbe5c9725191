// A private CUPS scheduler for one test: its own short temporary folder with
// configuration, spool, logs and a capture backend, started as the test's
// child in a session of its own (no signal but this object's reaches it) with
// the clients of this process pointed at its socket. It is stopped
// and its folder removed when the object goes, and killed by the system if
// the test process dies first.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "support/temp_dir.h"

/// One job as the scheduler lists it.
struct SpooledJob {
  int id;
  std::string title;
  /// An ipp_jstate_t value: 3 pending ... 9 completed.
  int state;
};

class PrivateSpooler {
 public:
  /// Makes the folder and its files; the scheduler is not started yet.
  PrivateSpooler();
  ~PrivateSpooler();
  PrivateSpooler(const PrivateSpooler&) = delete;
  PrivateSpooler& operator=(const PrivateSpooler&) = delete;

  /// Starts the scheduler and waits until its socket takes connections; sets
  /// CUPS_SERVER and HOME for this process and its children and clears
  /// PRINTER and LPDEST. False (with error() saying why) when it did not come
  /// up within 10 seconds.
  bool Start();
  /// Stops it with SIGTERM (SIGKILL after 5 seconds) and waits for it.
  void Stop();
  /// Kills it outright, as a crash would, and waits for it.
  void Kill();
  /// Freezes and thaws it (SIGSTOP, SIGCONT).
  void Pause();
  void Resume();

  /// Adds a raw queue whose jobs the capture backend copies to
  /// Captured(name); optionally makes it the server's default.
  bool AddQueue(const std::string& name, bool make_default);
  /// Makes a queue refuse new jobs.
  bool RejectJobs(const std::string& name);

  /// What the queue's backend received for its latest job ("" when nothing).
  std::string Captured(const std::string& name) const;
  /// Every job the scheduler knows, finished ones included; false when it
  /// does not answer within 2 seconds.
  bool ListJobs(std::vector<SpooledJob>& jobs) const;
  /// Waits until there are at least `count` jobs and every one has ended
  /// (completed, aborted or cancelled), and gives them; false when that has
  /// not come within the time.
  bool WaitForJobsToEnd(std::vector<SpooledJob>& jobs, std::size_t count = 1,
                        std::chrono::milliseconds limit = std::chrono::seconds(20)) const;

  const std::string& folder() const { return folder_; }
  const std::string& socket_path() const { return socket_path_; }
  /// Why the last step failed, with the scheduler's log.
  const std::string& error() const { return error_; }

 private:
  bool Run(const std::vector<std::string>& arguments);
  void WaitForExit(std::chrono::milliseconds limit);

  /// The folder, removed when the spooler goes; empty when it could not be made.
  std::optional<TempDir> directory_;
  std::string folder_;
  std::string socket_path_;
  std::string error_;
  pid_t pid_ = -1;
  bool paused_ = false;
};
