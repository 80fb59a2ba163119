// Before the language selector shows anything it makes sure that none of a fixed
// set of applications is running: if one is, the user is asked to quit it and the
// whole process ends with exit code 0.
#pragma once
#include <functional>
#include <string>
#include <vector>

namespace Brantlow {

struct KnownApplication {
  std::vector<std::wstring> window_classes;  // looked for in this order
  std::wstring name;                         // shown in the quit request
};
const std::vector<KnownApplication>& KnownApplications();

// The name of the first application in table order with a top-level window, or empty.
std::wstring FindRunningApplication(const std::function<bool(const std::wstring&)>& window_exists);

// The request to quit an application, in the language of the index (German by default).
std::wstring FormatQuitRequest(const std::wstring& application, int language_index);

// What the check does to the world; replaced by tests.
struct RunningApplicationActions {
  std::function<bool(const std::wstring& window_class)> window_exists;
  std::function<void(const std::wstring& text)> inform;  // an information box
  std::function<void(int exit_code)> end_process;        // must not return
};
RunningApplicationActions SystemRunningApplicationActions();

// At the first running application: inform, then end the process with 0.
void CheckRunningApplications(int language_index, const RunningApplicationActions& actions);

}  // namespace Brantlow
