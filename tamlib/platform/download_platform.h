// The platform's URL download behind tamlib/download.cpp, which checks the URL. Internal to tamlib: implemented in
// posix/download.cpp (libcurl) and win32/download.cpp (WinINet).
#pragma once
#include <cstdint>
#include <string>

#include "tamlib/download.h"

namespace Tamlib::Platform {

// Writes the body through target.Write (the only write path) and flushes it.
int32_t DownloadToFile(const std::wstring& url, DownloadTarget& target, IDownloadProgress& progress);
// The platform's own text for a download result (urlmon's message table on
// Windows); false when it has none.
bool DownloadResultText(int32_t hresult, std::wstring& text);

}  // namespace Tamlib::Platform
