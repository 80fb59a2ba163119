#include "tools/stub_writer.h"

#include <fstream>

#include "tamlib/error.h"
#include "tamlib/file_replace.h"
#include "tamlib/resource_table.h"
#include "tools/fs_path.h"
#include "tools/pe_writer.h"
#include "tools/windows_resources.h"

namespace Brantlow::Pack {

namespace {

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

// The Linux program's table: its own entries stay unless one of the same type
// and name replaces them.
void WriteElf(const std::wstring& stub, const std::wstring& output, const std::vector<PackedResource>& resources,
              const WindowsOptions& windows) {
  if (windows.Any())
    throw Tamlib::Error(L"The execution level, product name, version and icon are set in Windows programs only");
  std::vector<Tamlib::ResourceTable::Resource> table = Tamlib::ResourceTable::Read(stub);
  for (const PackedResource& resource : resources) {
    std::erase_if(table, [&](const Tamlib::ResourceTable::Resource& existing) {
      return Tamlib::EqualsIgnoreCase(existing.type, resource.type) &&
             Tamlib::EqualsIgnoreCase(existing.name, resource.name);
    });
    table.push_back({resource.type, resource.name, LoadResourceData(resource.data)});
  }
  Tamlib::ResourceTable::Write(stub, table, output);
}

void WriteWindows(const std::wstring& stub, const std::wstring& output, const std::vector<PackedResource>& resources,
                  const WindowsOptions& windows) {
  std::vector<PeResource> pe = ReadPeResources(FsPath(stub), stub);
  for (const PackedResource& resource : resources)
    PutResource(pe, {ParseResourceId(resource.type), ParseResourceId(resource.name), 0, 0, resource.data});
  ApplyWindowsOptions(pe, windows);
  Tamlib::FileReplacement replacement(output);
  WritePe(FsPath(stub), stub, std::move(pe), FsPath(replacement.Path()));
  replacement.Commit(stub);
}

}  // namespace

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
