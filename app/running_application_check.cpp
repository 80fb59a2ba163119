/*
 * Looks for a fixed set of applications by their window classes and ends the process when one is
 * found. CheckRunningApplications drives it: the search yields a name, the name goes into a
 * translated request, and the supplied actions show that request and end the process. The system's
 * own actions come from SystemRunningApplicationActions.
 */
#include "app/running_application_check.h"

#include <cstdio>
#include <cstdlib>

#include "tamlib/strings.h"
#include "tamlib/sysinfo.h"
#include "ui/message_box.h"

namespace Brantlow {

const std::vector<KnownApplication>& KnownApplications() {
  // The order matters: with windows of the second and the fifth entry open, only the second is
  // named. A name must not be empty, because an empty result means that nothing was found.
  static const std::vector<KnownApplication> applications = {
      {{L"GWW32MdiFrame", L"GWWMdiFrame"}, L"Gridwright"},
      {{L"PWWMdiFrame"}, L"Pagewright"},
      {{L"SWW32MdiFrame", L"SWWMdiFrame"}, L"Scriptwright"},
      {{L"QSWMdiFrame"}, L"Quorvel Presentations"},
      {{L"MailwrightMessageWindow"}, L"Mailwright"},
  };
  return applications;
}

std::wstring FindRunningApplication(const std::function<bool(const std::wstring&)>& window_exists) {
  for (const auto& application : KnownApplications())
    for (const auto& window_class : application.window_classes)
      if (window_exists(window_class)) return application.name;
  return {};
}

std::wstring FormatQuitRequest(const std::wstring& application, int language_index) {
  // The rows follow the language indexes of LanguageIndexFromLcid, so a new language goes into
  // both at the same position. Each text needs exactly one %ls, as a single argument is passed.
  static const wchar_t* const formats[] = {
      L"Bitte verlassen Sie vorher %ls",
      L"Please quit %ls",
      L"Veuillez quitter %ls",
      L"Per favore uscire da %ls",
      L"Por favor salga %ls",
      L"Por favor saia %ls",
      L"Sluit %ls af",
      L"Kérem, lépjen ki a(z) %ls -ból(ből)",
      L"Παρακαλώ διακόψτε τη διαδικασία %ls",
      L"Lütfen şundan çıkış yapın: %ls",
      L"Пожалуйста, закройте %ls",
      L"请退出 %ls",
      L"%ls を閉じてください",
      L"من فضلك قم بإنهاء %ls",
  };
  // There are 14 rows, so 13 still selects Arabic while 14 or -1 falls back to row 0, German.
  bool known = language_index >= 0 && language_index < int(std::size(formats));
  return Tamlib::FormatString(formats[known ? language_index : 0], application.c_str());
}

RunningApplicationActions SystemRunningApplicationActions() {
  return {
      [](const std::wstring& window_class) { return Tamlib::TopLevelWindowExists(window_class); },
      // The selector only runs at the full level, where this box is shown directly.
      [](const std::wstring& text) { UiMessageBox(text, MbIconInformation, IdOk); },
      // Ends at once, like ExitProcess: no clean-up and no further log lines;
      // only what was already printed is flushed.
      [](int exit_code) {
        std::fflush(nullptr);
        std::_Exit(exit_code);
      },
  };
}

void CheckRunningApplications(int language_index, const RunningApplicationActions& actions) {
  std::wstring running = FindRunningApplication(actions.window_exists);
  if (running.empty()) return;
  // Must come before end_process, which does not return; nobody would see the request otherwise.
  actions.inform(FormatQuitRequest(running, language_index));
  actions.end_process(0);
}

}  // namespace Brantlow
