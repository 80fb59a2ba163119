// The platform's file-system and resource calls behind the portable file
// services (tamlib/files.cpp, tamlib/resources.cpp), which own the algorithms
// and every message. Internal to tamlib: declared once here, implemented in
// posix/files.cpp, posix/resources.cpp and their win32/ twins.
//
// Each call returns false and sets `error` to a Windows error code when it
// fails, as the Windows call it stands for does (GetLastError).
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "tamlib/files.h"
#include "tamlib/strings.h"

namespace Tamlib::Platform {

// GetFileAttributesW: whether the path exists, and if so whether it is a directory.
bool QueryAttributes(const std::wstring& path, bool& directory, uint32_t& error);
// GetFileAttributesExW: the 64-bit size.
bool QueryFileSize(const std::wstring& path, uint64_t& size, uint32_t& error);

// An open file, closed by its destructor.
class OpenedFile {
 public:
  // Existing file, read only, no sharing.
  static std::unique_ptr<OpenedFile> ForReading(const std::wstring& path, uint32_t& error);
  // Created or truncated, read/write, no sharing.
  static std::unique_ptr<OpenedFile> ForWriting(const std::wstring& path, uint32_t& error);
  virtual ~OpenedFile() = default;
  // Transfers up to `size` bytes; `done` tells how many moved.
  virtual bool Read(unsigned char* data, size_t size, size_t& done, uint32_t& error) = 0;
  virtual bool Write(const unsigned char* data, size_t size, size_t& done, uint32_t& error) = 0;
};

bool RemoveFile(const std::wstring& path, uint32_t& error);
// CopyFileW with fail-if-exists: an existing destination fails (error 80).
bool CopyNewFile(const std::wstring& source, const std::wstring& destination, uint32_t& error);
// MoveFileW: fails when the destination exists.
bool RenameFile(const std::wstring& source, const std::wstring& destination, uint32_t& error);
// Replaces the destination in one step (rename over it), for writers that
// must never leave a half-written file behind.
bool ReplaceFileAtomically(const std::wstring& source, const std::wstring& destination, uint32_t& error);
// Gives the destination the source's permission bits (Linux: mode; Windows: nothing to do).
bool CopyPermissions(const std::wstring& source, const std::wstring& destination, uint32_t& error);
// GetTempFileNameW with unique number 0: creates a new empty file in the
// directory (which may end in a separator) and returns its path.
bool CreateUniqueFile(const std::wstring& directory, const std::wstring& prefix, std::wstring& path,
                      uint32_t& error);

bool MakeDirectory(const std::wstring& path, uint32_t& error);
// A new folder that only the running user (on Windows also the administrators
// and the system account) can open; fails (183) when the name exists.
bool MakePrivateDirectory(const std::wstring& path, uint32_t& error);
bool RemoveEmptyDirectory(const std::wstring& path, uint32_t& error);
// Whether the path itself is a symbolic link (a reparse point on Windows),
// without following it; and its removal as the link it is.
bool IsLink(const std::wstring& path);
bool RemoveLink(const std::wstring& path, uint32_t& error);

struct DirectoryEntry {
  std::wstring name;
  bool directory = false;  // a symbolic link is never a directory here
};
// FindFirstFileW / FindNextFileW over the entries of a directory ("." and ".."
// may be among them). Start fails (error 2 or 3) when the directory is missing;
// Next fails with 18 at the end.
//
// The current entry (the last one found) is descended into and removed by the
// name the system gave it, never by a path built from it: a name is not taken
// apart again, so no name reaches outside the directory.
class DirectorySearch {
 public:
  static std::unique_ptr<DirectorySearch> Start(const std::wstring& directory, DirectoryEntry& first,
                                                uint32_t& error);
  virtual ~DirectorySearch() = default;
  virtual bool Next(DirectoryEntry& entry, uint32_t& error) = 0;
  // The current entry, a directory, searched in turn; a link is not followed.
  virtual std::unique_ptr<DirectorySearch> DescendCurrent(DirectoryEntry& first, uint32_t& error) = 0;
  virtual bool RemoveCurrentFile(uint32_t& error) = 0;
  virtual bool RemoveCurrentFolder(uint32_t& error) = 0;
};

// PathCombineW: null stands for an absent argument; false when the two cannot
// be combined. The portable caller checks the 260-unit limit.
bool CombinePaths(const std::wstring* directory, const std::wstring* relative, std::wstring& result);

// The well-known folders, as the Windows calls of the same names return them.
bool QueryModuleFileName(std::wstring& path, uint32_t& error);
bool QueryTemporaryDirectory(std::wstring& path, uint32_t& error);
bool QueryCurrentDirectory(std::wstring& path, uint32_t& error);
bool QuerySystemDirectory(std::wstring& path, uint32_t& error);
bool QueryWindowsDirectory(std::wstring& path, uint32_t& error);
bool QuerySystemWindowsDirectory(std::wstring& path, uint32_t& error);

// Resources: the step that failed tells the message (find, load, lock).
enum class ResourceStep { Find, Load, Lock };
// Finds the resource and, when `data` is given, copies its bytes into it.
bool ReadResource(ModuleHandle module, const std::wstring& type, const std::wstring& name, Bytes* data,
                  ResourceStep& failed, uint32_t& error);
// Opens another file's resources for ResourceFile; released by CloseResourceModule.
bool OpenResourceModule(const std::wstring& path, ModuleHandle& module, uint32_t& error);
void CloseResourceModule(ModuleHandle module);

}  // namespace Tamlib::Platform
