// The shipped program has no fault seam: every fault point goes on, and
// nothing arms one (a test hook in a setup that runs elevated would let any
// environment make it fail on purpose).
#include "tamlib/fault.h"

namespace Tamlib::Fault {

const wchar_t* OperationName(Operation) { return L""; }
void Arm(Operation, uint32_t, uint32_t, bool) {}
void DisarmAll() {}
uint32_t Check(Operation) { return 0; }
bool Available() { return false; }

}  // namespace Tamlib::Fault
