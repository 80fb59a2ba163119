// The program's entry. The Windows build enters through wmain (-municode) and
// reads its arguments from the process's command line; Linux passes argv.
#include <clocale>
#include <cstdio>

#include "app/application.h"
#include "app/ui_choice.h"
#include "tamlib/command_line.h"
#include "tamlib/process.h"

namespace {

int RunApplication() {
  // Console answers are read byte by byte; an unbuffered stdin keeps the C
  // library from reading ahead of them.
  std::setvbuf(stdin, nullptr, _IONBF, 0);
  Brantlow::SetUiBackendChoice(Brantlow::ChooseUiBackend);
  Brantlow::CBrantlowApp app;
  app.InitInstance();
  int exit_code = app.ExitInstance();
  Tamlib::ReportExitCode(static_cast<uint32_t>(exit_code));  // past Linux's 8 bits, for a parent of ours
  return exit_code;
}

}  // namespace

int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "");
  Tamlib::SetProgramArguments(argc, argv);
  return RunApplication();
}

int wmain(int, wchar_t**) {
  std::setlocale(LC_ALL, "");
  return RunApplication();
}
