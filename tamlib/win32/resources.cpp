// Resources on Windows: the module's resource section.
#include <windows.h>

#include <cstring>
#include <vector>

#include "tamlib/platform/files_platform.h"
#include "tamlib/platform/resource_view_platform.h"

namespace Tamlib::Platform {

namespace {

// Where a resource of the running program lies in its file, to be read from
// there: the section's pages, once touched, would stay in the working set.
struct FileWindow {
  // Owned by the window and closed in UnmapResource.
  HANDLE file;
  // Position in the file of the resource's first byte, not of its section.
  uint64_t offset;
  // Refilled by each ResourceBytes call, which hands out a pointer into it.
  std::vector<unsigned char> buffer;
};

// Finds the file position by walking the section table of the loaded image, then opens the image's
// own file. Null is not an error for the caller: MapResource stores it and ResourceBytes reads the
// mapping.
FileWindow* OpenFileWindow(HMODULE module, const unsigned char* bytes, uint64_t size) {
  // A module loaded as a data file carries flag bits and no file name: its
  // mapping is read instead.
  if (reinterpret_cast<uintptr_t>(module) & 3) return nullptr;
  // A null module stands for the running program, but the arithmetic below needs its real base
  // address.
  HMODULE image = module ? module : GetModuleHandleW(nullptr);
  const auto* base = reinterpret_cast<const unsigned char*>(image);
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  if (!image || dos->e_magic != IMAGE_DOS_SIGNATURE) return nullptr;
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
  if (nt->Signature != IMAGE_NT_SIGNATURE) return nullptr;
  const uint64_t rva = static_cast<uint64_t>(bytes - base);
  const IMAGE_SECTION_HEADER* section = IMAGE_FIRST_SECTION(nt);
  uint64_t offset = 0;
  bool found = false;
  for (WORD i = 0; i < nt->FileHeader.NumberOfSections && !found; ++i, ++section) {
    // Measured against SizeOfRawData, since only that part of a section exists in the file. The
    // whole resource must fit, not just its start.
    found = rva >= section->VirtualAddress && rva + size <= uint64_t{section->VirtualAddress} + section->SizeOfRawData;
    // With a section at address 0x5000 and file position 0x3000, a resource at 0x5120 lies at
    // 0x3120 in the file.
    if (found) offset = section->PointerToRawData + (rva - section->VirtualAddress);
  }
  if (!found) return nullptr;
  std::wstring path(MAX_PATH, L'\0');
  DWORD length;
  // A path that does not fit is cut and the answer equals the buffer size, so the buffer doubles,
  // from 260 to 520 and on, until the answer is smaller.
  while ((length = GetModuleFileNameW(image, path.data(), static_cast<DWORD>(path.size()))) == path.size())
    path.resize(path.size() * 2);
  if (length == 0) return nullptr;
  path.resize(length);
  // Sharing deletion lets others rename or delete the file while the window is open.
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                            FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (file == INVALID_HANDLE_VALUE) return nullptr;
  return new FileWindow{file, offset, {}};
}

}  // namespace

// The resource section is mapped with the module: the view is its pages.
static bool LockedResource(ModuleHandle module, const std::wstring& type, const std::wstring& name, MappedResource& view,
                 ResourceStep& failed, uint32_t& error) {
  HMODULE handle = static_cast<HMODULE>(const_cast<void*>(module));
  // Set before each step, so that on a false return it names the call that error belongs to.
  failed = ResourceStep::Find;
  HRSRC resource = FindResourceW(handle, name.c_str(), type.c_str());
  if (!resource) {
    error = GetLastError();
    return false;
  }
  failed = ResourceStep::Load;
  HGLOBAL loaded = LoadResource(handle, resource);
  if (!loaded) {
    error = GetLastError();
    return false;
  }
  failed = ResourceStep::Lock;
  const void* bytes = LockResource(loaded);
  if (!bytes) {
    error = GetLastError();
    return false;
  }
  // A null state means the bytes are read from the mapping; MapResource may put a file window
  // there.
  view = {static_cast<const unsigned char*>(bytes), SizeofResource(handle, resource), nullptr, 0};
  return true;
}

bool ReadResource(ModuleHandle module, const std::wstring& type, const std::wstring& name, Bytes* data,
                  ResourceStep& failed, uint32_t& error) {
  // Without data the call only checks that the resource exists and loads nothing.
  if (data) {
    MappedResource view;
    if (!LockedResource(module, type, name, view, failed, error)) return false;
    data->assign(view.data, view.data + view.size);
    return true;
  }
  failed = ResourceStep::Find;
  if (FindResourceW(static_cast<HMODULE>(const_cast<void*>(module)), name.c_str(), type.c_str())) return true;
  error = GetLastError();
  return false;
}

bool MapResource(ModuleHandle module, const std::wstring& type, const std::wstring& name, MappedResource& view,
                 ResourceStep& failed, uint32_t& error) {
  if (!LockedResource(module, type, name, view, failed, error)) return false;
  view.state = OpenFileWindow(static_cast<HMODULE>(const_cast<void*>(module)), view.data, view.size);
  return true;
}

// The caller keeps offset and length within the view's size; neither is checked here. With a file
// window the pointer holds only until the next call or UnmapResource. Null means a failed read,
// with the reason in the last error.
const unsigned char* ResourceBytes(MappedResource& view, uint64_t offset, size_t length) {
  auto* window = static_cast<FileWindow*>(view.state);
  if (!window) return view.data + offset;
  window->buffer.resize(length);
  for (size_t done = 0; done < length;) {
    // The handle is synchronous; the OVERLAPPED only carries the position, split into two halves.
    // 0x120000010 gives Offset 0x20000010 and OffsetHigh 1.
    OVERLAPPED at = {};
    const uint64_t position = window->offset + offset + done;
    at.Offset = static_cast<DWORD>(position);
    at.OffsetHigh = static_cast<DWORD>(position >> 32);
    DWORD read = 0;
    // ReadFile counts in 32 bits, so a longer request goes in pieces of at most 1 GiB: 2.5 GiB
    // takes at least three reads.
    const DWORD ask = static_cast<DWORD>(length - done < (1u << 30) ? length - done : (1u << 30));
    if (!ReadFile(window->file, window->buffer.data() + done, ask, &read, &at)) return nullptr;
    // A read that succeeds with no bytes would repeat forever and leaves no error of its own.
    if (read == 0) {
      SetLastError(ERROR_HANDLE_EOF);
      return nullptr;
    }
    done += read;
  }
  return window->buffer.data();
}

void UnmapResource(MappedResource& view) {
  if (auto* window = static_cast<FileWindow*>(view.state)) {
    CloseHandle(window->file);
    delete window;
  }
  // Clearing the state too means a second call finds no window to close.
  view = {};
}

// Mapped as data only: nothing of the file runs.
bool OpenResourceModule(const std::wstring& path, ModuleHandle& module, uint32_t& error) {
  HMODULE handle = LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  if (!handle) {
    error = GetLastError();
    return false;
  }
  module = handle;
  return true;
}

void CloseResourceModule(ModuleHandle module) {
  // Null is the running program itself, which was not loaded here and is not freed.
  if (module) FreeLibrary(static_cast<HMODULE>(const_cast<void*>(module)));
}

}  // namespace Tamlib::Platform
