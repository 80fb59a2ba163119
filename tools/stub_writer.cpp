/*
 * Reads and writes the resources a stub program carries, choosing the format from the file's first
 * four bytes. For a Windows program the resource list is read, changed in memory and written back;
 * for an ELF program the table behind the program's own bytes is read and written anew. Both
 * writers build the result at the path a FileReplacement gives them and commit it last, so a throw
 * on the way never reaches Commit.
 */
#include "tools/stub_writer.h"

#include <fstream>

#include "tamlib/error.h"
#include "tamlib/file_replace.h"
#include "tamlib/resource_table.h"
#include "tools/fs_path.h"
#include "tools/output_file.h"
#include "tools/pe_writer.h"
#include "tools/windows_resources.h"

namespace Brantlow::Pack {

namespace {

// A file shorter than count gives just the bytes it has, because a short read does not set badbit.
// Callers must check the size before indexing, as LooksLikeElf does.
Tamlib::Bytes FirstBytes(const std::wstring& path, size_t count) {
  std::ifstream in(FsPath(path), std::ios::binary);
  Tamlib::Bytes start(count);
  in.read(reinterpret_cast<char*>(start.data()), static_cast<std::streamsize>(count));
  if (in.bad()) throw Tamlib::Error(L"Error reading '" + path + L"'");
  start.resize(static_cast<size_t>(in.gcount()));
  return start;
}

bool LooksLikeElf(const Tamlib::Bytes& start) {
  return start.size() >= 4 && start[0] == 0x7F && start[1] == 'E' && start[2] == 'L' && start[3] == 'F';
}

// The Linux program's table, its data still in the file, and where the
// program's own bytes end.
std::vector<PackedResource> ReadElfTable(const std::wstring& stub, uint64_t& program_size) {
  const std::filesystem::path program = FsPath(stub);
  std::error_code error;
  const uint64_t size = std::filesystem::file_size(program, error);
  if (error) throw Tamlib::Error(L"Error reading '" + stub + L"'");
  std::vector<PackedResource> table;
  // Without a table the whole file counts as the program, so the two early returns below leave
  // this value.
  program_size = size;
  // Also keeps the unsigned subtraction below from wrapping on a tiny file.
  if (size < Tamlib::ResourceTable::kTrailerSize) return table;
  const Tamlib::Bytes last =
      ReadFileRange(program, size - Tamlib::ResourceTable::kTrailerSize, Tamlib::ResourceTable::kTrailerSize);
  const auto trailer = Tamlib::ResourceTable::ParseTrailer(last.data(), size);
  // No trailer means a program without a table, which is fine; a trailer whose index cannot be
  // parsed throws instead.
  if (!trailer) return table;
  const auto entries =
      Tamlib::ResourceTable::ParseIndex(ReadFileRange(program, trailer->index_offset, trailer->index_size), *trailer);
  if (!entries) throw Tamlib::Error(L"Invalid resource table in \"" + stub + L"\"");
  for (const Tamlib::ResourceTable::Entry& entry : *entries)
    table.push_back({entry.type, entry.name, ResourceData::InFile(program, entry.offset, entry.size)});
  // WriteElf copies the program only up to here, so the old table does not end up in front of the
  // new one.
  program_size = trailer->table_offset;
  return table;
}

// Number 16 becomes "#16", the form PackedResource uses for numbers.
std::wstring IdText(const ResourceId& id) {
  return id.IsNumber() ? L"#" + std::to_wstring(id.number) : Tamlib::FromUtf16(id.text);
}

// The Linux program's table: its own entries stay unless one of the same type
// and name replaces them. Data is copied from the files it is in.
void WriteElf(const std::wstring& stub, const std::wstring& output, const std::vector<PackedResource>& resources,
              const WindowsOptions& windows) {
  if (windows.Any())
    throw Tamlib::Error(L"The execution level, product name, version and icon are set in Windows programs only");
  const std::filesystem::path program = FsPath(stub);
  uint64_t program_size = 0;
  std::vector<PackedResource> table = ReadElfTable(stub, program_size);
  for (const PackedResource& resource : resources) {
    // Runs again for each given resource, so of two with the same type and name the later one
    // wins.
    std::erase_if(table, [&](const PackedResource& existing) {
      return Tamlib::EqualsIgnoreCase(existing.type, resource.type) &&
             Tamlib::EqualsIgnoreCase(existing.name, resource.name);
    });
    table.push_back(resource);
  }

  Tamlib::FileReplacement replacement(output);
  OutputFile out(FsPath(replacement.Path()));
  out.Copy(program, 0, program_size);
  std::vector<Tamlib::ResourceTable::Entry> entries;
  for (const PackedResource& resource : table) {
    // The position must be taken before the data is written, since it is the entry's offset in the
    // new file.
    entries.push_back({resource.type, resource.name, out.Position(), resource.data.size});
    if (resource.data.file.empty())
      out.Write(resource.data.bytes);
    else
      out.Copy(resource.data.file, resource.data.offset, resource.data.size);
  }
  // The position is evaluated before Write runs, so it is where the data ends and the index
  // begins.
  out.Write(Tamlib::ResourceTable::IndexAndTrailer(entries, program_size, out.Position()));
  out.Flush();
  replacement.Commit(stub);
}

void WriteWindows(const std::wstring& stub, const std::wstring& output, const std::vector<PackedResource>& resources,
                  const WindowsOptions& windows) {
  std::vector<PeResource> pe = ReadPeResources(FsPath(stub), stub);
  for (const PackedResource& resource : resources)
    PutResource(pe, {ParseResourceId(resource.type), ParseResourceId(resource.name), 0, 0, resource.data});
  // Runs after the given resources are put in, so the options also act on a manifest or version
  // among them, and before the replacement exists, so a refused option throws with no output
  // begun.
  ApplyWindowsOptions(pe, windows);
  Tamlib::FileReplacement replacement(output);
  WritePe(FsPath(stub), stub, std::move(pe), FsPath(replacement.Path()));
  replacement.Commit(stub);
}

}  // namespace

std::vector<PackedResource> ReadStubResources(const std::wstring& stub) {
  const Tamlib::Bytes start = FirstBytes(stub, 4);
  std::vector<PackedResource> resources;
  if (LooksLikePe(start)) {
    // The returned list lives until the loop ends, so its data can be moved out.
    for (PeResource& resource : ReadPeResources(FsPath(stub), stub))
      resources.push_back({IdText(resource.type), IdText(resource.name), std::move(resource.data)});
  } else if (LooksLikeElf(start)) {
    uint64_t program_size = 0;
    resources = ReadElfTable(stub, program_size);
  } else {
    throw Tamlib::Error(L"'" + stub + L"' is neither a Windows program nor a Linux program");
  }
  return resources;
}

void WriteStub(const std::wstring& stub, const std::wstring& output, const std::vector<PackedResource>& resources,
               const WindowsOptions& windows) {
  const Tamlib::Bytes start = FirstBytes(stub, 4);
  if (LooksLikePe(start))
    WriteWindows(stub, output, resources, windows);
  else if (LooksLikeElf(start))
    WriteElf(stub, output, resources, windows);
  else
    throw Tamlib::Error(L"'" + stub + L"' is neither a Windows program nor a Linux program");
}

}  // namespace Brantlow::Pack
