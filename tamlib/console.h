// Standard input for the console backend, read one line at a time in a way that a
// waiting reader can give up (a basic-mode question that times out).
#pragma once
#include <atomic>
#include <string>

namespace Tamlib {

enum class InputLine { Read, EndOfInput, Cancelled };

// Reads one line, without its "\n" or "\r\n". Reads byte by byte so that nothing
// past the line is taken from other readers of standard input (the entry point
// makes the C library's stdin unbuffered for the same reason). Polls cancel a few
// times a second and answers Cancelled once it is true. Text of an unfinished
// last line counts as a line.
InputLine ReadInputLine(std::string& line, const std::atomic<bool>& cancel);

// Writes the bytes to standard output as they are (no "\n" to "\r\n" translation
// on Windows) after what the C library still buffers, and flushes.
void WriteOutput(const std::string& text);

// Whether standard output is a terminal (where a line can be redrawn in place).
bool IsOutputTerminal();

}  // namespace Tamlib
