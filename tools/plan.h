// brantlow-pack plan: what a document would do on another machine, given as a
// regedit export (and a machine profile), without running, extracting or
// downloading anything: which configurations fit and why, what each
// component's detection answers and which check decided it, and the command
// line of each component that would run, in order.
#pragma once
#include <string>
#include <vector>

namespace Brantlow::Pack {

// brantlow-pack plan FILE --registry MACHINE.reg [--machine PROFILE]
//                         [--ui full|basic|silent] [--json]
int RunPlanCommand(const std::vector<std::wstring>& arguments);

}  // namespace Brantlow::Pack
