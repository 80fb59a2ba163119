// The file system on Windows: the calls the portable file services stand on.
#include <windows.h>
#include <sddl.h>
#include <shlwapi.h>

#include <vector>

#include "tamlib/platform/files_platform.h"
#include "tamlib/win32/folder_security.h"

namespace Tamlib::Platform {
namespace {

// Must run straight after the failing call, before another API call can replace the thread's last
// error. Returning false lets callers write `Call() || Fail(error)`; on success `error` keeps
// whatever it held.
bool Fail(uint32_t& error) {
  error = GetLastError();
  return false;
}

// Owns the handle from construction to destruction. Each Read or Write makes one system call and
// moves the shared file position on by `done` bytes.
class WindowsFile : public OpenedFile {
 public:
  explicit WindowsFile(HANDLE handle) : handle_(handle) {}
  ~WindowsFile() override { CloseHandle(handle_); }
  // At the end of the file ReadFile succeeds with a count of 0, so true with `done` 0 means the
  // end, not an error. `done` is set on success alone.
  bool Read(unsigned char* data, size_t size, size_t& done, uint32_t& error) override {
    DWORD count = 0;
    if (!ReadFile(handle_, data, static_cast<DWORD>(size), &count, nullptr)) return Fail(error);
    done = count;
    return true;
  }
  // A short count still returns true, so the caller has to compare `done` with `size`.
  bool Write(const unsigned char* data, size_t size, size_t& done, uint32_t& error) override {
    DWORD count = 0;
    if (!WriteFile(handle_, data, static_cast<DWORD>(size), &count, nullptr)) return Fail(error);
    done = count;
    return true;
  }

 private:
  HANDLE handle_;
};

// Share mode 0 makes the opening exclusive: it fails while another handle has the file open for
// reading or writing, and later openings fail until the returned object is destroyed.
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
  // Clears a code left by earlier calls, so a query that returns 0 without setting an error does
  // not report an unrelated one.
  SetLastError(ERROR_SUCCESS);
  DWORD length = query(buffer, MAX_PATH);
  if (length == 0) return Fail(error);
  // A result that fits is at most 259 characters, leaving room for the terminator in 260.
  // GetModuleFileNameW returns 260 when it cuts the path short, the others the size they need, so
  // one test catches both and `path` stays untouched.
  if (length >= MAX_PATH) {
    error = ERROR_INSUFFICIENT_BUFFER;
    return false;
  }
  path.assign(buffer, length);
  return true;
}

// Names Windows gives back hold no "\\", so joining one to its directory
// names that entry and nothing else.
class WindowsSearch : public DirectorySearch {
 public:
  WindowsSearch(HANDLE handle, std::wstring directory) : handle_(handle), directory_(std::move(directory)) {}
  // A search handle is closed with FindClose; CloseHandle is not valid for it.
  ~WindowsSearch() override { FindClose(handle_); }
  // The end of the listing also returns false, with ERROR_NO_MORE_FILES in `error`, which the
  // caller must tell from a real failure. The entries "." and ".." are passed on like others and
  // have to be skipped before descending or removing.
  bool Next(DirectoryEntry& entry, uint32_t& error) override {
    WIN32_FIND_DATAW data;
    if (!FindNextFileW(handle_, &data)) return Fail(error);
    Fill(data, entry);
    return true;
  }
  // Opens a separate search with its own handle, so this one keeps its place and can go on with
  // Next afterwards.
  std::unique_ptr<DirectorySearch> DescendCurrent(DirectoryEntry& first, uint32_t& error) override {
    return Start(Current(), first, error);
  }
  bool RemoveCurrentFile(uint32_t& error) override { return DeleteFileW(Current().c_str()) || Fail(error); }
  // The folder must be empty. A search still open inside it holds a handle to it, so that search
  // should be destroyed first.
  bool RemoveCurrentFolder(uint32_t& error) override { return RemoveDirectoryW(Current().c_str()) || Fail(error); }

  // A junction or directory link is not descended into: deleting through it
  // would reach files outside the tree.
  void Fill(const WIN32_FIND_DATAW& data, DirectoryEntry& entry) {
    // The name is kept because the descend and remove methods act on the entry delivered last.
    entry.name = current_ = data.cFileName;
    // A junction carries both the directory and the reparse bit and so comes out as false; a plain
    // folder has the first bit alone and comes out as true.
    entry.directory = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
                      !(data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT);
  }

 private:
  std::wstring Current() const { return directory_ + L"\\" + current_; }
  HANDLE handle_;
  std::wstring directory_;
  std::wstring current_;
};

// Full control for the running user, the administrators and the system
// account, inherited by what is made inside; nothing inherited from the parent.
bool PrivateSecurity(SECURITY_ATTRIBUTES& attributes, uint32_t& error) {
  // The SID used below points into this buffer, which must therefore outlive the conversion. On
  // failure CurrentUser leaves the token error as the last error for Fail to pick up.
  std::vector<unsigned char> buffer = CurrentUser();
  if (buffer.empty()) return Fail(error);
  wchar_t* user = nullptr;
  if (!ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, &user)) return Fail(error);
  // "D:P" starts an access list protected from the parent's entries; in each entry OICI passes it
  // on to files and folders, and FA is full access. BA and SY are the administrators and the
  // system account.
  const std::wstring sddl =
      L"D:P(A;OICI;FA;;;" + std::wstring(user) + L")(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)";
  LocalFree(user);
  attributes.nLength = sizeof attributes;
  attributes.bInheritHandle = FALSE;
  attributes.lpSecurityDescriptor = nullptr;
  // On success the descriptor is allocated by the system and passes to the caller, who releases it
  // with LocalFree.
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1,
                                                            &attributes.lpSecurityDescriptor, nullptr))
    return Fail(error);
  return true;
}

}  // namespace

