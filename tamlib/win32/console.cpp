#include <windows.h>

#include "tamlib/console.h"

namespace Tamlib {
namespace {

// Whether a byte can be read without blocking for long; false while nothing has
// arrived. Pipes are peeked, a console is waited on briefly, files never block.
bool InputWaiting(HANDLE input, DWORD type) {
  if (type == FILE_TYPE_PIPE) {
    DWORD available = 0;
    if (!PeekNamedPipe(input, nullptr, 0, nullptr, &available, nullptr)) return true;  // let ReadFile see the end
    if (available == 0) Sleep(50);
    return available > 0;
  }
  if (type == FILE_TYPE_CHAR) return WaitForSingleObject(input, 50) == WAIT_OBJECT_0;
  return true;
}

}  // namespace

InputLine ReadInputLine(std::string& line, const std::atomic<bool>& cancel) {
  line.clear();
  HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  if (input == nullptr || input == INVALID_HANDLE_VALUE) return InputLine::EndOfInput;
  DWORD type = GetFileType(input);
  for (;;) {
    if (cancel) return InputLine::Cancelled;
    if (!InputWaiting(input, type)) continue;
    char c;
    DWORD count = 0;
    if (!ReadFile(input, &c, 1, &count, nullptr) || count == 0)
      return line.empty() ? InputLine::EndOfInput : InputLine::Read;
    if (c == '\n') {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      return InputLine::Read;
    }
    line += c;
  }
}

}  // namespace Tamlib
