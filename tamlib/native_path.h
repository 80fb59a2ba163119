// A path as the system's narrow file interfaces take it (a library that wants a
// char path: GdkPixbuf, libmsi): on Linux "\" separates as "/" does; the text is
// in the process's code page.
#pragma once
#include <string>

namespace Tamlib {

std::string NativePath(const std::wstring& path);
// The same path still wide, with the system's own separator only (Linux: "/";
// Windows: unchanged), for paths a document's commands are given.
std::wstring NativeSeparators(const std::wstring& path);

}  // namespace Tamlib
