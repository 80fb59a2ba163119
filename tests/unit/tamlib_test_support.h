// Small helpers the system-service tests share: a scratch folder of the
// test's own, host paths as the program sees them, environment changes, and
// the message of what an action throws.
#pragma once
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <string>

#ifdef _WIN32
#include <windows.h>
#endif

#include "tamlib/strings.h"

namespace tamlib_test {

namespace fs = std::filesystem;

// The text of the runtime_error the action throws, or "(nothing thrown)".
template <class Action>
std::string ThrownMessage(Action action) {
  try {
    action();
  } catch (const std::runtime_error& e) {
    return e.what();
  }
  return "(nothing thrown)";
}

// A path under a folder the test environment names (BRANTLOW_BUILD,
// BRANTLOW_TEST_DATA): a Unix path, which Wine sees under drive Z:.
inline std::wstring HostPath(const char* variable, const std::wstring& relative) {
  const char* base = std::getenv(variable);
  std::wstring path = Tamlib::ToWide(base ? base : ".") + L"/" + relative;
#ifdef _WIN32
  if (!path.empty() && path[0] == L'/') path = L"Z:" + path;
  for (wchar_t& c : path)
    if (c == L'/') c = L'\\';
#endif
  return path;
}

// Sets a variable for this process and the programs it starts; null removes it.
inline void SetEnv(const char* name, const char* value) {
#ifdef _WIN32
  SetEnvironmentVariableA(name, value);
  _putenv_s(name, value ? value : "");
#else
  if (value) setenv(name, value, 1);
  else unsetenv(name);
#endif
}

// A fresh folder under the system's temporary folder, removed with its contents.
class ScratchDir {
 public:
  // Test programs of several builds run at the same time and share the
  // temporary folder: the name carries a value of this process's own, and a
  // folder that exists already is never taken over.
  explicit ScratchDir(const std::string& prefix) {
    static const std::string process = std::to_string(std::random_device{}());
    static std::atomic<int> counter{0};
    fs::create_directories(fs::temp_directory_path());
    do path_ = fs::temp_directory_path() / (prefix + "_" + process + "_" + std::to_string(counter++));
    while (!fs::create_directory(path_));
  }
  ~ScratchDir() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const fs::path& path() const { return path_; }
  // In the platform's separators: a path's directory ends at its last "\" when it has one.
  std::wstring PathOf(const std::string& relative) const {
    return (path_ / fs::path(relative).make_preferred()).wstring();
  }

 private:
  fs::path path_;
};

}  // namespace tamlib_test
