// The open log file as the Linux file removals see it. Windows opens the log
// without delete sharing, so nothing of the run can delete it while it is
// open; here the removals ask this record and refuse it with the same sharing
// violation (32). Internal to tamlib/posix.
#pragma once
#include <sys/stat.h>

namespace Tamlib {

void SetOpenLog(const struct stat& info);
bool IsOpenLog(const struct stat& info);

}  // namespace Tamlib
