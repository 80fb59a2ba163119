// Test environment for the checks and components tests: a temp folder of its
// own, the log and the session registered as start-up would, log lines read
// back, documents parsed from text, and registry values written in the real
// store of the platform (the BRANTLOW_REGISTRY file on Linux, a test-only key
// under Windows, removed afterwards).
#pragma once
#include <tinyxml.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include "tamlib/posix/registry_store.h"
#endif

#include "base/session.h"
#include "base/values.h"
#include "base/session.h"
#include "base/values.h"
#include "tamlib/log.h"
#include "tamlib/process.h"
#include "tamlib/process_wide.h"
#include "tamlib/registry.h"
#include "tamlib/strings.h"
#include "test_support.h"

namespace checks_test {

namespace fs = std::filesystem;

using test_support::SetEnv;

using test_support::HostPath;

// Registry values for a test, in the platform's real registry. Linux: the
// store file of BRANTLOW_REGISTRY, through the store's write API (which places
// each view where the registry layer reads it). Windows: a test-only key written
// through the API; every key the test owns is deleted at the end.
class TestRegistry {
 public:
  explicit TestRegistry(const fs::path& store) {
#ifndef _WIN32
    SetEnv("BRANTLOW_REGISTRY", store.string());
#endif
  }
  ~TestRegistry() {
#ifdef _WIN32
    for (const Owned& c : owned_) {
      HKEY parent = nullptr;
      const std::wstring parent_key = c.key.substr(0, c.key.rfind(L'\\'));
      const std::wstring leaf = c.key.substr(c.key.rfind(L'\\') + 1);
      if (RegOpenKeyExW(Root(c.root), parent_key.c_str(), 0, KEY_ALL_ACCESS | c.view, &parent) == 0) {
        RegDeleteTreeW(parent, leaf.c_str());
        RegCloseKey(parent);
      }
    }
#endif
  }

  // The key (with a parent, e.g. "Software\\Test1") is deleted at the end.
  void Own(Tamlib::RootKey root, const std::wstring& key, uint32_t view = 0) { owned_.push_back({root, key, view}); }

  void Set(Tamlib::RootKey root, const std::wstring& key, const std::wstring& name, uint32_t type,
           const Tamlib::Bytes& data, uint32_t view = 0) {
#ifdef _WIN32
    HKEY handle = Create(root, key, view);
    LONG result = RegSetValueExW(handle, name.empty() ? nullptr : name.c_str(), 0, type, data.data(),
                                 static_cast<DWORD>(data.size()));
    RegCloseKey(handle);
    if (result != 0) throw std::runtime_error("RegSetValueExW failed");
#else
    Tamlib::StoreSetValue(Tamlib::StorePath(root, key, view), name, type, data);
#endif
  }
  void CreateKey(Tamlib::RootKey root, const std::wstring& key, uint32_t view = 0) {
#ifdef _WIN32
    RegCloseKey(Create(root, key, view));
#else
    Tamlib::StoreCreateKey(Tamlib::StorePath(root, key, view));
#endif
  }
  void SetString(Tamlib::RootKey root, const std::wstring& key, const std::wstring& name, const std::wstring& text,
                 uint32_t type = Tamlib::RegSz, uint32_t view = 0) {
    Set(root, key, name, type, Utf16Bytes({text}, false), view);
  }
  void SetMulti(Tamlib::RootKey root, const std::wstring& key, const std::wstring& name,
                const std::vector<std::wstring>& strings) {
    Set(root, key, name, Tamlib::RegMultiSz, Utf16Bytes(strings, true));
  }
  void SetDword(Tamlib::RootKey root, const std::wstring& key, const std::wstring& name, uint32_t value) {
    Set(root, key, name, Tamlib::RegDword,
        {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)});
  }

