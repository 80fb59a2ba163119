// The resource table that a Linux build of the program carries at the end of
// its ELF file, in place of a PE resource section: its format, its lookup, and
// the writer the packager uses. Portable, so any build can write one.
//
// Layout, appended after the program's own bytes (little-endian throughout):
//   the data of every resource, back to back;
//   the index: u32 count, then per resource
//     u32 type length, type (UTF-16LE units), u32 name length, name,
//     u64 offset of the data, u64 size of the data;
//   the trailer (kTrailerSize bytes): u64 offset of the table (where the
//     program ends), u64 offset of the index, u32 size of the index,
//     u32 format version 1, and the 8-byte magic "BRLRSRC1".
// Offsets count from the start of the file. A file without a valid trailer has
// no table; everything inside a table is checked against its bounds.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tamlib/strings.h"

namespace Tamlib::ResourceTable {

inline constexpr size_t kTrailerSize = 32;

struct Trailer {
  uint64_t table_offset = 0;
  uint64_t index_offset = 0;
  uint32_t index_size = 0;
};

struct Entry {
  std::wstring type, name;
  uint64_t offset = 0, size = 0;
};

struct Resource {
  std::wstring type, name;
  Bytes data;
};

// The trailer of a file of that size whose last kTrailerSize bytes are given;
// nothing when the file carries no (valid) table.
std::optional<Trailer> ParseTrailer(const unsigned char* last_bytes, uint64_t file_size);

// The entries of an index read at the trailer's place; nothing when the index
// is malformed or an entry lies outside the table's data.
std::optional<std::vector<Entry>> ParseIndex(const Bytes& index, const Trailer& trailer);

// Finds a resource as FindResourceW does, type and name compared without
// regard to case. Null with `error` 1813 (no such type) or 1814 (no such name).
const Entry* Find(const std::vector<Entry>& entries, const std::wstring& type, const std::wstring& name,
                  uint32_t& error);

// The program's own bytes: the file without its table.
uint64_t ProgramSize(const Bytes& file);

// The file's resources; empty when it has no table. Throws the file errors of
// FileReadAll or "Invalid resource table in " + quoted path.
std::vector<Resource> Read(const std::wstring& path);

// `program` with its table (if any) replaced by one holding `resources`.
// Throws "Duplicate resource " + type + "/" + name when one appears twice.
Bytes Append(const Bytes& program, const std::vector<Resource>& resources);

// What closes a table whose resources' data lie at the entries' offsets: the
// index (at `index_offset`, right after the data) and the trailer. For writers
// that stream the data themselves.
Bytes IndexAndTrailer(const std::vector<Entry>& entries, uint64_t table_offset, uint64_t index_offset);

// Writes `output` as `executable` with its table replaced by `resources`: the
// new file is written beside the output and renamed over it, so the output is
// either the old or the complete new file; it gets the executable's permission
// bits. Output may be the executable itself.
void Write(const std::wstring& executable, const std::vector<Resource>& resources, const std::wstring& output);

}  // namespace Tamlib::ResourceTable
