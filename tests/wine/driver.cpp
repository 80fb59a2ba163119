// A test driver for the Windows dialogs, run under Wine beside the program it
// drives: it starts the program on a desktop of its own, finds its windows by
// class and caption, and clicks and types the way a person would (posted mouse
// and key messages). One command per run; the first argument names the desktop.
//
//   driver DESKTOP run PROGRAM [ARGS...]      start, wait, print "exit code N" (all 32 bits)
//   driver DESKTOP wait CLASS CAPTION [MS]    until an enabled visible window is there
//   driver DESKTOP gone CLASS CAPTION [MS]    until none is there
//   driver DESKTOP dump CLASS CAPTION         caption, then one line per child:
//                                             id, class, visible, enabled, text
//   driver DESKTOP list CLASS CAPTION ID      the list box's entries: selected mark, item
//                                             data, text
//   driver DESKTOP click CLASS CAPTION ID     a button click (the control pressed and let go)
//   driver DESKTOP clickat CLASS CAPTION ID X Y [double]   a left click at a client point
//   driver DESKTOP entry CLASS CAPTION ID N   client point of a list entry's middle
//   driver DESKTOP key CLASS CAPTION VK       a key pressed in the focused control
//   driver DESKTOP rect CLASS CAPTION ID      the control's client area on the screen
//   driver DESKTOP frame CLASS CAPTION        the window's rectangle with its frame
//   driver DESKTOP window CLASS SECONDS       a top-level window of that class, for a while
//
// CLASS and CAPTION may be "*" (any). ID 0 is the window itself. Exit code 0
// when the command did its work, 1 when the window was not found, 2 for misuse.
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