// Describes the path itself, so a directory link counts as a directory here, unlike in
// WindowsSearch::Fill.
bool QueryAttributes(const std::wstring& path, bool& directory, uint32_t& error) {
  DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return Fail(error);
  directory = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  return true;
}

bool QueryFileSize(const std::wstring& path, uint64_t& size, uint32_t& error) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return Fail(error);
  // The high half is widened before the shift, as shifting a 32-bit value by 32 is undefined. High
  // 1 and low 5 give 4294967301.
  size = (uint64_t(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
  return true;
}

std::unique_ptr<OpenedFile> OpenedFile::ForReading(const std::wstring& path, uint32_t& error) {
  return Open(path, GENERIC_READ, OPEN_EXISTING, error);
}

// CREATE_ALWAYS empties an existing file as soon as the opening succeeds. Read access is asked for
// too, so the same object can read back what it wrote.
std::unique_ptr<OpenedFile> OpenedFile::ForWriting(const std::wstring& path, uint32_t& error) {
  return Open(path, GENERIC_READ | GENERIC_WRITE, CREATE_ALWAYS, error);
}

bool RemoveFile(const std::wstring& path, uint32_t& error) {
  return DeleteFileW(path.c_str()) || Fail(error);
}

// TRUE makes the copy fail when the destination exists, so nothing is overwritten.
bool CopyNewFile(const std::wstring& source, const std::wstring& destination, uint32_t& error) {
  return CopyFileW(source.c_str(), destination.c_str(), TRUE) || Fail(error);
}

bool RenameFile(const std::wstring& source, const std::wstring& destination, uint32_t& error) {
  return MoveFileW(source.c_str(), destination.c_str()) || Fail(error);
}

// Without MOVEFILE_COPY_ALLOWED a move to another volume fails instead of turning into a copy
// followed by a delete.
bool ReplaceFileAtomically(const std::wstring& source, const std::wstring& destination, uint32_t& error) {
  return MoveFileExW(source.c_str(), destination.c_str(), MOVEFILE_REPLACE_EXISTING) || Fail(error);
}

// Does nothing and reports success; the destination keeps the access list it already has.
bool CopyPermissions(const std::wstring&, const std::wstring&, uint32_t&) { return true; }

bool CreateUniqueFile(const std::wstring& directory, const std::wstring& prefix, std::wstring& path,
                      uint32_t& error) {
  wchar_t buffer[MAX_PATH];
  // With 0 as the number the system picks an unused name and creates an empty file under it, which
  // reserves the name and leaves the file for the caller to remove. At most three characters of
  // the prefix are used.
  if (GetTempFileNameW(directory.c_str(), prefix.c_str(), 0, buffer) == 0) return Fail(error);
  path = buffer;
  return true;
}

bool MakeDirectory(const std::wstring& path, uint32_t& error) {
  return CreateDirectoryW(path.c_str(), nullptr) || Fail(error);
}

// CreateDirectoryW fails with 183 when the name exists, a planted link included.
bool MakePrivateDirectory(const std::wstring& path, uint32_t& error) {
  SECURITY_ATTRIBUTES attributes;
  if (!PrivateSecurity(attributes, error)) return false;
  // The access list is given at creation, so the folder does not exist for a moment with inherited
  // rights.
  const bool made = CreateDirectoryW(path.c_str(), &attributes);
  // The error is read before LocalFree, which could change it.
  if (!made) Fail(error);
  LocalFree(attributes.lpSecurityDescriptor);
  return made;
}

bool RemoveEmptyDirectory(const std::wstring& path, uint32_t& error) {
  return RemoveDirectoryW(path.c_str()) || Fail(error);
}

// A path whose attributes cannot be read, a missing one included, answers false.
bool IsLink(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

// A directory link or junction goes with RemoveDirectoryW, a file link with DeleteFileW.
bool RemoveLink(const std::wstring& path, uint32_t& error) {
  // These are the attributes of the link, not of its target. Nothing here tests for a link: a
  // plain file or an empty folder would be removed as well.
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return Fail(error);
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return RemoveDirectoryW(path.c_str()) || Fail(error);
  return DeleteFileW(path.c_str()) || Fail(error);
}

// FindFirstFileW opens the search and fetches an entry in one step. That entry goes out through
// `first`, and Next continues with the second, so a caller must handle `first` before calling
// Next.
std::unique_ptr<DirectorySearch> DirectorySearch::Start(const std::wstring& directory, DirectoryEntry& first,
                                                        uint32_t& error) {
  WIN32_FIND_DATAW data;
  HANDLE handle = FindFirstFileW((directory + L"\\*").c_str(), &data);
  if (handle == INVALID_HANDLE_VALUE) {
    Fail(error);
    return nullptr;
  }
  auto search = std::make_unique<WindowsSearch>(handle, directory);
  search->Fill(data, first);
  return search;
}

// Either part may be null. PathCombineW also resolves dots: "C:\a" with "..\b" gives "C:\b". On
// failure `result` is unchanged.
bool CombinePaths(const std::wstring* directory, const std::wstring* relative, std::wstring& result) {
  wchar_t buffer[MAX_PATH] = {};
  if (!PathCombineW(buffer, directory ? directory->c_str() : nullptr, relative ? relative->c_str() : nullptr))
    return false;
  result = buffer;
  return true;
}

bool QueryModuleFileName(std::wstring& path, uint32_t& error) {
  // The lambdas here and below bring the system calls to one argument order, since some take the
  // buffer first and others the size.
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
