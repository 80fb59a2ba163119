// Cabinet.dll from the system directory, loaded at run time, and the C
// run-time file calls of the extraction engine.
#include "tamlib/cabinet.h"

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include "tamlib/win32/folder_security.h"
#include "tamlib/win32/system_library.h"

namespace Tamlib::Fdi {

namespace {

template <class Function>
bool Look(HMODULE module, const char* name, Function& function) {
  function = reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name)));
  return function != nullptr;
}

}  // namespace

bool LoadDecompressor(Library& library) {
  library = {};
  HMODULE module = LoadSystemLibrary(L"Cabinet.dll");
  if (!module) return false;
  Library found;
  found.module = module;
  if (!Look(module, "FDICreate", found.Create) || !Look(module, "FDICopy", found.Copy) ||
      !Look(module, "FDIIsCabinet", found.IsCabinet) || !Look(module, "FDIDestroy", found.Destroy)) {
    FreeLibrary(module);
    return false;
  }
  library = found;
  return true;
}

void UnloadDecompressor(Library& library) {
  if (library.module) FreeLibrary(static_cast<HMODULE>(library.module));
  library = {};
}

}  // namespace Tamlib::Fdi

namespace Tamlib::CabinetIo {

intptr_t Open(const std::wstring& path, int oflag, int pmode) { return _wopen(path.c_str(), oflag, pmode); }

uint32_t Read(intptr_t handle, void* buffer, uint32_t size) {
  return static_cast<uint32_t>(_read(static_cast<int>(handle), buffer, size));
}

uint32_t Write(intptr_t handle, const void* buffer, uint32_t size) {
  return static_cast<uint32_t>(_write(static_cast<int>(handle), buffer, size));
}

int Close(intptr_t handle) { return _close(static_cast<int>(handle)); }

long Seek(intptr_t handle, long distance, int origin) { return _lseek(static_cast<int>(handle), distance, origin); }

namespace {

HANDLE CreateNew(const std::wstring& path) {
  return CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                     FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
}

}  // namespace

// The name is created anew (CREATE_NEW), so neither a link nor a second hard
// link is ever written through. Creating comes first: a new name, the usual
// case, is then looked up once (under Wine each lookup of a missing name reads
// the whole folder). An existing file is checked, deleted and created anew.
intptr_t OpenSafeFile(const std::wstring& path, bool, SafetyProblem& problem, bool& created) {
  problem = {};
  created = false;
  HANDLE file = CreateNew(path);
  bool existed = false;
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD failure = GetLastError();
    DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
      SetLastError(failure);
      return -1;
    }
    existed = true;
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) || !ResolvesInPlace(path)) {
      problem = {Unsafe::Link, path, true};
      return -1;
    }
    // A read-only file of that name is replaced.
    if (!DeleteFileW(path.c_str()) &&
        !((attributes & FILE_ATTRIBUTE_READONLY) &&
          SetFileAttributesW(path.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY) && DeleteFileW(path.c_str())))
      return -1;
    file = CreateNew(path);
    if (file == INVALID_HANDLE_VALUE) return -1;
  }
  int fd = _open_osfhandle(reinterpret_cast<intptr_t>(file), _O_WRONLY | _O_BINARY);
  if (fd == -1) {
    CloseHandle(file);
    return -1;
  }
  created = !existed;
  return fd;
}

namespace {

// Converted with the offset in force on the stamp's own date, not today's.
bool StampTime(uint16_t date, uint16_t time, bool universal, FILETIME& stored) {
  FILETIME stamp;
  SYSTEMTIME local, utc;
  if (!DosDateTimeToFileTime(date, time, &stamp)) return false;
  if (universal) {
    stored = stamp;
    return true;
  }
  return FileTimeToSystemTime(&stamp, &local) && TzSpecificLocalTimeToSystemTime(nullptr, &local, &utc) &&
         SystemTimeToFileTime(&utc, &stored);
}

}  // namespace

bool SetDosFileTime(const std::wstring& path, uint16_t date, uint16_t time, bool universal) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  FILETIME stored;
  if (StampTime(date, time, universal, stored)) SetFileTime(file, &stored, nullptr, &stored);
  CloseHandle(file);
  return true;
}

// Times and attributes in one call on the handle written (a time of zero is
// left as it is).
bool StampOpenFile(intptr_t handle, uint16_t date, uint16_t time, bool universal, uint16_t attributes) {
  HANDLE file = reinterpret_cast<HANDLE>(_get_osfhandle(static_cast<int>(handle)));
  if (file == INVALID_HANDLE_VALUE) return false;
  FILE_BASIC_INFO info = {};
  FILETIME stored;
  if (StampTime(date, time, universal, stored)) {
    info.CreationTime.LowPart = info.LastWriteTime.LowPart = stored.dwLowDateTime;
    info.CreationTime.HighPart = info.LastWriteTime.HighPart = static_cast<LONG>(stored.dwHighDateTime);
  }
  info.FileAttributes = attributes ? attributes : FILE_ATTRIBUTE_NORMAL;
  return SetFileInformationByHandle(file, FileBasicInfo, &info, sizeof info) != 0;
}

bool SetAttributes(const std::wstring& path, uint16_t attributes) {
  return SetFileAttributesW(path.c_str(), attributes ? attributes : FILE_ATTRIBUTE_NORMAL) != 0;
}

}  // namespace Tamlib::CabinetIo
