// The platform's open log file. Internal to tamlib: declared once here,
// implemented in posix/log.cpp and win32/log.cpp.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

namespace Tamlib {

class LogFile {
 public:
  // Opens (or creates) the file for appending and claims it for this process:
  // a second claimant fails. Null when the file cannot be opened or claimed.
  static std::unique_ptr<LogFile> Open(const std::wstring& path);
  virtual ~LogFile() = default;

  // Appends the record with one write call, so records of several threads
  // never tear one another. False, with a Windows error code, when that fails.
  virtual bool Append(const std::string& record, uint32_t& error) = 0;
};

}  // namespace Tamlib
