// brantlow-pack: writes a copy of the bootstrapper that carries a configuration
// document as its resource "RES_CONFIGURATION" of type "CUSTOM".
//
//   brantlow-pack --config FILE -o OUT [--stub PATH]
//                 [--payload DIR_OR_FILE...] [--cab FILE...] [--segment-size BYTES]
//                 [--stored] [--banner FILE]
//                 [--execution-level LEVEL] [--product-name NAME] [--product-version N.N.N.N]
//                 [--icon FILE.ico] [--sign CERT.p12 [--sign-password-file FILE] [--timestamp URL]]
//
// --payload packs folders and files into an MSZIP cabinet set split at the
// segment size (--stored: without compression); --cab embeds existing cabinet
// files instead. --banner embeds a bitmap as "RES_BANNER" of type "CUSTOM".
// The bootstrapper may be a Windows program (the resources go into its
// resource section) or a Linux one (into the table appended to it); the
// execution level, name, version, icon and signature are Windows ones.
//
// The bootstrapper copied is the one beside this program (brantlow-pack[.exe]
// packs brantlow[.exe]) unless --stub names another.
#include <clocale>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "tamlib/command_line.h"
#include "tamlib/error.h"
#include "tamlib/file_replace.h"
#include "tamlib/files.h"
#include "tamlib/strings.h"
#include "tools/check_command.h"
#include "tools/fs_path.h"
#include "tools/pack_payload.h"
#include "tools/payload_contents.h"
#include "tools/plan.h"
#include "tools/sign.h"
#include "tools/stub_writer.h"

namespace {

const char kUsage[] =
    "Usage: brantlow-pack --config FILE -o OUT [--stub PATH] [--payload DIR_OR_FILE...] [--cab FILE...]\n"
    "                     [--segment-size BYTES] [--stored] [--banner FILE]\n"
    "                     [--execution-level requireAdministrator|highestAvailable|asInvoker]\n"
    "                     [--product-name NAME] [--product-version N.N.N.N] [--icon FILE.ico]\n"
    "                     [--sign CERT.p12 [--sign-password-file FILE] [--timestamp URL]]\n";

struct Options {
  std::wstring config, output, stub, banner, segment_size;
  bool warnings_as_errors = false;
  bool no_check = false;  // packs a broken document as it is, to test how the program meets it
  Brantlow::Pack::PayloadOptions payload;
  Brantlow::Pack::WindowsOptions windows;
  Brantlow::Pack::SignOptions sign;
};

// The options that take one value, and where it goes.
std::wstring* ValueOf(Options& options, const std::wstring& option) {
  const std::pair<const wchar_t*, std::wstring*> table[] = {
      {L"--config", &options.config},
      {L"-o", &options.output},
      {L"--output", &options.output},
      {L"--stub", &options.stub},
      {L"--banner", &options.banner},
      {L"--segment-size", &options.segment_size},
      {L"--execution-level", &options.windows.execution_level},
      {L"--product-name", &options.windows.product_name},
      {L"--product-version", &options.windows.product_version},
      {L"--icon", &options.windows.icon},
      {L"--sign", &options.sign.certificate},
      {L"--sign-password-file", &options.sign.password_file},
      {L"--timestamp", &options.sign.timestamp_url},
  };
  for (const auto& [name, target] : table)
    if (option == name) return target;
  return nullptr;
}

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
    if (option == L"--warnings-as-errors" || option == L"--no-check") {
      (option == L"--no-check" ? options.no_check : options.warnings_as_errors) = true;
      continue;
    }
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
    std::wstring* target = ValueOf(options, option);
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
  if (options.sign.certificate.empty() && (!options.sign.password_file.empty() || !options.sign.timestamp_url.empty())) {
    std::fprintf(stderr, "brantlow-pack: --sign-password-file and --timestamp need --sign\n%s", kUsage);
    return false;
  }
  return true;
}

