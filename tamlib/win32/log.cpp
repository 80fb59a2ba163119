// The log file on Windows: opened for writing and shared for reading only, so
// a second instance cannot open it while this one runs. The default path lies
// in a temporary folder others may write, so a link (reparse point) at the log
// path or at its folder is refused rather than followed, as is anything that
// is not a file on a disk.
#include <windows.h>

#include <string>

#include "tamlib/platform/log_platform.h"

namespace Tamlib {
namespace {

class Win32LogFile final : public LogFile {
 public:
  explicit Win32LogFile(HANDLE handle) : handle_(handle) {}
  ~Win32LogFile() override { CloseHandle(handle_); }

  bool Append(const std::string& record, uint32_t& error) override {
    DWORD written = 0;
    if (!WriteFile(handle_, record.data(), static_cast<DWORD>(record.size()), &written, nullptr)) {
      error = GetLastError();
      return false;
    }
    if (written == record.size()) return true;
    error = ERROR_DISK_FULL;
    return false;
  }

 private:
  HANDLE handle_;
};

bool IsLink(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

std::wstring FolderOf(const std::wstring& path) {
  const size_t separator = path.find_last_of(L"\\/");
  if (separator == std::wstring::npos) return L"";
  const size_t end = path.find_last_not_of(L"\\/", separator);
  return end == std::wstring::npos ? L"" : path.substr(0, end + 1);
}

}  // namespace

std::unique_ptr<LogFile> LogFile::Open(const std::wstring& path) {
  const std::wstring folder = FolderOf(path);
  if (!folder.empty() && IsLink(folder)) return nullptr;
  HANDLE handle = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return nullptr;
  BY_HANDLE_FILE_INFORMATION info;
  const bool plain_file = GetFileType(handle) == FILE_TYPE_DISK && GetFileInformationByHandle(handle, &info) &&
                          !(info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY));
  // Appended to, never truncated.
  if (!plain_file ||
      (SetFilePointer(handle, 0, nullptr, FILE_END) == INVALID_SET_FILE_POINTER && GetLastError() != NO_ERROR)) {
    CloseHandle(handle);
    return nullptr;
  }
  return std::make_unique<Win32LogFile>(handle);
}

}  // namespace Tamlib
