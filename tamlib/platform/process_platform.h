// The platform's part of starting programs, behind the portable process
// services. Internal to tamlib: declared once here, implemented in posix/ and
// win32/process.cpp.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "tamlib/process.h"

namespace Tamlib::Platform {

// Starts the (already expanded) command line. An invalid Process, with a
// Windows error code in `error`, when it cannot be started.
Process StartCommand(const std::wstring& command_line, uint32_t& error);

// Opens a file or URL through the shell; the ShellExecuteW result (above 32 is
// success, 2 file not found, 31 no application for the file, ...).
intptr_t ShellOpen(const std::wstring& file, const std::wstring* parameters);

}  // namespace Tamlib::Platform
