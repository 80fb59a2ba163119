// The run's log: one record per line, appended to one file that also keeps a
// second instance out while this one runs.
#include "tamlib/log.h"

#include "tamlib/error.h"
#include "tamlib/fault.h"
#include "tamlib/files.h"
#include "tamlib/platform/log_platform.h"
#include "tamlib/strings.h"

namespace Tamlib {

InstallerLog::InstallerLog() = default;
InstallerLog::~InstallerLog() = default;

void InstallerLog::Open() {
  if (log_file_.empty()) log_file_ = DirectoryCombine(TemporaryDirectory(), L"qvx16bs.log");
  std::wstring directory = PathGetDirectory(log_file_);
  if (!directory.empty()) DirectoryCreate(directory);
  file_ = LogFile::Open(log_file_);
  if (!file_) throw LogFileWriteException(ToAnsi(log_file_));
}

void InstallerLog::Write(const std::wstring& line) {
  if (line.empty()) return;
  if (!file_) Open();
  std::string record = FormatTimestamp() + "\t" + ToAnsi(line) + "\r\n";
  uint32_t error = Fault::Check(Fault::Operation::LogWrite);
  if (error || !file_->Append(record, error))
    throw SystemError(static_cast<int32_t>(error), L"Error writing to \"" + log_file_ + L"\"");
}

}  // namespace Tamlib
