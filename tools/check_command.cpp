#include "tools/check_command.h"

#include <cstdio>

#include "tamlib/files.h"
#include "tamlib/package_info.h"
#include "tamlib/strings.h"
#include "tools/document_check.h"
#include "tools/pack_payload.h"

namespace Brantlow::Pack {

const char kHelp[] =
    "Usage: brantlow-pack --config FILE -o OUT [--stub PATH] [--payload DIR_OR_FILE...] [--cab FILE...]\n"
    "                     [--segment-size BYTES] [--stored] [--banner FILE] [--warnings-as-errors] [--no-check]\n"
    "                     [--execution-level requireAdministrator|highestAvailable|asInvoker]\n"
    "                     [--product-name NAME] [--product-version N.N.N.N] [--icon FILE.ico]\n"
    "                     [--sign CERT.p12 [--sign-password-file FILE] [--timestamp URL]]\n"
    "       brantlow-pack check FILE... [--payload DIR_OR_FILE...] [--cab FILE...] [--banner FILE]\n"
    "                     [--warnings-as-errors]\n"
    "       brantlow-pack plan FILE --registry MACHINE.reg [--machine PROFILE] [--ui full|basic|silent] [--json]\n"
    "       brantlow-pack --help\n"
    "\n"
    "The first form writes OUT, a copy of the bootstrapper carrying the document FILE, the payload\n"
    "(folders and files packed into cabinets, or the given cabinets) and a banner bitmap, after\n"
    "checking the document as \"check\" does. \"check\" reports each mistake of a document as\n"
    "file:line:column: error|warning: text and exits 1 on an error. \"plan\" shows what the document\n"
    "would do on the machine of a registry export (and a machine profile), without running anything.\n"
    "The document's reference is docs/document.md.\n";

namespace {

int Usage(const std::string& complaint) {
  std::fprintf(stderr, "brantlow-pack: %s\n%s", complaint.c_str(), kHelp);
  return 2;
}

// The file names listed by a packed payload's table of contents.
std::vector<std::wstring> PayloadFileNames(const std::vector<Tamlib::ResourceEntry>& entries) {
  std::vector<std::wstring> names;
  for (const Tamlib::ResourceEntry& entry : entries) {
    if (entry.name != L"RES_CAB_LIST") continue;
    std::u16string text;
    for (size_t i = 0; i + 1 < entry.data.size(); i += 2)
      text += static_cast<char16_t>(entry.data[i] | entry.data[i + 1] << 8);
    const std::vector<std::wstring> lines =
        Tamlib::Split(Tamlib::ReplaceAll(Tamlib::FromUtf16(text), L"\r\n", L"\n"), L"\n");
    // The total, an empty line, then "name - size" per file.
    for (size_t i = 2; i < lines.size(); ++i) {
      const size_t dash = lines[i].rfind(L" - ");
      if (dash != std::wstring::npos) names.push_back(lines[i].substr(0, dash));
    }
  }
  return names;
}

// The payload's names, and the ProductCodes of its packages when each can be
// read (packed from files; given cabinets are not opened).
void DescribePayload(const PayloadOptions& options, const std::vector<Tamlib::ResourceEntry>& payload,
                     CheckInputs& inputs) {
  inputs.payload_known = true;
  inputs.payload_files = PayloadFileNames(payload);
  if (!options.cabinets.empty()) return;
  bool readable = true;
  for (const std::wstring& name : inputs.payload_files) {
    if (!Tamlib::EndsWith(Tamlib::AsciiUpper(name), L".MSI")) continue;
    std::wstring code;
    for (const std::wstring& input : options.inputs) {
      const std::wstring path = Tamlib::DirectoryExists(input) ? Tamlib::DirectoryCombine(input, name) : input;
      if (Tamlib::FileExists(path) && (Tamlib::DirectoryExists(input) || Tamlib::PathGetFileName(input) == name))
        code = Tamlib::PackageProductCode(path);
      if (!code.empty()) break;
    }
    if (code.empty()) readable = false;  // then nothing can be said
    inputs.product_codes.push_back(code);
  }
  // A payload without packages installs its products some other way.
  inputs.product_codes_known = readable && !inputs.product_codes.empty();
}

}  // namespace

bool CheckBeforePack(const std::wstring& document, const std::wstring& banner, const PayloadOptions& options,
                     const std::vector<Tamlib::ResourceEntry>& payload, bool warnings_as_errors) {
  CheckInputs inputs;
  inputs.document = document;
  inputs.banner = banner;
  DescribePayload(options, payload, inputs);
  return !ReportFindings(document, CheckDocument(inputs), warnings_as_errors);
}

int RunCheckCommand(const std::vector<std::wstring>& arguments) {
  std::vector<std::wstring> documents;
  std::wstring banner;
  PayloadOptions payload;
  payload.compression = CabCompression::Stored;  // only the names matter here
  bool warnings_as_errors = false;
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::wstring& argument = arguments[i];
    if (argument == L"--warnings-as-errors") {
      warnings_as_errors = true;
    } else if (argument == L"--payload" || argument == L"--cab") {
      auto& list = argument == L"--cab" ? payload.cabinets : payload.inputs;
      size_t first = i + 1;
      while (i + 1 < arguments.size() && !Tamlib::StartsWith(arguments[i + 1], L"--")) list.push_back(arguments[++i]);
      if (i < first) return Usage(Tamlib::ToAnsi(argument) + " needs a value");
    } else if (argument == L"--banner") {
      if (i + 1 == arguments.size()) return Usage("--banner needs a value");
      banner = arguments[++i];
    } else if (Tamlib::StartsWith(argument, L"--")) {
      return Usage("unknown argument '" + Tamlib::ToAnsi(argument) + "'");
    } else {
      documents.push_back(argument);
    }
  }
  if (documents.empty()) return Usage("check needs a document");
  CheckInputs inputs;
  inputs.banner = banner;
  if (!payload.inputs.empty() || !payload.cabinets.empty()) {
    try {
      DescribePayload(payload, PackPayload(payload), inputs);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "brantlow-pack: %s\n", e.what());
      return 1;
    }
  }
  bool failed = false;
  for (const std::wstring& document : documents) {
    inputs.document = document;
    if (ReportFindings(document, CheckDocument(inputs), warnings_as_errors)) failed = true;
    inputs.banner.clear();  // reported once
  }
  return failed ? 1 : 0;
}

}  // namespace Brantlow::Pack
