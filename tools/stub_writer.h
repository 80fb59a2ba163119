// The packed program: the stub (the bootstrapper copied) with the packer's
// resources, written in the stub's own format: into the resource section of
// a Windows program, into the table appended to a Linux one.
#pragma once
#include <string>
#include <vector>

#include "tools/pe_resources.h"
#include "tools/windows_resources.h"

namespace Brantlow::Pack {

struct PackedResource {
  std::wstring type, name;  // "#n" is the number n
  ResourceData data;
};

// The resources the stub already carries (a packed setup's document and
// payload among them), their data still in the stub. Throws as WriteStub does.
std::vector<PackedResource> ReadStubResources(const std::wstring& stub);

// Writes `output` (replacing it in one step once complete) as `stub` with the
// resources. Throws "'" + stub + "' is neither a Windows program nor a Linux
// program" for any other file. `windows` changes a Windows stub's own
// manifest, version and icon; an ELF stub refuses them.
void WriteStub(const std::wstring& stub, const std::wstring& output, const std::vector<PackedResource>& resources,
               const WindowsOptions& windows = {});

}  // namespace Brantlow::Pack
