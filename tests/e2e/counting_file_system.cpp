#define FUSE_USE_VERSION 31
#include "counting_file_system.h"

#include <fuse.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

namespace e2e {

struct CountingFileSystem::State {
  std::vector<Entry> entries;
  Options options;
  std::string mount_point;
  std::string why_not;
  struct fuse* fuse = nullptr;
  bool mounted = false;
  std::thread loop;
  /// Off while the names are looked up at the mount: those statuses neither
  /// count nor wait.
  std::atomic<bool> counting{false};

  mutable std::mutex mutex;
  std::condition_variable company;
  std::map<std::string, int> counts;
  int in_progress = 0;
  int most_at_once = 0;
};

namespace {

using State = CountingFileSystem::State;
using Entry = CountingFileSystem::Entry;

State& CurrentState() {
  return *static_cast<State*>(fuse_get_context()->private_data);
}

void* Init(struct fuse_conn_info* connection, struct fuse_config* config) {
  const State& state = *static_cast<const State*>(fuse_get_context()->private_data);
  // Every status asked for reaches the file system exactly once: either as
  // the lookup of a name that is never kept (its attributes kept with it), or
  // as the status of a name that is kept, with attributes never kept. (A
  // timeout of 0 is no time at all to the kernel, whatever its clock says.)
  config->entry_timeout = state.options.names_kept ? 600 : 0;
  config->negative_timeout = 0;
  config->attr_timeout = state.options.names_kept ? 0 : 600;
  // The kernel is to read the listing with no attributes and no types.
  connection->want &= ~static_cast<unsigned>(FUSE_CAP_READDIRPLUS);
  // Lookups in the one directory may run at once, as on a network file
  // system.
  if ((connection->capable & FUSE_CAP_PARALLEL_DIROPS) != 0) {
    connection->want |= FUSE_CAP_PARALLEL_DIROPS;
  }
  return fuse_get_context()->private_data;
}

int GetAttributes(const char* path, struct stat* status, struct fuse_file_info* /*file*/) {
  State& state = CurrentState();
  std::memset(status, 0, sizeof *status);
  if (std::strcmp(path, "/") == 0) {
    status->st_mode = S_IFDIR | 0755;
    status->st_nlink = 2;
    return 0;
  }
  const char* name = path + 1;
  const auto entry = std::find_if(state.entries.begin(), state.entries.end(),
                                  [name](const Entry& e) { return e.name == name; });
  if (entry == state.entries.end()) {
    return -ENOENT;
  }
  if (state.counting.load()) {
    std::unique_lock lock(state.mutex);
    ++state.counts[entry->name];
    ++state.in_progress;
    state.most_at_once = std::max(state.most_at_once, state.in_progress);
    state.company.notify_all();
    if (state.options.wait_for_company.count() > 0) {
      state.company.wait_for(lock, state.options.wait_for_company,
                             [&state] { return state.in_progress > 1; });
    }
    --state.in_progress;
  }
  status->st_mode = entry->directory ? S_IFDIR | 0755 : S_IFREG | 0644;
  status->st_nlink = entry->directory ? 2 : 1;
  status->st_size = entry->directory ? 0 : 1234;
  status->st_mtime = 1700000000;
  return 0;
}

int ReadDirectory(const char* path, void* buffer, fuse_fill_dir_t fill, off_t /*offset*/,
                  struct fuse_file_info* /*file*/, enum fuse_readdir_flags /*flags*/) {
  if (std::strcmp(path, "/") != 0) {
    return -ENOTDIR;
  }
  const State& state = CurrentState();
  // No status given: the listing holds no types.
  fill(buffer, ".", nullptr, 0, static_cast<fuse_fill_dir_flags>(0));
  fill(buffer, "..", nullptr, 0, static_cast<fuse_fill_dir_flags>(0));
  for (const Entry& entry : state.entries) {
    fill(buffer, entry.name.c_str(), nullptr, 0, static_cast<fuse_fill_dir_flags>(0));
  }
  return 0;
}

}  // namespace

CountingFileSystem::CountingFileSystem(const std::string& mount_point, std::vector<Entry> entries,
                                       Options options)
    : state_(std::make_unique<State>()) {
  State& state = *state_;
  state.entries = std::move(entries);
  state.options = options;
  state.mount_point = mount_point;
  const int device = ::open("/dev/fuse", O_RDWR | O_CLOEXEC);
  if (device < 0) {
    state.why_not = std::string("/dev/fuse cannot be opened: ") + std::strerror(errno);
    return;
  }
  ::close(device);
  static struct fuse_operations operations = [] {
    struct fuse_operations o {};
    o.init = Init;
    o.getattr = GetAttributes;
    o.readdir = ReadDirectory;
    return o;
  }();
  char program[] = "dirview-test-fs";
  char* argv[] = {program, nullptr};
  struct fuse_args arguments = FUSE_ARGS_INIT(1, argv);
  state.fuse = fuse_new(&arguments, &operations, sizeof operations, &state);
  fuse_opt_free_args(&arguments);
  if (state.fuse == nullptr) {
    state.why_not = "fuse_new failed";
    return;
  }
  if (fuse_mount(state.fuse, mount_point.c_str()) != 0) {
    state.why_not = "this system lets no FUSE file system be mounted (fuse_mount failed)";
    fuse_destroy(state.fuse);
    state.fuse = nullptr;
    return;
  }
  state.mounted = true;
  state.loop = std::thread([&state] { fuse_loop_mt(state.fuse, 0); });
  if (state.options.names_kept) {
    // The kernel learns the names; their statuses are asked for anew.
    for (const Entry& entry : state.entries) {
      struct stat status {};
      ::stat((mount_point + "/" + entry.name).c_str(), &status);
    }
  }
  state.counting.store(true);
}

CountingFileSystem::~CountingFileSystem() {
  State& state = *state_;
  if (!state.mounted) {
    return;
  }
  // The loop ends when the connection goes, which unmounting ends; only then
  // is the descriptor its threads read closed.
  fuse_exit(state.fuse);
  if (::umount2(state.mount_point.c_str(), MNT_DETACH) != 0) {
    // Not root: the helper that mounted it for the user unmounts it.
    char program[] = "fusermount3";
    char unmount[] = "-u";
    char lazily[] = "-z";
    char* argv[] = {program, unmount, lazily, state.mount_point.data(), nullptr};
    pid_t helper = -1;
    if (::posix_spawnp(&helper, program, nullptr, nullptr, argv, environ) == 0) {
      ::waitpid(helper, nullptr, 0);
    }
  }
  state.loop.join();
  fuse_unmount(state.fuse);
  fuse_destroy(state.fuse);
}

bool CountingFileSystem::mounted() const {
  return state_->mounted;
}

const std::string& CountingFileSystem::why_not() const {
  return state_->why_not;
}

std::map<std::string, int> CountingFileSystem::StatusCounts() const {
  const std::lock_guard lock(state_->mutex);
  return state_->counts;
}

int CountingFileSystem::MostAtOnce() const {
  const std::lock_guard lock(state_->mutex);
  return state_->most_at_once;
}

}  // namespace e2e
