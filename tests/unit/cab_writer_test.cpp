// The packager's cabinet writer: single cabinets and spanning sets in MSZIP
// and stored form, read back by the extraction engine (Cabinet.dll under Wine,
// libmspack on Linux) and, on Linux, checked by cabextract and 7-Zip.
#include "tools/cab_writer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>

#include "cab_test_support.h"

namespace {

using namespace cab_test;
using Brantlow::Pack::CabCompression;
using Brantlow::Pack::CabOptions;
using Brantlow::Pack::CabWriter;

struct Layout {
  const char* name;
  CabCompression compression;
  uint32_t segment_size;
  std::vector<std::pair<std::wstring, Tamlib::Bytes>> files;
  size_t cabinets;  // expected count
};

std::vector<Layout> Layouts() {
  const uint32_t small = 140000;
  return {
      {"one text file", CabCompression::Mszip, 32768000, {{L"readme.txt", TextBytes(1000, "hello")}}, 1},
      {"folders, empty and UTF-8 names", CabCompression::Mszip, 32768000,
       {{L"bin\\setup.exe", RandomBytes(70000, 1)},
        {L"doc/empty.txt", {}},
        {L"doc\\\u00fcbersicht \u20ac.txt", TextBytes(50000, "text")}},
       1},
      {"stored blocks", CabCompression::Stored, 32768000,
       {{L"a.bin", RandomBytes(100000, 2)}, {L"b.txt", TextBytes(3, "x")}}, 1},
      {"one file spans three cabinets", CabCompression::Mszip, small,
       {{L"big.bin", RandomBytes(300000, 3)}}, 3},
      {"files before and after a spanning file", CabCompression::Mszip, small,
       {{L"first.txt", TextBytes(20000, "first")},
        {L"big.bin", RandomBytes(200000, 4)},
        {L"after1.txt", TextBytes(30000, "after")},
        {L"sub\\after2.bin", RandomBytes(90000, 5)},
        {L"last.txt", TextBytes(10, "z")}},
       3},
      // The first file ends the first cabinet so closely that the second
      // one's folder cannot start there: no file spans, and the chain goes on
      // by the name in the header alone.
      {"set ending on a file boundary", CabCompression::Stored, 131328,
       {{L"a.bin", RandomBytes(131199, 6)}, {L"b.bin", RandomBytes(1000, 7)}}, 2},
      {"stored set with many small files", CabCompression::Stored, small,
       [] {
         std::vector<std::pair<std::wstring, Tamlib::Bytes>> files;
         for (int i = 0; i < 40; ++i)
           files.push_back({L"f" + std::to_wstring(i) + L".bin", RandomBytes(9000 + i * 37, 100 + i)});
         return files;
       }(),
       3},
  };
}

std::vector<Tamlib::Bytes> Build(const Layout& layout) {
  CabOptions options;
  options.compression = layout.compression;
  options.segment_size = layout.segment_size;
  CabWriter writer(options);
  for (const auto& [name, data] : layout.files) writer.AddData(name, data);
  return writer.Finish();
}

// Through UTF-8: libstdc++ converts wide paths with the "C" locale only.
fs::path HostPathOf(const std::wstring& stored) {
  std::string path = Tamlib::ToUtf8(stored);
  for (char& c : path)
    if (c == '\\') c = '/';
  return fs::path(std::u8string(path.begin(), path.end())).make_preferred();
}

TEST(CabWriter, SetsReadBackByTheEngine) {
  for (const Layout& layout : Layouts()) {
    SCOPED_TRACE(layout.name);
    test_support::ScratchDir dir("cabw");
    std::vector<Tamlib::Bytes> cabinets = Build(layout);
    EXPECT_EQ(layout.cabinets, cabinets.size());
    for (const Tamlib::Bytes& cab : cabinets) EXPECT_LE(cab.size(), layout.segment_size);
    WriteSet(dir.path() / "cabs", cabinets);

    Extraction result = Extract((dir.path() / "cabs" / "SETUP_1.CAB").wstring(), (dir.path() / "out").wstring());
    EXPECT_TRUE(result.ok) << result.error;
    EXPECT_EQ(layout.files.size(), result.extracted.size());
    for (const auto& [name, data] : layout.files) {
      fs::path file = dir.path() / "out" / HostPathOf(name);
      EXPECT_TRUE(fs::exists(file)) << file;
      EXPECT_TRUE(ReadBytes(file) == data) << file;
    }
  }
}

#ifndef _WIN32
// Independent readers: the layout must be the one Microsoft's tools write.
TEST(CabWriter, SetsPassCabextractAnd7zip) {
  for (const Layout& layout : Layouts()) {
    SCOPED_TRACE(layout.name);
    test_support::ScratchDir dir("cabw");
    WriteSet(dir.path(), Build(layout));
    std::string first = (dir.path() / "SETUP_1.CAB").string();
    EXPECT_EQ(0, std::system(("cabextract -q -t '" + first + "' >/dev/null").c_str()));
    EXPECT_EQ(0, std::system(("cd '" + dir.path().string() + "' && 7zz t SETUP_1.CAB >/dev/null").c_str()));
  }
}
#endif

TEST(CabWriter, RefusesWhatACabinetCannotHold) {
  EXPECT_EQ("Segment size too small: 1000 bytes", test_support::ThrownMessage([] {
              CabOptions options;
              options.segment_size = 1000;
              CabWriter writer(options);
            }));
  EXPECT_EQ("No files to put into a cabinet", test_support::ThrownMessage([] { CabWriter().Finish(); }));
  EXPECT_EQ("Invalid name in cabinet: ''", test_support::ThrownMessage([] { CabWriter().AddData(L"", {}); }));
  EXPECT_EQ("Error reading '/nonexistent/x'",
            test_support::ThrownMessage([] { CabWriter().AddFile(L"x", L"/nonexistent/x"); }));
}

}  // namespace
