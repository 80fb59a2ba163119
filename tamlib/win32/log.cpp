// The log file on Windows: opened for writing and shared for reading only, so
// a second instance cannot open it while this one runs.
#include <windows.h>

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

}  // namespace

std::unique_ptr<LogFile> LogFile::Open(const std::wstring& path) {
  HANDLE handle = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return nullptr;
  // Appended to, never truncated.
  if (SetFilePointer(handle, 0, nullptr, FILE_END) == INVALID_SET_FILE_POINTER && GetLastError() != NO_ERROR) {
    CloseHandle(handle);
    return nullptr;
  }
  return std::make_unique<Win32LogFile>(handle);
}

}  // namespace Tamlib
