// A small FUSE file system for the tests, served on threads of the test's own
// process: one directory whose listing gives no entry types, as many network
// and FUSE file systems do, and that counts how often each entry's status is
// asked for.
#pragma once

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace e2e {

class CountingFileSystem {
 public:
  struct Entry {
    std::string name;
    bool directory = false;
  };
  struct Options {
    /// When set, a status waits up to this long for another to be asked for
    /// meanwhile, so that statuses asked for in parallel are seen so.
    std::chrono::milliseconds wait_for_company{0};
    /// When set, the kernel keeps the names, each looked up once as the file
    /// system is mounted, and asks for every status; otherwise it looks each
    /// name up anew for its status. (The kernel may look up the names of one
    /// directory one at a time, while statuses go in parallel.)
    bool names_kept = false;
  };

  /// Mounts the file system on `mount_point` (an empty directory), its root
  /// holding `entries`. Check mounted(): where FUSE is not to be had, why_not()
  /// says why.
  CountingFileSystem(const std::string& mount_point, std::vector<Entry> entries, Options options);
  /// Unmounts it and stops its threads.
  ~CountingFileSystem();
  CountingFileSystem(const CountingFileSystem&) = delete;
  CountingFileSystem& operator=(const CountingFileSystem&) = delete;

  bool mounted() const;
  const std::string& why_not() const;
  /// How often each entry's status was asked for (the root's not counted).
  std::map<std::string, int> StatusCounts() const;
  /// The most statuses in progress at one time.
  int MostAtOnce() const;

  struct State;

 private:
  std::unique_ptr<State> state_;
};

}  // namespace e2e