// Each cabinet waits in a file of its own beside the output until the output
// is written, so that packing a large payload holds one cabinet at a time.
class CabinetFiles {
 public:
  explicit CabinetFiles(std::wstring output) : output_(std::move(output)) {}
  Brantlow::Pack::CabinetStore Store() {
    return [this](int, Tamlib::Bytes cabinet) {
      files_.push_back(std::make_unique<Tamlib::FileReplacement>(output_));  // never committed: removed at the end
      const std::wstring& path = files_.back()->Path();
      std::ofstream out(Brantlow::Pack::FsPath(path), std::ios::binary | std::ios::trunc);
      out.write(reinterpret_cast<const char*>(cabinet.data()), static_cast<std::streamsize>(cabinet.size()));
      if (!out.flush()) throw Tamlib::Error(L"Error writing '" + path + L"'");
      return Brantlow::Pack::ResourceData::InFile(Brantlow::Pack::FsPath(path), 0, cabinet.size());
    };
  }

 private:
  std::wstring output_;
  std::vector<std::unique_ptr<Tamlib::FileReplacement>> files_;
};

// The document's check, before anything is written, against the payload the
// output will carry: the new one, or else the one the stub already carries.
bool CheckPackedDocument(const Options& options, const std::wstring& stub,
                         const std::vector<Brantlow::Pack::PackedResource>& payload) {
  const bool given = !options.payload.inputs.empty() || !options.payload.cabinets.empty();
  return Brantlow::Pack::CheckBeforePack(
      options.config, options.banner, options.payload,
      given ? payload : Brantlow::Pack::CarriedPayload(Brantlow::Pack::ReadStubResources(stub)),
      options.warnings_as_errors);
}

// brantlow-pack[.exe] -> brantlow[.exe] in the same folder.
std::wstring DefaultStub() {
  std::wstring name = Tamlib::PathGetFileName(Tamlib::ModuleFileName());
  return Tamlib::DirectoryCombine(Tamlib::ModuleDirectory(), Tamlib::ReplaceAll(name, L"brantlow-pack", L"brantlow"));
}

int Pack() {
  const std::vector<std::wstring>& arguments = Tamlib::ProgramArguments();
  if (!arguments.empty() && (arguments[0] == L"--help" || arguments[0] == L"-h")) {
    std::fputs(Brantlow::Pack::kHelp, stdout);
    return 0;
  }
  if (!arguments.empty() && arguments[0] == L"check")
    return Brantlow::Pack::RunCheckCommand({arguments.begin() + 1, arguments.end()});
  if (!arguments.empty() && arguments[0] == L"plan")
    return Brantlow::Pack::RunPlanCommand({arguments.begin() + 1, arguments.end()});
  Options options;
  if (!ParseOptions(arguments, options)) return 2;
  try {
    std::wstring stub = options.stub.empty() ? DefaultStub() : options.stub;
    if (!Tamlib::FileExists(stub)) throw Tamlib::Error(L"Missing bootstrapper '" + stub + L"'");
    Brantlow::Pack::CheckWindowsOptions(options.windows);
    if (!options.sign.certificate.empty()) Brantlow::Pack::CheckSignOptions(options.sign);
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
    CabinetFiles cabinets(options.output);
    std::vector<Brantlow::Pack::PackedResource> payload = Brantlow::Pack::PackPayload(options.payload, cabinets.Store());
    if (!options.no_check && !CheckPackedDocument(options, stub, payload)) return 1;
    for (Brantlow::Pack::PackedResource& entry : payload) entries.push_back(std::move(entry));
    if (options.sign.certificate.empty()) {
      Brantlow::Pack::WriteStub(stub, options.output, entries, options.windows);
    } else {
      // The output appears signed or not at all.
      Tamlib::FileReplacement unsigned_copy(options.output);
      Brantlow::Pack::WriteStub(stub, unsigned_copy.Path(), entries, options.windows);
      Brantlow::Pack::Sign(unsigned_copy.Path(), options.output, options.sign);
    }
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