namespace {

std::wstring Text(HWND hwnd) {
  wchar_t buffer[1024] = {};
  // WM_GETTEXT is carried across processes; GetWindowTextW would not ask a
  // control of another process for its text.
  SendMessageTimeoutW(hwnd, WM_GETTEXT, 1024, reinterpret_cast<LPARAM>(buffer), SMTO_ABORTIFHUNG, 5000, nullptr);
  return buffer;
}

std::wstring ClassOf(HWND hwnd) {
  wchar_t buffer[256] = {};
  GetClassNameW(hwnd, buffer, 256);
  return buffer;
}

// Texts on one line: a message box's line breaks become blanks.
std::wstring OneLine(std::wstring text) {
  for (auto& c : text)
    if (c == L'\r' || c == L'\n' || c == L'\t') c = L' ';
  return text;
}

void Print(const std::wstring& text) {
  // UTF-8, so the test reads every language's texts.
  int size = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), int(text.size()), nullptr, 0, nullptr, nullptr);
  std::string bytes(size_t(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.c_str(), int(text.size()), bytes.data(), size, nullptr, nullptr);
  std::fwrite(bytes.data(), 1, bytes.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

struct Search {
  const wchar_t* window_class;
  const wchar_t* caption;
  HWND found = nullptr;
};

BOOL CALLBACK Match(HWND hwnd, LPARAM data) {
  auto& search = *reinterpret_cast<Search*>(data);
  if (!IsWindowVisible(hwnd) || !IsWindowEnabled(hwnd)) return TRUE;
  if (std::wcscmp(search.window_class, L"*") && ClassOf(hwnd) != search.window_class) return TRUE;
  if (std::wcscmp(search.caption, L"*") && Text(hwnd) != search.caption) return TRUE;
  search.found = hwnd;
  return FALSE;
}

HWND Find(const wchar_t* window_class, const wchar_t* caption) {
  Search search{window_class, caption};
  EnumWindows(&Match, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

HWND WaitFor(const wchar_t* window_class, const wchar_t* caption, int milliseconds) {
  for (int waited = 0;; waited += 100) {
    if (HWND hwnd = Find(window_class, caption)) return hwnd;
    if (waited >= milliseconds) return nullptr;
    Sleep(100);
  }
}

HWND Control(HWND window, int id) { return id == 0 ? window : GetDlgItem(window, id); }

void Click(HWND control, int x, int y, bool twice) {
  LPARAM point = MAKELPARAM(x, y);
  PostMessageW(control, WM_LBUTTONDOWN, MK_LBUTTON, point);
  PostMessageW(control, WM_LBUTTONUP, 0, point);
  if (twice) {
    PostMessageW(control, WM_LBUTTONDBLCLK, MK_LBUTTON, point);
    PostMessageW(control, WM_LBUTTONUP, 0, point);
  }
}

bool UseDesktop(const wchar_t* name) {
  HDESK desktop = OpenDesktopW(name, 0, FALSE, GENERIC_ALL);
  if (!desktop) desktop = CreateDesktopW(name, nullptr, nullptr, 0, GENERIC_ALL, nullptr);
  return desktop && SetThreadDesktop(desktop);
}

int Run(const wchar_t* desktop, int argc, wchar_t** argv) {
  std::wstring command;
  for (int i = 0; i < argc; ++i) {
    std::wstring arg = argv[i];
    bool quote = arg.empty() || arg.find_first_of(L" \t\"") != std::wstring::npos;
    command += (i ? L" " : L"") + (quote ? L"\"" + arg + L"\"" : arg);
  }
  std::wstring desktop_name = desktop;
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.lpDesktop = desktop_name.data();
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
    std::fprintf(stderr, "cannot start: error %lu\n", GetLastError());
    return 2;
  }
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(process.hProcess, &code);
  std::printf("exit code %ld\n", long(code));
  return 0;
}

LRESULT CALLBACK PlainWindow(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  return DefWindowProcW(hwnd, message, wparam, lparam);
}

int ShowWindowOfClass(const wchar_t* window_class, int seconds) {
  WNDCLASSW registered{};
  registered.lpfnWndProc = &PlainWindow;
  registered.hInstance = GetModuleHandleW(nullptr);
  registered.lpszClassName = window_class;
  RegisterClassW(&registered);
  HWND hwnd = CreateWindowExW(0, window_class, window_class, WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200, 100,
                              nullptr, nullptr, registered.hInstance, nullptr);
  if (!hwnd) return 2;
  Print(L"window ready");
  DWORD end = GetTickCount() + DWORD(seconds) * 1000;
  while (GetTickCount() < end) {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
    Sleep(50);
  }
  DestroyWindow(hwnd);
  return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 3 || !UseDesktop(argv[1])) return 2;
  std::wstring command = argv[2];
  auto arg = [&](int i) { return i < argc ? argv[i] : L""; };
  auto number = [&](int i, int fallback) { return i < argc ? int(std::wcstol(argv[i], nullptr, 0)) : fallback; };

  if (command == L"run") return argc > 3 ? Run(argv[1], argc - 3, argv + 3) : 2;
  if (command == L"window") return ShowWindowOfClass(arg(3), number(4, 10));
  if (command == L"gone") {
    for (int waited = 0; Find(arg(3), arg(4)); waited += 100) {
      if (waited >= number(5, 10000)) return 1;
      Sleep(100);
    }
    return 0;
  }

  HWND window = WaitFor(arg(3), arg(4), command == L"wait" ? number(5, 10000) : 5000);
  if (!window) return 1;
  if (command == L"wait") return 0;
  if (command == L"dump") {
    Print(OneLine(Text(window)));
    for (HWND child = GetWindow(window, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
      Print(std::to_wstring(GetDlgCtrlID(child)) + L"\t" + ClassOf(child) + L"\t" +
            (IsWindowVisible(child) ? L"visible" : L"hidden") + L"\t" +
            (IsWindowEnabled(child) ? L"enabled" : L"disabled") + L"\t" + OneLine(Text(child)));
    return 0;
  }
  if (command == L"frame") {
    RECT rect;
    GetWindowRect(window, &rect);
    std::printf("%ld %ld %ld %ld\n", rect.left, rect.top, rect.right, rect.bottom);
    return 0;
  }
  if (command == L"key") {
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    GetGUIThreadInfo(GetWindowThreadProcessId(window, nullptr), &info);
    HWND target = info.hwndFocus ? info.hwndFocus : window;
    auto key = WPARAM(number(5, 0));
    PostMessageW(target, WM_KEYDOWN, key, 1);
    PostMessageW(target, WM_KEYUP, key, LPARAM(0xC0000001));
    return 0;
  }

  HWND control = Control(window, number(5, 0));
  if (!control) return 1;
  if (command == L"click") {
    PostMessageW(control, BM_CLICK, 0, 0);
    return 0;
  }
  if (command == L"clickat") {
    Click(control, number(6, 0), number(7, 0), std::wstring(arg(8)) == L"double");
    return 0;
  }
  if (command == L"rect") {
    RECT rect;
    GetClientRect(control, &rect);
    MapWindowPoints(control, nullptr, reinterpret_cast<POINT*>(&rect), 2);
    std::printf("%ld %ld %ld %ld\n", rect.left, rect.top, rect.right, rect.bottom);
    return 0;
  }
  if (command == L"list") {
    auto count = int(SendMessageW(control, LB_GETCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
      wchar_t buffer[1024] = {};
      if (SendMessageW(control, LB_GETTEXTLEN, WPARAM(i), 0) < 1024)
        SendMessageW(control, LB_GETTEXT, WPARAM(i), reinterpret_cast<LPARAM>(buffer));
      bool selected = SendMessageW(control, LB_GETSEL, WPARAM(i), 0) > 0;
      auto data = SendMessageW(control, LB_GETITEMDATA, WPARAM(i), 0);
      Print(std::wstring(selected ? L"*" : L" ") + L"\t" + std::to_wstring(data) + L"\t" + buffer);
    }
    return 0;
  }
  if (command == L"entry") {
    // From the list's own measures: no rectangle has to cross the process border.
    auto height = int(SendMessageW(control, LB_GETITEMHEIGHT, 0, 0));
    auto top = int(SendMessageW(control, LB_GETTOPINDEX, 0, 0));
    std::printf("%d\n", (number(6, 0) - top) * height + height / 2);
    return 0;
  }
  return 2;
}
