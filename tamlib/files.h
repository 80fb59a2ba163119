// Files, directories, paths, well-known folders and the program's own resources.
// Every failure throws with a message that names the operation and the path.
// Paths are wide strings; "\" and "/" both separate when a path is taken apart.
#pragma once
#include <cstdint>
#include <string>

#include "tamlib/strings.h"

namespace Tamlib {

bool FileExists(const std::wstring& path);
bool DirectoryExists(const std::wstring& path);
uint32_t FileSize(const std::wstring& path);
Bytes FileReadAll(const std::wstring& path);
void FileWriteAll(const std::wstring& path, const Bytes& data);
void FileDelete(const std::wstring& path);
void FileCopy(const std::wstring& source, const std::wstring& destination);  // never overwrites
void FileMove(const std::wstring& source, const std::wstring& destination);  // replaces
std::wstring FileTemporaryName();

std::wstring PathGetDirectory(const std::wstring& path);  // keeps the trailing separator
std::wstring PathGetFileName(const std::wstring& path);
std::wstring DirectoryCombine(const std::wstring& directory, const std::wstring& relative);

std::wstring ModuleFileName();
std::wstring ModuleDirectory();
std::wstring TemporaryDirectory();  // with trailing separator
std::wstring CurrentDirectory();
std::wstring SystemDirectory();
std::wstring WindowsDirectory();
std::wstring SystemWindowsDirectory();

std::wstring DirectoryCreate(const std::wstring& path);  // outermost created, or empty
// Creates the one folder, which must not exist yet, open to the running user
// only (on Windows also to the administrators and the system account).
void DirectoryCreatePrivate(const std::wstring& path);

enum DirectoryDeleteFlags : int {
  DeleteFiles = 1,
  DeleteSelf = 2,
  DeleteSubdirectories = 4,
};
// Names found in the tree are deleted as they are, never reinterpreted as
// paths; a link (at the top or inside) is removed as a link, never followed.
bool DirectoryDelete(const std::wstring& path, int flags);

// A loaded module whose resources are read; nullptr is the running program
// (on Linux the table appended to /proc/self/exe). Other modules come from
// ResourceFile below.
using ModuleHandle = const void*;

// Missing resources fail with "Invalid " + type + " resource: " + name and the
// system error (1813 no such type, 1814 no such name, 1812 no resources at
// all); type and name match without regard to case, as FindResourceW does.

bool ResourceExists(const std::wstring& type, const std::wstring& name, ModuleHandle module = nullptr);
Bytes ResourceLoadBytes(ModuleHandle module, const std::wstring& type, const std::wstring& name);
std::u16string ResourceLoadText(ModuleHandle module, const std::wstring& type, const std::wstring& name);

// The resources of another file, for tests and tools: Windows maps it as a data
// file (LoadLibraryExW), Linux reads the resource table appended to it. The
// file is read on every lookup, as the running program's own is.
// Failure: "Error opening " + quoted path, with the system error.
class ResourceFile {
 public:
  explicit ResourceFile(const std::wstring& path);
  ~ResourceFile();
  ResourceFile(const ResourceFile&) = delete;
  ResourceFile& operator=(const ResourceFile&) = delete;
  ModuleHandle module() const { return module_; }

 private:
  ModuleHandle module_ = nullptr;
};

}  // namespace Tamlib
