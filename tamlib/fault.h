// Injected faults, for tests: a test names an operation, the call at which it
// fails and the Windows error code it fails with, once or from then on, and
// the real code path meets that failure as it would meet the system's. Each
// fault point is one call of Check where the operation reaches the system.
//
// Only test builds carry the seam (CMake option BRANTLOW_FAULT_SEAM): in the
// shipped program Check answers 0 and nothing can arm it.
//
// Besides Arm, a test of the real binary arms faults through
// BRANTLOW_FAULTS="operation:call:error[:sticky];..." (read once, at the
// first fault point), with the operation names below.
#pragma once
#include <cstdint>
#include <string>

namespace Tamlib::Fault {

enum class Operation : int {
  FileOpen,         // a file created or opened for writing
  FileWrite,        // bytes written to a file
  FileRename,       // a file moved or renamed into place
  FileFlush,        // a file flushed to the disk
  StoreWrite,       // the registry store written back
  LogWrite,         // a log record written
  DownloadReceive,  // a piece of a download's body received
  Count,
};

// The name BRANTLOW_FAULTS uses ("file_open", "store_write", ...).
const wchar_t* OperationName(Operation operation);

// The `call`-th call from now (1: the next one) fails with `error`; with
// `sticky`, every later one too. Arming an operation again replaces its plan.
void Arm(Operation operation, uint32_t call, uint32_t error, bool sticky = false);
void DisarmAll();

// At a fault point: 0 to go on, else the error code to fail with.
uint32_t Check(Operation operation);

// Whether this build has the seam.
bool Available();

}  // namespace Tamlib::Fault
