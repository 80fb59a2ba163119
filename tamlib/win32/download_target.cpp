// A transfer's file on Windows: created with CREATE_NEW (which never opens
// what is already at the name, a link included) in a folder that no other
// user can change (tamlib/folder_safety.h), held open without sharing so
// that nobody can rename, replace or delete it meanwhile, and renamed or
// deleted through its handle (NtSetInformationFile), so that what moves is
// the file that was written.
#include <windows.h>

#include "tamlib/download_target.h"
#include "tamlib/error.h"
#include "tamlib/folder_safety.h"

namespace Tamlib {

namespace {

// ntdll's information classes and records (winternl.h leaves them out).
constexpr ULONG kFileRenameInformation = 10;
constexpr ULONG kFileDispositionInformation = 13;
struct IoStatusBlock {
  union {
    LONG status;
    void* pointer;
  };
  ULONG_PTR information;
};
struct UnicodeString {
  USHORT length, maximum_length;
  wchar_t* buffer;
};
struct RenameInformation {
  BOOLEAN replace_if_exists;
  HANDLE root_directory;
  ULONG file_name_length;
  wchar_t file_name[1];
};

using SetInformationFn = LONG(WINAPI*)(HANDLE, IoStatusBlock*, void*, ULONG, ULONG);
using DosPathToNtPathFn = BOOLEAN(WINAPI*)(const wchar_t*, UnicodeString*, wchar_t**, void*);
using FreeUnicodeStringFn = void(WINAPI*)(UnicodeString*);
using StatusToErrorFn = ULONG(WINAPI*)(LONG);

template <typename Fn>
Fn Ntdll(const char* name) {
  return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), name)));
}

// Sets an information class of the open file; 0 or the Windows error code.
uint32_t SetInformation(HANDLE file, void* data, ULONG size, ULONG information_class) {
  static const auto set = Ntdll<SetInformationFn>("NtSetInformationFile");
  static const auto to_error = Ntdll<StatusToErrorFn>("RtlNtStatusToDosError");
  if (!set || !to_error) return ERROR_PROC_NOT_FOUND;
  IoStatusBlock status{};
  const LONG result = set(file, &status, data, size, information_class);
  return result >= 0 ? 0 : to_error(result);
}

std::wstring Folder(const std::wstring& path) {
  const size_t separator = path.find_last_of(L"\\/");
  if (separator == std::wstring::npos) return L".";
  return path.substr(0, separator + (separator == 0 || path[separator - 1] == L':' ? 1 : 0));
}

// The folder as extraction checks it (tamlib/folder_safety.h): 0, the error,
// or access denied for a problem.
uint32_t CheckTargetFolder(const std::wstring& path) {
  SafetyProblem problem;
  uint32_t error = 0;
  if (CheckFolder(Folder(path), false, problem, error)) return 0;
  return problem.kind != Unsafe::None ? ERROR_ACCESS_DENIED : error;
}

class WindowsDownloadTarget final : public DownloadTarget {
 public:
  WindowsDownloadTarget(std::wstring path, bool hashed, HANDLE file)
      : DownloadTarget(std::move(path), hashed), file_(file) {}

  ~WindowsDownloadTarget() override {
    if (!moved_) {
      FILE_DISPOSITION_INFO disposition{TRUE};
      SetInformation(file_, &disposition, sizeof disposition, kFileDispositionInformation);
    }
    CloseHandle(file_);
  }

 protected:
  uint32_t WriteAll(const unsigned char* data, size_t size) override {
    while (size > 0) {
      DWORD written = 0;
      const DWORD piece = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
      if (!WriteFile(file_, data, piece, &written, nullptr)) return GetLastError();
      data += written;
      size -= written;
    }
    return 0;
  }

  uint32_t Rename(const std::wstring& destination, bool replace) override {
    if (const uint32_t error = CheckTargetFolder(destination)) return error;
    static const auto to_nt = Ntdll<DosPathToNtPathFn>("RtlDosPathNameToNtPathName_U");
    static const auto free_string = Ntdll<FreeUnicodeStringFn>("RtlFreeUnicodeString");
    if (!to_nt || !free_string) return ERROR_PROC_NOT_FOUND;
    UnicodeString name{};
    if (!to_nt(destination.c_str(), &name, nullptr, nullptr)) return ERROR_INVALID_NAME;
    const size_t size = sizeof(RenameInformation) + name.length;
    auto record = std::make_unique<unsigned char[]>(size);
    auto* rename = reinterpret_cast<RenameInformation*>(record.get());
    rename->replace_if_exists = replace ? TRUE : FALSE;
    rename->root_directory = nullptr;
    rename->file_name_length = name.length;
    memcpy(rename->file_name, name.buffer, name.length);
    free_string(&name);
    const uint32_t error = SetInformation(file_, rename, static_cast<ULONG>(size), kFileRenameInformation);
    if (!error) moved_ = true;
    return error;
  }

 private:
  HANDLE file_;
  bool moved_ = false;
};

}  // namespace

std::unique_ptr<DownloadTarget> DownloadTarget::Create(const std::wstring& path, bool hashed, uint32_t& error) {
  if ((error = CheckTargetFolder(path)) != 0) return nullptr;
  // An interrupted attempt's file goes; a link or a folder at the name is left alone.
  const DWORD existing = GetFileAttributesW(path.c_str());
  if (existing != INVALID_FILE_ATTRIBUTES) {
    if ((existing & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) || !DeleteFileW(path.c_str())) {
      error = ERROR_FILE_EXISTS;
      return nullptr;
    }
  }
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    error = GetLastError();
    return nullptr;
  }
  return std::unique_ptr<DownloadTarget>(new WindowsDownloadTarget(path, hashed, file));
}

}  // namespace Tamlib
