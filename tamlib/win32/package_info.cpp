/*
 * Reads the ProductCode property of an installer package by opening it as a database and running
 * one query through msi.dll. The library is loaded and released within each call. A step that
 * fails gives an empty string, with no word on which step it was.
 */
#include "tamlib/package_info.h"

#include <windows.h>

namespace Tamlib {

namespace {

// msi.dll is loaded when needed, as for the product queries.
using OpenDatabase = UINT(WINAPI*)(LPCWSTR, LPCWSTR, ULONG*);
using OpenView = UINT(WINAPI*)(ULONG, LPCWSTR, ULONG*);
using ViewExecute = UINT(WINAPI*)(ULONG, ULONG);
using ViewFetch = UINT(WINAPI*)(ULONG, ULONG*);
using RecordGetString = UINT(WINAPI*)(ULONG, UINT, LPWSTR, DWORD*);
using CloseFunction = UINT(WINAPI*)(ULONG);

template <class F>
F Function(HMODULE module, const char* name) {
  // Gives null when the library lacks the export; the caller tests the pointers before using them.
  return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

}  // namespace

std::wstring PackageProductCode(const std::wstring& path) {
  HMODULE msi = LoadLibraryW(L"msi.dll");
  if (!msi) return {};
  auto open_database = Function<OpenDatabase>(msi, "MsiOpenDatabaseW");
  auto open_view = Function<OpenView>(msi, "MsiDatabaseOpenViewW");
  auto execute = Function<ViewExecute>(msi, "MsiViewExecute");
  auto fetch = Function<ViewFetch>(msi, "MsiViewFetch");
  auto get_string = Function<RecordGetString>(msi, "MsiRecordGetStringW");
  auto close = Function<CloseFunction>(msi, "MsiCloseHandle");
  std::wstring code;
  // Zero marks a handle that was not obtained, so the cleanup can tell how far the chain of calls
  // got.
  ULONG database = 0, view = 0, record = 0;
  // MSIDBOPEN_READONLY is the null-terminated persist "0".
  if (open_database && open_view && execute && fetch && get_string && close &&
      open_database(path.c_str(), reinterpret_cast<LPCWSTR>(static_cast<ULONG_PTR>(0)), &database) == 0 &&
      open_view(database, L"SELECT `Value` FROM `Property` WHERE `Property`='ProductCode'", &view) == 0 &&
      execute(view, 0) == 0 && fetch(view, &record) == 0) {
    wchar_t buffer[64] = {};
    // Counts characters, terminator included. A product code has 38, braces and hyphens included,
    // so it fits.
    DWORD size = 64;
    if (get_string(record, 1, buffer, &size) == 0) code = buffer;
  }
  if (close) {
    // Handles are closed in reverse order of opening, and before FreeLibrary, since `close` points
    // into the library.
    if (record) close(record);
    if (view) close(view);
    if (database) close(database);
  }
  FreeLibrary(msi);
  return code;
}

}  // namespace Tamlib
