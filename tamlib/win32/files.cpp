// The file system on Windows: the calls the portable file services stand on.
#include <windows.h>
#include <shlwapi.h>

#include "tamlib/platform/files_platform.h"

namespace Tamlib::Platform {
namespace {

bool Fail(uint32_t& error) {
  error = GetLastError();
  return false;
}

class WindowsFile : public OpenedFile {
 public:
  explicit WindowsFile(HANDLE handle) : handle_(handle) {}
  ~WindowsFile() override { CloseHandle(handle_); }
  bool Read(unsigned char* data, size_t size, size_t& done, uint32_t& error) override {
    DWORD count = 0;
    if (!ReadFile(handle_, data, static_cast<DWORD>(size), &count, nullptr)) return Fail(error);
    done = count;
    return true;
  }
  bool Write(const unsigned char* data, size_t size, size_t& done, uint32_t& error) override {
    DWORD count = 0;
    if (!WriteFile(handle_, data, static_cast<DWORD>(size), &count, nullptr)) return Fail(error);
    done = count;
    return true;
  }

 private:
  HANDLE handle_;
};

std::unique_ptr<OpenedFile> Open(const std::wstring& path, DWORD access, DWORD disposition, uint32_t& error) {
  HANDLE handle = CreateFileW(path.c_str(), access, 0, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    Fail(error);
    return nullptr;
  }
  return std::make_unique<WindowsFile>(handle);
}

// A query that fills a MAX_PATH buffer and returns the length, or the size it
// needs when the buffer is too small, or 0 on failure.
template <class Query>
bool QueryBuffer(std::wstring& path, uint32_t& error, Query query) {
  wchar_t buffer[MAX_PATH];
  SetLastError(ERROR_SUCCESS);
  DWORD length = query(buffer, MAX_PATH);
  if (length == 0) return Fail(error);
  if (length >= MAX_PATH) {
    error = ERROR_INSUFFICIENT_BUFFER;
    return false;
  }
  path.assign(buffer, length);
  return true;
}

class WindowsSearch : public DirectorySearch {
 public:
  explicit WindowsSearch(HANDLE handle) : handle_(handle) {}
  ~WindowsSearch() override { FindClose(handle_); }
  bool Next(DirectoryEntry& entry, uint32_t& error) override {
    WIN32_FIND_DATAW data;
    if (!FindNextFileW(handle_, &data)) return Fail(error);
    Fill(data, entry);
    return true;
  }
  // A junction or directory link is not descended into: deleting through it
  // would reach files outside the tree.
  static void Fill(const WIN32_FIND_DATAW& data, DirectoryEntry& entry) {
    entry.name = data.cFileName;
    entry.directory = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
                      !(data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT);
  }

 private:
  HANDLE handle_;
};

}  // namespace

bool QueryAttributes(const std::wstring& path, bool& directory, uint32_t& error) {
  DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return Fail(error);
  directory = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  return true;
}

bool QueryFileSize(const std::wstring& path, uint64_t& size, uint32_t& error) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return Fail(error);
  size = (uint64_t(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
  return true;
}

std::unique_ptr<OpenedFile> OpenedFile::ForReading(const std::wstring& path, uint32_t& error) {
  return Open(path, GENERIC_READ, OPEN_EXISTING, error);
}

std::unique_ptr<OpenedFile> OpenedFile::ForWriting(const std::wstring& path, uint32_t& error) {
  return Open(path, GENERIC_READ | GENERIC_WRITE, CREATE_ALWAYS, error);
}

bool RemoveFile(const std::wstring& path, uint32_t& error) {
  return DeleteFileW(path.c_str()) || Fail(error);
}

bool CopyNewFile(const std::wstring& source, const std::wstring& destination, uint32_t& error) {
  return CopyFileW(source.c_str(), destination.c_str(), TRUE) || Fail(error);
}

bool RenameFile(const std::wstring& source, const std::wstring& destination, uint32_t& error) {
  return MoveFileW(source.c_str(), destination.c_str()) || Fail(error);
}

bool ReplaceFileAtomically(const std::wstring& source, const std::wstring& destination, uint32_t& error) {
  return MoveFileExW(source.c_str(), destination.c_str(), MOVEFILE_REPLACE_EXISTING) || Fail(error);
}

bool CopyPermissions(const std::wstring&, const std::wstring&, uint32_t&) { return true; }

bool CreateUniqueFile(const std::wstring& directory, const std::wstring& prefix, std::wstring& path,
                      uint32_t& error) {
  wchar_t buffer[MAX_PATH];
  if (GetTempFileNameW(directory.c_str(), prefix.c_str(), 0, buffer) == 0) return Fail(error);
  path = buffer;
  return true;
}

bool MakeDirectory(const std::wstring& path, uint32_t& error) {
  return CreateDirectoryW(path.c_str(), nullptr) || Fail(error);
}

bool RemoveEmptyDirectory(const std::wstring& path, uint32_t& error) {
  return RemoveDirectoryW(path.c_str()) || Fail(error);
}

std::unique_ptr<DirectorySearch> DirectorySearch::Start(const std::wstring& directory, DirectoryEntry& first,
                                                        uint32_t& error) {
  WIN32_FIND_DATAW data;
  HANDLE handle = FindFirstFileW((directory + L"\\*").c_str(), &data);
  if (handle == INVALID_HANDLE_VALUE) {
    Fail(error);
    return nullptr;
  }
  WindowsSearch::Fill(data, first);
  return std::make_unique<WindowsSearch>(handle);
}

bool CombinePaths(const std::wstring* directory, const std::wstring* relative, std::wstring& result) {
  wchar_t buffer[MAX_PATH] = {};
  if (!PathCombineW(buffer, directory ? directory->c_str() : nullptr, relative ? relative->c_str() : nullptr))
    return false;
  result = buffer;
  return true;
}

bool QueryModuleFileName(std::wstring& path, uint32_t& error) {
  return QueryBuffer(path, error, [](wchar_t* buffer, DWORD size) { return GetModuleFileNameW(nullptr, buffer, size); });
}
bool QueryTemporaryDirectory(std::wstring& path, uint32_t& error) {
  return QueryBuffer(path, error, [](wchar_t* buffer, DWORD size) { return GetTempPathW(size, buffer); });
}
bool QueryCurrentDirectory(std::wstring& path, uint32_t& error) {
  return QueryBuffer(path, error, [](wchar_t* buffer, DWORD size) { return GetCurrentDirectoryW(size, buffer); });
}
bool QuerySystemDirectory(std::wstring& path, uint32_t& error) {
  return QueryBuffer(path, error, [](wchar_t* buffer, DWORD size) { return GetSystemDirectoryW(buffer, size); });
}
bool QueryWindowsDirectory(std::wstring& path, uint32_t& error) {
  return QueryBuffer(path, error, [](wchar_t* buffer, DWORD size) { return GetWindowsDirectoryW(buffer, size); });
}
bool QuerySystemWindowsDirectory(std::wstring& path, uint32_t& error) {
  return QueryBuffer(path, error,
                     [](wchar_t* buffer, DWORD size) { return GetSystemWindowsDirectoryW(buffer, size); });
}

}  // namespace Tamlib::Platform
