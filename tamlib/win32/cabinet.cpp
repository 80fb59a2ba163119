// Cabinet.dll from the system directory, loaded at run time, and the C
// run-time file calls of the extraction engine.
#include "tamlib/cabinet.h"

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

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

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

// The full path, and where its first level below the root starts ("C:\",
// "\\server\share\").
bool FullPath(const std::wstring& path, std::wstring& full, size_t& first, uint32_t& error) {
  DWORD size = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (size == 0) {
    error = GetLastError();
    return false;
  }
  full.assign(size, L'\0');
  size = GetFullPathNameW(path.c_str(), size, full.data(), nullptr);
  full.resize(size);
  for (wchar_t& c : full)
    if (c == L'/') c = L'\\';
  first = 3;
  if (full.size() >= 2 && IsSeparator(full[0]) && IsSeparator(full[1])) {
    size_t share = full.find(L'\\', 2);
    share = share == std::wstring::npos ? full.size() : full.find(L'\\', share + 1);
    first = share == std::wstring::npos ? full.size() : share + 1;
  }
  return true;
}

}  // namespace

// Windows: every existing level is refused when it is a reparse point (a
// link or a junction); ownership and access lists are left to the system.
bool MakeSafeFolder(const std::wstring& folder, SafetyProblem& problem, uint32_t& error,
                    const std::function<void(const std::wstring&)>& created) {
  problem = {};
  error = 0;
  std::wstring full;
  size_t start = 0;
  if (!FullPath(folder, full, start, error)) return false;
  while (start < full.size()) {
    size_t end = full.find(L'\\', start);
    if (end == std::wstring::npos) end = full.size();
    if (end == start) {  // a doubled separator
      start = end + 1;
      continue;
    }
    std::wstring level = full.substr(0, end);
    start = end + 1;
    DWORD attributes = GetFileAttributesW(level.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
      DWORD missing = GetLastError();
      if (missing != ERROR_FILE_NOT_FOUND && missing != ERROR_PATH_NOT_FOUND) {
        error = missing;
        return false;
      }
      if (CreateDirectoryW(level.c_str(), nullptr)) {
        if (created) created(level);
      } else if (GetLastError() != ERROR_ALREADY_EXISTS) {
        error = GetLastError();
        return false;
      }
      attributes = GetFileAttributesW(level.c_str());
      if (attributes == INVALID_FILE_ATTRIBUTES) {
        error = GetLastError();
        return false;
      }
    }
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
      problem = {Unsafe::Link, level};
      return false;
    }
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
      error = ERROR_PATH_NOT_FOUND;
      return false;
    }
  }
  return true;
}

namespace {

// The path the system resolves an open handle to (links followed, short
// names long), in one form for every handle.
std::wstring FinalPath(const std::wstring& path, bool folder) {
  HANDLE handle = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, folder ? FILE_FLAG_BACKUP_SEMANTICS : 0, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return {};
  std::wstring final(MAX_PATH, L'\0');
  DWORD size = GetFinalPathNameByHandleW(handle, final.data(), static_cast<DWORD>(final.size()), 0);
  if (size >= final.size()) {
    final.assign(size + 1, L'\0');
    size = GetFinalPathNameByHandleW(handle, final.data(), static_cast<DWORD>(final.size()), 0);
  }
  CloseHandle(handle);
  final.resize(size < final.size() ? size : 0);
  return final;
}

// Whether the name resolves to a file of its own folder under its own name:
// a link does not, even where the system does not show it as a reparse
// point (Wine shows a Unix link to a file as the file itself).
bool ResolvesInPlace(const std::wstring& path) {
  size_t split = path.find_last_of(L"\\/");
  if (split == std::wstring::npos) return true;
  std::wstring folder = FinalPath(path.substr(0, split + 1), true), file = FinalPath(path, false);
  if (folder.empty() || file.empty()) return false;
  if (!IsSeparator(folder.back())) folder += L'\\';
  return CompareStringOrdinal(file.c_str(), -1, (folder + path.substr(split + 1)).c_str(), -1, TRUE) == CSTR_EQUAL;
}

}  // namespace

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
