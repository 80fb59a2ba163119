/*
 * Turns the payload options into resources: the cabinet segments, followed by a list of the files
 * in them. Given cabinets are only parsed for their file names and chain, and stay references to
 * their files; folders and files are collected, compressed by CabWriter and handed to the store
 * one cabinet at a time. Both ways fill the same two vectors, from which the resources are built
 * at the end.
 */
#include "tools/pack_payload.h"

#include <algorithm>
#include <filesystem>
#include <set>

#include "tamlib/bytes.h"
#include "tamlib/error.h"
#include "tamlib/files.h"
#include "tamlib/registry.h"
#include "tamlib/strings.h"
#include "tools/fs_path.h"

namespace Brantlow::Pack {

namespace {

namespace fs = std::filesystem;

// A file to pack: the backslash-separated name it gets in the cabinet, where it is read from, and
// its size for the list.
struct PackedFile {
  std::wstring stored_name;
  fs::path source;
  uint64_t size;
};

// Names are stored as UTF-8: a name the file system holds in other bytes
// could not be extracted under the same name.
std::wstring StoredNameOf(const fs::path& relative) {
  const std::string bytes = Utf8Of(relative);
  std::wstring name = Tamlib::ToWide(bytes, Tamlib::CodePage::Utf8);
  // Bytes that are not valid UTF-8 do not survive the conversion to wide and back, which is what
  // this comparison detects.
  if (Tamlib::ToUtf8(name) != bytes) throw Tamlib::Error(L"The file name '" + name + L"' is not valid UTF-8");
  std::replace(name.begin(), name.end(), L'/', L'\\');
  return name;
}

// Inputs keep their given order; only the files within one folder are sorted.
std::vector<PackedFile> CollectFiles(const std::vector<std::wstring>& inputs) {
  std::vector<PackedFile> files;
  for (const std::wstring& input : inputs) {
    fs::path path = FsPath(input);
    std::error_code error;
    if (fs::is_directory(path, error)) {
      std::vector<PackedFile> found;
      // An error in opening or advancing the iterator ends the loop and is thrown just after it.
      for (auto it = fs::recursive_directory_iterator(path, error); !error && it != fs::recursive_directory_iterator();
           it.increment(error)) {
        // Only regular files are taken, so an empty folder adds nothing to the payload.
        if (!it->is_regular_file(error)) continue;
        found.push_back({StoredNameOf(it->path().lexically_relative(path)), it->path(), it->file_size(error)});
      }
      if (error) throw Tamlib::Error(L"Error reading folder '" + input + L"'");
      // Sorted, so the same folder always gives the same payload.
      std::sort(found.begin(), found.end(), [](const PackedFile& a, const PackedFile& b) {
        return a.stored_name < b.stored_name;
      });
      files.insert(files.end(), found.begin(), found.end());
    } else if (fs::is_regular_file(path, error)) {
      files.push_back({StoredNameOf(path.filename()), path, fs::file_size(path, error)});
    } else {
      throw Tamlib::Error(L"Missing payload '" + input + L"'");
    }
  }
  // Checked over all inputs together, since files from different folders can end up with the same
  // relative name: "sub\a.txt" from one clashes with "SUB\A.TXT" from another.
  std::set<std::wstring> seen;
  for (const PackedFile& file : files) {
    // Windows names ignore case.
    if (!seen.insert(Tamlib::AsciiUpper(file.stored_name)).second)
      throw Tamlib::Error(L"Duplicate payload file '" + file.stored_name + L"'");
  }
  return files;
}

// A zero-terminated string inside the cabinet, checked against its end.
std::string TextAt(const Tamlib::Bytes& data, size_t& at, const std::wstring& path) {
  // On return, at is one past the terminating zero, so consecutive calls read consecutive strings.
  size_t end = at;
  while (end < data.size() && data[end]) ++end;
  if (end >= data.size()) throw Tamlib::Error(L"Corrupt cabinet '" + path + L"'");
  std::string text(data.begin() + static_cast<std::ptrdiff_t>(at), data.begin() + static_cast<std::ptrdiff_t>(end));
  at = end + 1;
  return text;
}

// Attribute bit 0x80 marks a UTF-8 name. Otherwise each byte becomes the character of the same
// value, 0xE9 giving U+00E9; the unsigned type keeps high bytes from turning negative.
std::wstring DecodeName(const std::string& raw, uint16_t attributes) {
  if (attributes & 0x80) return Tamlib::ToWide(raw, Tamlib::CodePage::Utf8);
  std::wstring name;
  for (unsigned char c : raw) name += static_cast<wchar_t>(c);
  return name;
}

// Reads a cabinet's header: the files that begin in it, and the next cabinet it names.
void ReadCabinet(const Tamlib::Bytes& data, const std::wstring& path, std::wstring& next,
                 std::vector<std::pair<std::wstring, uint64_t>>& files) {
  // 36 bytes is the fixed part of the header, so the fixed fields read below lie within the data.
  if (data.size() < 36 || data[0] != 'M' || data[1] != 'S' || data[2] != 'C' || data[3] != 'F')
    throw Tamlib::Error(L"Not a cabinet: '" + path + L"'");
  uint16_t flags = Tamlib::ReadU16(data, 30);
  size_t at = 36;
  // The optional parts follow in a fixed order: reserve sizes (flag 4), names of the previous
  // cabinet and disk (flag 1), names of the next ones (flag 2). Those present must be stepped over
  // to reach the next cabinet's name.
  if (flags & 4) {
    if (data.size() < 40) throw Tamlib::Error(L"Corrupt cabinet '" + path + L"'");
    // The strings start behind the reserved area: with 20 reserved bytes, at 60.
    at = 40 + Tamlib::ReadU16(data, 36);
  }
  if (flags & 1) {
    TextAt(data, at, path);
    TextAt(data, at, path);
  }
  next.clear();
  if (flags & 2) {
    next = Tamlib::ToWide(TextAt(data, at, path), Tamlib::CodePage::Utf8);
    TextAt(data, at, path);
  }
  // File entries are found through their own offset in the header, not by continuing from the
  // strings. Each is 16 fixed bytes and a name.
  at = Tamlib::ReadU32(data, 16);
  for (uint16_t i = 0, count = Tamlib::ReadU16(data, 28); i < count; ++i) {
    if (at + 16 > data.size()) throw Tamlib::Error(L"Corrupt cabinet '" + path + L"'");
    uint32_t size = Tamlib::ReadU32(data, at);
    uint16_t folder = Tamlib::ReadU16(data, at + 8), attributes = Tamlib::ReadU16(data, at + 14);
    at += 16;
    std::wstring name = DecodeName(TextAt(data, at, path), attributes);
    // Both excluded values mark a file continued from the previous cabinet. Listing it again would
    // count its size twice in the total.
    if (folder != 0xFFFD && folder != 0xFFFF) files.emplace_back(name, size);  // listed where it begins
  }
}

void AppendUtf16(Tamlib::Bytes& out, const std::wstring& text) {
  const Tamlib::Bytes units = Tamlib::Utf16Bytes(text, false);
  out.insert(out.end(), units.begin(), units.end());
}

std::wstring SizeText(uint64_t size) {
  // FormatBytes takes 32 bits, so a larger size is written as a plain byte count instead of being
  // cut off.
  return size > UINT32_MAX ? std::to_wstring(size) + L" bytes" : Tamlib::FormatBytes(static_cast<uint32_t>(size));
}

}  // namespace

Tamlib::Bytes CabListText(const std::vector<std::pair<std::wstring, uint64_t>>& files) {
  uint64_t total = 0;
  for (const auto& file : files) total += file.second;
  std::wstring text = L"Total size: " + SizeText(total) + L"\r\n";
  // The line break precedes each file, which makes the first one produce the empty line after the
  // total and leaves none at the end.
  for (const auto& [name, size] : files) text += L"\r\n" + name + L" - " + SizeText(size);
  Tamlib::Bytes out;
  AppendUtf16(out, text);
  return out;
}

// The index of a cabinet in the vector decides its resource name, so both branches must add the
// cabinets in set order.
std::vector<PackedResource> PackPayload(const PayloadOptions& options, const CabinetStore& store) {
  std::vector<PackedResource> entries;
  std::vector<std::pair<std::wstring, uint64_t>> listed;
  std::vector<ResourceData> cabinets;
  if (!options.cabinets.empty()) {
    if (!options.inputs.empty()) throw Tamlib::Error(L"A payload comes from files or from cabinets, not both");
    for (size_t i = 0; i < options.cabinets.size(); ++i) {
      const std::wstring& path = options.cabinets[i];
      if (!Tamlib::FileExists(path)) throw Tamlib::Error(L"Missing cabinet '" + path + L"'");
      // The whole cabinet is in memory only for this pass of the loop; what is kept is a reference
      // to the file and its length.
      const Tamlib::Bytes cabinet = Tamlib::FileReadAll(path);
      std::wstring next;
      ReadCabinet(cabinet, path, next, listed);
      // Extraction writes segment n as SETUP_n.CAB: the chain must use those names.
      std::wstring expected = i + 1 < options.cabinets.size() ? L"SETUP_" + std::to_wstring(i + 2) + L".CAB" : L"";
      // Of three cabinets, the first must name SETUP_2.CAB, the second SETUP_3.CAB and the last
      // none, so a set lacking its final segment is refused.
      if (!Tamlib::EqualsIgnoreCase(next, expected))
        throw Tamlib::Error(L"Cabinet '" + path + L"' names the next cabinet '" + next + L"' where '" + expected +
                            L"' is expected");
      cabinets.push_back(ResourceData::InFile(FsPath(path), 0, cabinet.size()));
    }
  } else {
    std::vector<PackedFile> files = CollectFiles(options.inputs);
    // Returns before the list is made, so an empty payload has no resources at all.
    if (files.empty()) return entries;
    CabOptions cab_options;
    cab_options.segment_size = options.segment_size;
    cab_options.compression = options.compression;
    CabWriter writer(cab_options);
    for (const PackedFile& file : files) {
      writer.AddFile(file.stored_name, file.source);
      listed.emplace_back(file.stored_name, file.size);
    }
    writer.Finish([&](int number, Tamlib::Bytes cabinet) { cabinets.push_back(store(number, std::move(cabinet))); });
  }
  for (size_t i = 0; i < cabinets.size(); ++i)
    entries.push_back({L"RES_CAB", L"SETUP_" + std::to_wstring(i + 1), std::move(cabinets[i])});
  if (!entries.empty()) entries.push_back({L"CUSTOM", L"RES_CAB_LIST", ResourceData::Of(CabListText(listed))});
  return entries;
}

std::vector<Tamlib::ResourceEntry> PackPayload(const PayloadOptions& options) {
  std::vector<Tamlib::ResourceEntry> entries;
  // This store keeps the bytes inside the ResourceData. Given cabinets still come back as file
  // references, which LoadResourceData reads in below.
  for (PackedResource& resource : PackPayload(options, [](int, Tamlib::Bytes cabinet) {
         return ResourceData::Of(std::move(cabinet));
       }))
    entries.push_back({resource.type, resource.name, LoadResourceData(resource.data)});
  return entries;
}

}  // namespace Brantlow::Pack
