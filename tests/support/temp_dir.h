// A temporary directory for one test, or for one fuzzing process. Header-only,
// so that every test binary has it whatever it links.
#pragma once

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

/// A name pattern for a directory straight under /tmp whose name is a valid
/// short name ("dv" and six characters), so that the program shows its path
/// as it is.
inline constexpr char kShortTempPattern[] = "/tmp/dvXXXXXX";

/// A fresh directory, removed with its contents (permissions restored first)
/// when the object goes. Throws std::system_error when no directory can be
/// made.
class TempDir {
 public:
  /// Under the system's temporary folder.
  TempDir() : TempDir((std::filesystem::temp_directory_path() / "dirview-test-XXXXXX").string()) {}

  /// From a mkdtemp pattern: a path whose last six characters are "XXXXXX".
  explicit TempDir(std::string pattern) {
    if (::mkdtemp(pattern.data()) == nullptr) {
      throw std::system_error(errno, std::generic_category(), "mkdtemp " + pattern);
    }
    path_ = pattern;
  }

  ~TempDir() {
    namespace fs = std::filesystem;
    std::error_code error;
    // A test may leave folders without rights; give them back so removal works.
    for (auto it = fs::recursive_directory_iterator(
             path_, fs::directory_options::skip_permission_denied, error);
         !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
      if (it->is_directory(error) && !it->is_symlink(error)) {
        ::chmod(it->path().c_str(), 0700);
      }
    }
    ::chmod(path_.c_str(), 0700);
    fs::remove_all(path_, error);
  }

  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }

  /// Creates a file (and its parent folders) with the given contents.
  std::filesystem::path MakeFile(const std::string& relative, const std::string& contents = "") {
    const std::filesystem::path file = path_ / relative;
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << contents;
    return file;
  }

  /// Creates a directory (and its parents).
  std::filesystem::path MakeDir(const std::string& relative) {
    const std::filesystem::path dir = path_ / relative;
    std::filesystem::create_directories(dir);
    return dir;
  }

 private:
  std::filesystem::path path_;
};
