// Writes a copy of a Windows program (a PE image, 32- or 64-bit) carrying
// more resources, as UpdateResourceW does on Windows, so that a Linux packer
// can make a Windows setup: the program's resources and the new ones go into
// one rebuilt resource section placed last in the image; the section table,
// SizeOfImage, the resource data directory and the checksum follow it, and
// an Authenticode signature is dropped, since any change breaks it.
//
// Written by hand: neither binutils nor any packaged library rewrites the
// resources of an existing PE file.
#pragma once
#include <filesystem>
#include <vector>

#include "tamlib/strings.h"
#include "tools/pe_resources.h"

namespace Brantlow::Pack {

// Whether the file starts as a PE image does ("MZ").
bool LooksLikePe(const Tamlib::Bytes& start);

// The program's resources, their data still in the file. Throws, naming
// `shown_name`, when the program is not a PE image this can rewrite.
std::vector<PeResource> ReadPeResources(const std::filesystem::path& program, const std::wstring& shown_name);

// Writes `output` (a new, empty file) as `program` with `resources` (all of
// them: start from ReadPeResources) in place of its own.
void WritePe(const std::filesystem::path& program, const std::wstring& shown_name, std::vector<PeResource> resources,
             const std::filesystem::path& output);

}  // namespace Brantlow::Pack
