// The few objects that live for the whole process (log, session, UI level,
// command line, launcher). Start-up creates them in a fixed order, owns them,
// registers them here and unregisters them at exit; nothing is created lazily.
#pragma once
#include <cstdlib>
#include <cstdio>

namespace Tamlib {

template <class T>
class ProcessWide {
 public:
  static T& Get() {
    if (!instance_) {
      std::fputs("process-wide object used before start-up created it\n", stderr);
      std::abort();
    }
    return *instance_;
  }
  static bool Exists() { return instance_ != nullptr; }
  static void Set(T* object) { instance_ = object; }

 private:
  static inline T* instance_ = nullptr;
};

}  // namespace Tamlib
