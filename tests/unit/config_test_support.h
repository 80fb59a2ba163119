// Small helpers for the configuration tests: caught messages, a temporary folder,
// environment variables and the process-wide objects a test needs.
#pragma once
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <string>

#include "tamlib/error.h"
#include "tamlib/process_wide.h"

namespace ConfigTest {

// The message of what fn throws, or nothing when it does not throw.
inline std::optional<std::wstring> ErrorOf(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const std::exception& e) {
    return Tamlib::MessageOf(e);
  }
  return std::nullopt;
}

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

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempFolder {
 public:
  TempFolder() {
    std::random_device random;
    path_ = std::filesystem::temp_directory_path() / ("brl-config-" + std::to_string(random()));
    std::filesystem::create_directories(path_);
  }
  ~TempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

inline std::string ReadText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

inline void WriteText(const std::filesystem::path& path, const std::string& text) {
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

}  // namespace ConfigTest
