// Helpers every unit test may use: the message of what an action throws,
// environment changes, a scratch folder of the test's own, host paths as the
// program sees them, whole-file text, and the process-wide objects a test needs.
#pragma once
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>

#include "tamlib/error.h"
#include "tamlib/process_wide.h"
#include "tamlib/strings.h"

namespace test_support {

namespace fs = std::filesystem;

// The message of what fn throws, or nothing when it does not throw.
inline std::optional<std::wstring> ErrorOf(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const std::exception& e) {
    return Tamlib::MessageOf(e);
  }
  return std::nullopt;
}

// The same as narrow text, "(nothing thrown)" when nothing is.
inline std::string ThrownMessage(const std::function<void()>& fn) {
  const std::optional<std::wstring> error = ErrorOf(fn);
  return error ? Tamlib::ToAnsi(*error) : std::string("(nothing thrown)");
}

// For this process and the programs it starts (the C runtime passes its
// changes on to the system's environment block).
inline void SetEnv(const std::string& name, const std::string& value) {
#ifdef _WIN32
  _putenv_s(name.c_str(), value.c_str());
#else
  setenv(name.c_str(), value.c_str(), 1);
#endif
}

inline void UnsetEnv(const std::string& name) {
#ifdef _WIN32
  _putenv_s(name.c_str(), "");
#else
  unsetenv(name.c_str());
#endif
}

// Sets a variable for the lifetime of the scope, then restores what was there.
class ScopedEnv {
 public:
  ScopedEnv(std::string name, const std::string& value) : name_(std::move(name)) {
    if (const char* old = std::getenv(name_.c_str())) saved_ = old;
    SetEnv(name_, value);
  }
  ~ScopedEnv() {
    if (saved_)
      SetEnv(name_, *saved_);
    else
      UnsetEnv(name_);
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::optional<std::string> saved_;
};

// A fresh folder under the system's temporary folder (as the process found it,
// before any test pointed TMPDIR elsewhere), removed with its contents.
class ScratchDir {
 public:
  // Test programs of several builds run at the same time and share the
  // temporary folder: the name carries a value of this process's own, and a
  // folder that exists already is never taken over.
  explicit ScratchDir(const std::string& prefix = "brl-test") {
    static const fs::path base = fs::temp_directory_path();
    static const std::string process = std::to_string(std::random_device{}());
    static std::atomic<int> counter{0};
    fs::create_directories(base);
    do path_ = base / (prefix + "_" + process + "_" + std::to_string(counter++));
    while (!fs::create_directory(path_));
  }
  ~ScratchDir() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const fs::path& path() const { return path_; }
  fs::path operator/(const std::string& name) const { return path_ / name; }
  // In the platform's separators: a path's directory ends at its last "\" when it has one.
  std::wstring PathOf(const std::string& relative) const {
    return (path_ / fs::path(relative).make_preferred()).wstring();
  }

 private:
  fs::path path_;
};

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

inline std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

inline void WriteText(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// Registers a process-wide object for the lifetime of the scope.
template <class T>
class ProcessWideScope {
 public:
  template <class... Args>
  explicit ProcessWideScope(Args&&... args) : object_(std::make_unique<T>(std::forward<Args>(args)...)) {
    Tamlib::ProcessWide<T>::Set(object_.get());
  }
  ~ProcessWideScope() { Tamlib::ProcessWide<T>::Set(nullptr); }
  T& operator*() { return *object_; }
  T* operator->() { return object_.get(); }

 private:
  std::unique_ptr<T> object_;
};

}  // namespace test_support