 private:
  // Each string with its zero; a list ends with one more.
  static Tamlib::Bytes Utf16Bytes(const std::vector<std::wstring>& strings, bool list) {
    Tamlib::Bytes bytes;
    auto put = [&](char16_t c) {
      bytes.push_back(uint8_t(c));
      bytes.push_back(uint8_t(c >> 8));
    };
    for (const std::wstring& s : strings) {
      for (char16_t c : Tamlib::ToUtf16(s)) put(c);
      put(0);
    }
    if (list) put(0);
    return bytes;
  }

#ifdef _WIN32
  static HKEY Root(Tamlib::RootKey root) {
    return reinterpret_cast<HKEY>(static_cast<uintptr_t>(static_cast<uint32_t>(root)));
  }
  static HKEY Create(Tamlib::RootKey root, const std::wstring& key, uint32_t view) {
    HKEY handle = nullptr;
    if (RegCreateKeyExW(Root(root), key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS | view, nullptr, &handle, nullptr) != 0)
      throw std::runtime_error("RegCreateKeyExW failed");
    return handle;
  }
#endif

  struct Owned {
    Tamlib::RootKey root;
    std::wstring key;
    uint32_t view;
  };
  std::vector<Owned> owned_;
};

// One test's world: own temp folder (TMPDIR), log file, session and UI level,
// registered the way start-up registers them, and removed again.
class TestWorld {
 public:
  TestWorld() {
#ifndef _WIN32
    SetEnv("TMPDIR", dir_.string());
    SetMachineProfile("");
#endif
    log_.emplace();
    (*log_)->SetLogFile(dir_.wstring() + L"/test.log");
    session_.emplace();
    ui_level_.emplace();
    registry_ = std::make_unique<TestRegistry>(dir_ / "registry.reg");
  }
  ~TestWorld() {
    registry_.reset();
    ui_level_.reset();
    session_.reset();
    log_.reset();
  }

  const fs::path& Dir() const { return dir_; }
  std::wstring Path(const std::wstring& relative) const { return (dir_ / relative).wstring(); }
  TestRegistry& Registry() { return *registry_; }

  // Linux: what the machine reports (BRANTLOW_MACHINE's "key = value" lines);
  // the empty profile is the real machine's defaults.
  void SetMachineProfile(const std::string& lines) {
    std::ofstream(dir_ / "machine.profile") << lines;
    SetEnv("BRANTLOW_MACHINE", (dir_ / "machine.profile").string());
  }
  Brantlow::InstallerUILevel& UiLevel() { return **ui_level_; }

  // The log's lines since the last call, without their time stamps.
  std::vector<std::wstring> TakeLog() {
    std::ifstream in(dir_ / "test.log", std::ios::binary);
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::wstring> lines;
    std::istringstream stream(all.size() > log_offset_ ? all.substr(log_offset_) : std::string());
    log_offset_ = all.size();
    for (std::string line; std::getline(stream, line);) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      const size_t tab = line.find('\t');
      lines.push_back(Tamlib::ToWide(tab == std::string::npos ? line : line.substr(tab + 1)));
    }
    return lines;
  }

 private:
  test_support::ScratchDir scratch_{"brl-checks"};
  const fs::path& dir_ = scratch_.path();
  std::optional<test_support::ProcessWideScope<Tamlib::InstallerLog>> log_;
  std::optional<test_support::ProcessWideScope<Brantlow::InstallerSession>> session_;
  std::optional<test_support::ProcessWideScope<Brantlow::InstallerUILevel>> ui_level_;
  std::unique_ptr<TestRegistry> registry_;
  size_t log_offset_ = 0;
};

// A parsed document whose root element is the element under test.
class Xml {
 public:
  explicit Xml(const std::string& text) {
    doc_.Parse(text.c_str(), nullptr, TIXML_ENCODING_UTF8);
    if (doc_.Error()) throw std::runtime_error(std::string("bad test XML: ") + doc_.ErrorDesc() + " in " + text);
  }
  const TiXmlElement* Root() const { return doc_.RootElement(); }

 private:
  TiXmlDocument doc_;
};

}  // namespace checks_test
