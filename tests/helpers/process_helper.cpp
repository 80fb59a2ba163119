// A small program for the process tests, built for both platforms:
//   exit CODE          reports CODE in full and exits with it
//   args FILE ...      writes the arguments after FILE to FILE (UTF-8, each ended by a zero byte)
//   cmdline FILE       writes its own command line (ProgramCommandLine) to FILE
//   sleep MS           sleeps, then exits with 0
//   late MS CODE FILE  sleeps, reports CODE, then writes "done" to FILE and exits with CODE
//   raise SIGNAL       raises the signal
//   copy FROM TO       copies the file FROM to TO; exits with 2 when FROM cannot be read
#include <chrono>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "tamlib/command_line.h"
#include "tamlib/process.h"
#include "tamlib/strings.h"

namespace {

void WriteFile(const std::wstring& path, const std::string& content) {
  std::ofstream out(std::filesystem::path(path), std::ios::binary);
  out << content;
}

int Run() {
  const std::vector<std::wstring> arguments = Tamlib::ProgramArguments();
  if (arguments.size() < 2) return 100;
  const std::wstring& mode = arguments[0];
  if (mode == L"exit") {
    auto code = static_cast<uint32_t>(std::stoul(arguments[1]));
    Tamlib::ReportExitCode(code);
    return static_cast<int>(code);
  }
  if (mode == L"args") {
    std::string content;
    for (size_t i = 2; i < arguments.size(); ++i) content += Tamlib::ToUtf8(arguments[i]) + '\0';
    WriteFile(arguments[1], content);
    return 0;
  }
  if (mode == L"cmdline") {
    WriteFile(arguments[1], Tamlib::ToUtf8(Tamlib::ProgramCommandLine()));
    return 0;
  }
  if (mode == L"sleep") {
    std::this_thread::sleep_for(std::chrono::milliseconds(std::stoul(arguments[1])));
    return 0;
  }
  if (mode == L"late" && arguments.size() == 4) {
    std::this_thread::sleep_for(std::chrono::milliseconds(std::stoul(arguments[1])));
    auto code = static_cast<uint32_t>(std::stoul(arguments[2]));
    Tamlib::ReportExitCode(code);
    WriteFile(arguments[3], "done");
    return static_cast<int>(code);
  }
  if (mode == L"copy" && arguments.size() == 3) {
    std::ifstream in(std::filesystem::path(arguments[1]), std::ios::binary);
    if (!in) return 2;
    std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    WriteFile(arguments[2], content);
    return 0;
  }
  if (mode == L"raise") {
    std::raise(std::stoi(arguments[1]));
    return 101;
  }
  return 102;
}

}  // namespace

// Linux enters at main; the Windows build links with -municode and enters at wmain.
int main(int argc, char** argv) {
  Tamlib::SetProgramArguments(argc, argv);
  return Run();
}

int wmain(int, wchar_t**) { return Run(); }
