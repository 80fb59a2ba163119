// The run's log file. Opening it at the first line also keeps a second
// instance out: the file stays claimed for writing until the process ends.
#pragma once
#include <memory>
#include <stdexcept>
#include <string>

namespace Tamlib {

// Opening the log file failed; the message is the log file path.
class LogFileWriteException : public std::exception {
 public:
  explicit LogFileWriteException(std::string path) : path_(std::move(path)) {}
  const char* what() const noexcept override { return path_.c_str(); }

 private:
  std::string path_;
};

class LogFile;  // the platform's open file

class InstallerLog {
 public:
  InstallerLog();
  ~InstallerLog();
  InstallerLog(const InstallerLog&) = delete;
  InstallerLog& operator=(const InstallerLog&) = delete;

  // Appends one record: timestamp, tab, the line in ANSI, "\r\n". An empty line
  // writes nothing (and does not open the file).
  void Write(const std::wstring& line);

  // Takes an already expanded path; has no effect once the file is open.
  void SetLogFile(const std::wstring& path) {
    if (!file_) log_file_ = path;
  }
  const std::wstring& GetLogFile() const { return log_file_; }

 private:
  void Open();
  std::wstring log_file_;
  std::unique_ptr<LogFile> file_;
};

}  // namespace Tamlib

#include "tamlib/process_wide.h"
namespace Tamlib {
inline InstallerLog& Log() { return ProcessWide<InstallerLog>::Get(); }
}  // namespace Tamlib
