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
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#endif

#include "config/session.h"
#include "config_test_support.h"
#include "config/values.h"
#include "tamlib/log.h"
#include "tamlib/process.h"
#include "tamlib/process_wide.h"
#include "tamlib/registry.h"
#include "tamlib/strings.h"

namespace checks_test {

namespace fs = std::filesystem;

using ConfigTest::SetEnv;

// A path that the test's environment gives (BRANTLOW_BUILD, BRANTLOW_TEST_DATA)
// is a Unix path; Wine sees the Unix root as drive Z:.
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

// Registry values for a test. Linux: the whole store is rewritten as a regedit
// export (UTF-16LE, version 5.00) after every change; the 32-bit view of
// HKLM\SOFTWARE lives under Wow6432Node as in an export of a 64-bit machine.
// Windows: written through the API; every key created is deleted at the end.
class TestRegistry {
 public:
  explicit TestRegistry(fs::path store) : store_(std::move(store)) {
#ifndef _WIN32
    SetEnv("BRANTLOW_REGISTRY", store_.string());
    Flush();
#endif
  }
  ~TestRegistry() {
#ifdef _WIN32
    for (const Created& c : created_) {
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

  // The key "base" (with a parent, e.g. "Software\\Test1") is removed at the end.
  void Own(Tamlib::RootKey root, const std::wstring& base, uint32_t view = 0) {
    created_.push_back({root, base, view});
  }

  void Set(Tamlib::RootKey root, const std::wstring& key, const std::wstring& name, uint32_t type,
           const std::vector<uint8_t>& data, uint32_t view = 0) {
#ifdef _WIN32
    HKEY handle = nullptr;
    if (RegCreateKeyExW(Root(root), key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS | view, nullptr, &handle,
                        nullptr) != 0)
      throw std::runtime_error("RegCreateKeyExW failed");
    if (name != L"\x01")  // a key without values
      RegSetValueExW(handle, name.empty() ? nullptr : name.c_str(), 0, type, data.data(),
                     static_cast<DWORD>(data.size()));
    RegCloseKey(handle);
#else
    auto& values = keys_[StoreKey(root, key, view)];
    if (name != L"\x01") values[name] = {type, data};
    Flush();
#endif
  }
  void CreateKey(Tamlib::RootKey root, const std::wstring& key, uint32_t view = 0) {
    Set(root, key, L"\x01", 0, {}, view);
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
  static std::vector<uint8_t> Utf16Bytes(const std::vector<std::wstring>& strings, bool multi) {
    std::vector<uint8_t> bytes;
    auto put = [&](char16_t c) {
      bytes.push_back(uint8_t(c));
      bytes.push_back(uint8_t(c >> 8));
    };
    for (const std::wstring& s : strings) {
      for (char16_t c : Tamlib::ToUtf16(s)) put(c);
      put(0);
    }
    if (multi) put(0);
    return bytes;
  }

#ifdef _WIN32
  static HKEY Root(Tamlib::RootKey root) {
    return reinterpret_cast<HKEY>(static_cast<uintptr_t>(static_cast<uint32_t>(root)));
  }
#else
  static std::wstring StoreKey(Tamlib::RootKey root, const std::wstring& key, uint32_t view) {
    std::wstring path = key;
    const std::wstring software = L"SOFTWARE\\";
    if (view == Tamlib::View32 && root == Tamlib::RootKey::LocalMachine &&
        Tamlib::EqualsIgnoreCase(key.substr(0, software.size()), software))
      path = software + L"Wow6432Node\\" + key.substr(software.size());
    return Tamlib::RootKeyName(root) + L"\\" + path;
  }

  static std::wstring Quoted(const std::wstring& text) {
    std::wstring out = L"\"";
    for (wchar_t c : text) {
      if (c == L'\\' || c == L'"') out += L'\\';
      out += c;
    }
    return out + L"\"";
  }

  void Flush() const {
    std::wostringstream text;
    text << L"Windows Registry Editor Version 5.00\r\n";
    for (const auto& [key, values] : keys_) {
      text << L"\r\n[" << key << L"]\r\n";
      for (const auto& [name, value] : values) {
        text << (name.empty() ? std::wstring(L"@") : Quoted(name)) << L"=";
        const auto& [type, data] = value;
        if (type == Tamlib::RegDword && data.size() == 4) {
          text << Tamlib::FormatString(L"dword:%08x",
                                       data[0] | data[1] << 8 | data[2] << 16 | unsigned(data[3]) << 24);
        } else if (type == Tamlib::RegSz && data.size() >= 2 && data.size() % 2 == 0 &&
                   data[data.size() - 1] == 0 && data[data.size() - 2] == 0) {
          std::u16string s;
          for (size_t i = 0; i + 2 < data.size(); i += 2) s += char16_t(data[i] | data[i + 1] << 8);
          text << Quoted(Tamlib::FromUtf16(s));
        } else {
          text << (type == Tamlib::RegBinary ? std::wstring(L"hex:") : Tamlib::FormatString(L"hex(%x):", type));
          for (size_t i = 0; i < data.size(); ++i) text << (i ? L"," : L"") << Tamlib::FormatString(L"%02x", data[i]);
        }
        text << L"\r\n";
      }
    }
    text << L"\r\n";
    std::u16string utf16 = u"\xFEFF" + Tamlib::ToUtf16(text.str());
    std::string bytes;
    for (char16_t c : utf16) {
      bytes += char(c & 0xFF);
      bytes += char(c >> 8);
    }
    std::ofstream(store_, std::ios::binary) << bytes;
  }

  std::map<std::wstring, std::map<std::wstring, std::pair<uint32_t, std::vector<uint8_t>>>> keys_;
#endif

  struct Created {
    Tamlib::RootKey root;
    std::wstring key;
    uint32_t view;
  };
  fs::path store_;
  std::vector<Created> created_;
};

// One test's world: own temp folder (TMPDIR), log file, session and UI level,
// registered the way start-up registers them, and removed again.
class TestWorld {
 public:
  TestWorld() {
    static int counter = 0;
    static const fs::path base = fs::temp_directory_path();  // before TMPDIR points into a test
    dir_ = base / ("brl-checks-" + std::to_string(Tamlib::CurrentProcessId()) + "-" +
                                        std::to_string(++counter));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
#ifndef _WIN32
    SetEnv("TMPDIR", dir_.string());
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
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }

  const fs::path& Dir() const { return dir_; }
  std::wstring Path(const std::wstring& relative) const { return (dir_ / relative).wstring(); }
  TestRegistry& Registry() { return *registry_; }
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
  fs::path dir_;
  std::optional<ConfigTest::ProcessWideScope<Tamlib::InstallerLog>> log_;
  std::optional<ConfigTest::ProcessWideScope<Brantlow::InstallerSession>> session_;
  std::optional<ConfigTest::ProcessWideScope<Brantlow::InstallerUILevel>> ui_level_;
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
