/*
 * Reads standard input a byte at a time straight from the descriptor, so nothing past the newline
 * is taken, and flushes stdout around each write.
 */
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "tamlib/console.h"

namespace Tamlib {

InputLine ReadInputLine(std::string& line, const std::atomic<bool>& cancel) {
  line.clear();
  for (;;) {
    if (cancel) return InputLine::Cancelled;
    pollfd input{STDIN_FILENO, POLLIN, 0};
    // Waits at most 50 ms, so a cancel is noticed while no input arrives.
    int ready = poll(&input, 1, 50);
    if (ready < 0 && errno != EINTR) return InputLine::EndOfInput;
    if (ready <= 0) continue;
    if (input.revents & POLLNVAL) return InputLine::EndOfInput;
    char c;
    ssize_t count = read(STDIN_FILENO, &c, 1);
    if (count < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    // A last line without a newline still counts as Read; the next call gives EndOfInput.
    if (count <= 0) return line.empty() ? InputLine::EndOfInput : InputLine::Read;
    if (c == '\n') {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      return InputLine::Read;
    }
    line += c;
  }
}

}  // namespace Tamlib

namespace Tamlib {

void WriteOutput(const std::string& text) {
  std::fflush(stdout);
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

bool IsOutputTerminal() { return isatty(STDOUT_FILENO) == 1; }

}  // namespace Tamlib
