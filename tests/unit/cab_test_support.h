// Helpers of the cabinet tests: payload files with known contents, cabinet
// sets made by the packager's writer, and extraction through the engine.
#pragma once
#include <gtest/gtest.h>

#include <locale>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "payload/cabinet_extract.h"
#include "test_support.h"
#include "tools/cab_writer.h"

namespace cab_test {

namespace fs = std::filesystem;

// Names beyond ASCII need a code page that holds them, as the program's own
// start-up takes from the environment.
[[maybe_unused]] static const bool kUtf8Locale = [] {
#ifndef _WIN32
  std::locale::global(std::locale("C.UTF-8"));
#endif
  return true;
}();

// Bytes that do not compress (a fixed seed keeps runs comparable).
inline Tamlib::Bytes RandomBytes(size_t size, unsigned seed) {
  std::mt19937 random(seed);
  Tamlib::Bytes data(size);
  for (auto& b : data) b = static_cast<unsigned char>(random());
  return data;
}

// Bytes that compress well.
inline Tamlib::Bytes TextBytes(size_t size, const std::string& word) {
  Tamlib::Bytes data;
  for (size_t i = 0; data.size() < size; ++i) {
    std::string line = word + " " + std::to_string(i) + "\r\n";
    data.insert(data.end(), line.begin(), line.end());
  }
  data.resize(size);
  return data;
}

inline Tamlib::Bytes ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Tamlib::Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteBytes(const fs::path& path, const Tamlib::Bytes& data) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(data.data()),
                                              static_cast<std::streamsize>(data.size()));
}

// Writes the set as SETUP_1.CAB, SETUP_2.CAB, ... into `folder`.
inline void WriteSet(const fs::path& folder, const std::vector<Tamlib::Bytes>& cabinets) {
  for (size_t i = 0; i < cabinets.size(); ++i)
    WriteBytes(folder / ("SETUP_" + std::to_string(i + 1) + ".CAB"), cabinets[i]);
}

struct Extraction {
  bool ok = false;
  std::string error;  // LastErrorText
  std::vector<std::wstring> extracted;  // full target paths, in order
};

inline void RecordFile(const std::wstring& path, const Tamlib::Bytes*, void* user) {
  static_cast<Extraction*>(user)->extracted.push_back(path);
}

inline Extraction Extract(const std::wstring& cabinet, const std::wstring& target) {
  Extraction result;
  Cabinet::CExtract engine;
  engine.notifications.AfterCopyFile = RecordFile;
  if (!engine.CreateContext()) {
    result.error = Tamlib::ToAnsi(engine.LastErrorText());
    return result;
  }
  result.ok = engine.ExtractFile(cabinet, target, &result);
  result.error = Tamlib::ToAnsi(engine.LastErrorText());
  engine.CleanUp();
  return result;
}

}  // namespace cab_test
