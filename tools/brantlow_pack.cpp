// brantlow-pack: writes a copy of the bootstrapper that carries a configuration
// document as its resource "RES_CONFIGURATION" of type "CUSTOM".
//
//   brantlow-pack --config FILE -o OUT [--stub PATH]
//                 [--payload DIR_OR_FILE...] [--cab FILE...] [--segment-size BYTES]
//                 [--stored] [--banner FILE]
//
// --payload packs folders and files into an MSZIP cabinet set split at the
// segment size (--stored: without compression); --cab embeds existing cabinet
// files instead. --banner embeds a bitmap as "RES_BANNER" of type "CUSTOM".
//
// The bootstrapper copied is the one beside this program (brantlow-pack[.exe]
// packs brantlow[.exe]) unless --stub names another.
#include <clocale>
#include <cstdio>
#include <string>
#include <vector>

#include "tamlib/command_line.h"
#include "tamlib/error.h"
#include "tamlib/files.h"
#include "tamlib/strings.h"
#include "tools/pack_payload.h"
#include "tools/stub_writer.h"

namespace {

const char kUsage[] =
    "Usage: brantlow-pack --config FILE -o OUT [--stub PATH] [--payload DIR_OR_FILE...] [--cab FILE...]\n"
    "                     [--segment-size BYTES] [--stored] [--banner FILE]\n";

struct Options {
  std::wstring config, output, stub, banner, segment_size;
  Brantlow::Pack::PayloadOptions payload;
};

// --payload and --cab take every following argument up to the next option.
bool TakeList(const std::vector<std::wstring>& arguments, size_t& i, std::vector<std::wstring>& list) {
  size_t first = i + 1;
  while (i + 1 < arguments.size() && !Tamlib::StartsWith(arguments[i + 1], L"--") && arguments[i + 1] != L"-o")
    list.push_back(arguments[++i]);
  return i >= first;
}

// Returns false (after printing why) when the arguments make no sense.
bool ParseOptions(const std::vector<std::wstring>& arguments, Options& options) {
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::wstring& option = arguments[i];
    if (option == L"--stored") {
      options.payload.compression = Brantlow::Pack::CabCompression::Stored;
      continue;
    }
    if (option == L"--payload" || option == L"--cab") {
      if (!TakeList(arguments, i, option == L"--cab" ? options.payload.cabinets : options.payload.inputs)) {
        std::fprintf(stderr, "brantlow-pack: %s needs a value\n%s", Tamlib::ToAnsi(option).c_str(), kUsage);
        return false;
      }
      continue;
    }
    std::wstring* target = option == L"--config"                     ? &options.config
                           : option == L"-o" || option == L"--output" ? &options.output
                           : option == L"--stub"                     ? &options.stub
                           : option == L"--banner"                   ? &options.banner
                           : option == L"--segment-size"             ? &options.segment_size
                                                                     : nullptr;
    if (!target) {
      std::fprintf(stderr, "brantlow-pack: unknown argument '%s'\n%s", Tamlib::ToAnsi(option).c_str(), kUsage);
      return false;
    }
    if (i + 1 == arguments.size()) {
      std::fprintf(stderr, "brantlow-pack: %s needs a value\n%s", Tamlib::ToAnsi(option).c_str(), kUsage);
      return false;
    }
    *target = arguments[++i];
  }
  if (options.config.empty() || options.output.empty()) {
    std::fputs(kUsage, stderr);
    return false;
  }
  return true;
}

// brantlow-pack[.exe] -> brantlow[.exe] in the same folder.
std::wstring DefaultStub() {
  std::wstring name = Tamlib::PathGetFileName(Tamlib::ModuleFileName());
  return Tamlib::DirectoryCombine(Tamlib::ModuleDirectory(), Tamlib::ReplaceAll(name, L"brantlow-pack", L"brantlow"));
}

int Pack() {
  Options options;
  if (!ParseOptions(Tamlib::ProgramArguments(), options)) return 2;
  try {
    std::wstring stub = options.stub.empty() ? DefaultStub() : options.stub;
    if (!Tamlib::FileExists(stub)) throw Tamlib::Error(L"Missing bootstrapper '" + stub + L"'");
    if (!Tamlib::FileExists(options.config)) throw Tamlib::Error(L"Missing '" + options.config + L"'");
    std::vector<Brantlow::Pack::PackedResource> entries = {
        {L"CUSTOM", L"RES_CONFIGURATION", Brantlow::Pack::ResourceData::Of(Tamlib::FileReadAll(options.config))},
    };
    if (!options.banner.empty()) {
      if (!Tamlib::FileExists(options.banner)) throw Tamlib::Error(L"Missing '" + options.banner + L"'");
      entries.push_back({L"CUSTOM", L"RES_BANNER", Brantlow::Pack::ResourceData::Of(Tamlib::FileReadAll(options.banner))});
    }
    if (!options.segment_size.empty()) {
      int32_t size = Tamlib::ParseNumber(options.segment_size);
      if (size <= 0) throw Tamlib::Error(L"Invalid segment size: " + options.segment_size);
      options.payload.segment_size = static_cast<uint32_t>(size);
    }
    for (Tamlib::ResourceEntry& entry : Brantlow::Pack::PackPayload(options.payload))
      entries.push_back({entry.type, entry.name, Brantlow::Pack::ResourceData::Of(std::move(entry.data))});
    Brantlow::Pack::WriteStub(stub, options.output, entries);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "brantlow-pack: %s\n", e.what());
    return 1;
  }
  return 0;
}

}  // namespace

// The Windows build enters through wmain (-municode); arguments come from the
// process's command line there, from argv here.
int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "");  // arguments and messages in the locale's charset
  Tamlib::SetProgramArguments(argc, argv);
  return Pack();
}
int wmain(int, wchar_t**) { return Pack(); }
