// The platform's URL download behind tamlib/download.cpp, which checks the URL
// and removes a failed transfer's file. Internal to tamlib: implemented in
// posix/download.cpp (libcurl) and win32/download.cpp (urlmon).
#pragma once
#include <cstdint>
#include <string>

#include "tamlib/download.h"

namespace Tamlib::Platform {

int32_t DownloadToFile(const std::wstring& url, const std::wstring& file, IDownloadProgress& progress);
// The platform's own text for a download result (urlmon's message table on
// Windows); false when it has none.
bool DownloadResultText(int32_t hresult, std::wstring& text);

}  // namespace Tamlib::Platform
