// Windows cannot wait on every kind of standard input with a time-out (Wine's
// pipes from the Linux side support neither PeekNamedPipe nor waiting), so one
// reader thread does the blocking reads, a line at a time and only when a line is
// wanted. A reader that gives up leaves its request standing: the line, once it
// comes, is kept for the next reader. The thread is never joined; it ends with
// the process.
#include <windows.h>

#include <condition_variable>
#include <cstdio>
#include <chrono>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>

#include "tamlib/console.h"

namespace Tamlib {
namespace {

struct LineReader {
  std::mutex mutex;
  std::condition_variable changed;
  bool started = false;
  bool requested = false;
  std::deque<std::optional<std::string>> lines;  // nullopt: the end of input

  void Run() {
    HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    for (;;) {
      {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [this] { return requested; });
      }
      std::optional<std::string> line = ReadLine(input);
      std::lock_guard<std::mutex> lock(mutex);
      requested = false;
      lines.push_back(line);
      changed.notify_all();
      if (!line) return;
    }
  }

  static std::optional<std::string> ReadLine(HANDLE input) {
    std::string line;
    for (;;) {
      char c;
      DWORD count = 0;
      if (input == nullptr || input == INVALID_HANDLE_VALUE || !ReadFile(input, &c, 1, &count, nullptr) ||
          count == 0)
        return line.empty() ? std::nullopt : std::optional<std::string>(line);
      if (c == '\n') {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        return line;
      }
      line += c;
    }
  }
};

// Deliberately never destroyed: the thread may still wait on it while the process ends.
LineReader& Reader() {
  static LineReader* reader = new LineReader;
  return *reader;
}

}  // namespace

InputLine ReadInputLine(std::string& line, const std::atomic<bool>& cancel) {
  line.clear();
  LineReader& reader = Reader();
  std::unique_lock<std::mutex> lock(reader.mutex);
  for (;;) {
    if (!reader.lines.empty()) {
      std::optional<std::string> next = reader.lines.front();
      if (next) reader.lines.pop_front();  // the end of input stays for every later reader
      if (!next) return InputLine::EndOfInput;
      line = *next;
      return InputLine::Read;
    }
    if (cancel) return InputLine::Cancelled;
    if (!reader.requested) {
      reader.requested = true;
      reader.changed.notify_all();
      if (!reader.started) {
        reader.started = true;
        std::thread([&reader] { reader.Run(); }).detach();
      }
    }
    reader.changed.wait_for(lock, std::chrono::milliseconds(50));
  }
}

}  // namespace Tamlib

namespace Tamlib {

void WriteOutput(const std::string& text) {
  std::fflush(stdout);
  HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
  if (output == nullptr || output == INVALID_HANDLE_VALUE) return;  // a GUI program may have none
  for (size_t done = 0; done < text.size();) {
    DWORD written = 0;
    if (!WriteFile(output, text.data() + done, DWORD(text.size() - done), &written, nullptr) || written == 0) return;
    done += written;
  }
}

bool IsOutputTerminal() {
  HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
  return output != nullptr && output != INVALID_HANDLE_VALUE && GetFileType(output) == FILE_TYPE_CHAR;
}

}  // namespace Tamlib
