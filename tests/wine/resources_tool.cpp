// The resources of a program as Windows itself sees and writes them, for the
// tests of the Linux packer (tests/e2e/test_windows_setup.py):
//
//   resources_tool dump FILE FOLDER      every resource through EnumResource*,
//                                        FindResourceExW and LoadResource: one
//                                        line "type<TAB>name<TAB>language<TAB>N"
//                                        per resource, its bytes in FOLDER\N.bin
//   resources_tool update FILE (TYPE NAME DATAFILE)...
//                                        UpdateResourceW (neutral language) on FILE
//
// "#n" is the number n. Exit code 0 on success, 1 on failure, 2 for misuse.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// A numeric id arrives as a pointer whose value is the number itself, so it must not be read as
// text: the value 16 becomes "#16", while a real string is copied.
std::wstring Id(LPCWSTR id) { return IS_INTRESOURCE(id) ? L"#" + std::to_wstring(reinterpret_cast<ULONG_PTR>(id)) : id; }

// The result may point into text, so it is valid only while that string lives. UpdateResources
// passes temporaries, which last until the whole UpdateResourceW call has returned. A lone "#"
// stays a name.
LPCWSTR AsId(const std::wstring& text) {
  if (text.size() > 1 && text[0] == L'#') return MAKEINTRESOURCEW(_wtoi(text.c_str() + 1));
  return text.c_str();
}

struct Dump {
  HMODULE module;
  std::wstring folder;
  int count = 0;
  bool failed = false;
};

// Returning FALSE ends the enumeration at the first failure, and dump.failed tells DumpResources
// about it.
BOOL CALLBACK OnLanguage(HMODULE module, LPCWSTR type, LPCWSTR name, WORD language, LONG_PTR context) {
  Dump& dump = *reinterpret_cast<Dump*>(context);
  HRSRC found = FindResourceExW(module, type, name, language);
  HGLOBAL loaded = found ? LoadResource(module, found) : nullptr;
  const void* data = loaded ? LockResource(loaded) : nullptr;
  if (!data) {
    dump.failed = true;
    return FALSE;
  }
  const DWORD size = SizeofResource(module, found);
  // The count names the file here and is printed below before it is incremented, so both show the
  // same N.
  const std::wstring path = dump.folder + L"\\" + std::to_wstring(dump.count) + L".bin";
  FILE* out = _wfopen(path.c_str(), L"wb");
  if (!out || std::fwrite(data, 1, size, out) != size) dump.failed = true;
  if (out) std::fclose(out);
  std::wprintf(L"%ls\t%ls\t%u\t%d\n", Id(type).c_str(), Id(name).c_str(), language, dump.count++);
  return !dump.failed;
}

BOOL CALLBACK OnName(HMODULE module, LPCWSTR type, LPWSTR name, LONG_PTR context) {
  return EnumResourceLanguagesW(module, type, name, OnLanguage, context);
}

// The result of the inner enumeration is passed on, so a FALSE from OnLanguage also stops the
// names and types still to come.
BOOL CALLBACK OnType(HMODULE module, LPWSTR type, LONG_PTR context) {
  return EnumResourceNamesW(module, type, OnName, context);
}

int DumpResources(const wchar_t* file, const wchar_t* folder) {
  // The file is mapped as data only: none of its code runs, and a program for another processor
  // can be read too.
  HMODULE module = LoadLibraryExW(file, nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  if (!module) {
    std::fwprintf(stderr, L"LoadLibraryExW failed: %lu\n", GetLastError());
    return 1;
  }
  Dump dump{module, folder};
  EnumResourceTypesW(module, OnType, reinterpret_cast<LONG_PTR>(&dump));
  FreeLibrary(module);
  // A file in which no resource was found counts as a failure as well.
  return dump.failed || dump.count == 0 ? 1 : 0;
}

int UpdateResources(int argc, wchar_t** argv) {
  HANDLE update = BeginUpdateResourceW(argv[2], FALSE);
  if (!update) return 1;
  for (int i = 3; i + 2 < argc; i += 3) {
    FILE* in = _wfopen(argv[i + 2], L"rb");
    if (!in) return 1;
    std::vector<unsigned char> data;
    unsigned char buffer[65536];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, in)) > 0;) data.insert(data.end(), buffer, buffer + n);
    std::fclose(in);
    if (!UpdateResourceW(update, AsId(argv[i]), AsId(argv[i + 1]), MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL),
                         data.data(), static_cast<DWORD>(data.size())))
      return 1;
  }
  // The updates collected so far reach FILE only in this call. An earlier return leaves it
  // unchanged.
  return EndUpdateResourceW(update, FALSE) ? 0 : 1;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc == 4 && std::wstring(argv[1]) == L"dump") return DumpResources(argv[2], argv[3]);
  // Program, command and FILE make three arguments and the rest must be whole triples: argc 6 and
  // 9 pass, 8 is misuse.
  if (argc >= 6 && (argc - 3) % 3 == 0 && std::wstring(argv[1]) == L"update") return UpdateResources(argc, argv);
  std::fputs("usage: resources_tool dump FILE FOLDER | update FILE (TYPE NAME DATAFILE)...\n", stderr);
  return 2;
}
