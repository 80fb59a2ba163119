/*
 * Parses the arguments of "check", describes the payload once and then checks the documents one
 * after another against it. RunCheckCommand answers the exit code: 0 when no document stops, 1 for
 * findings that stop or an unreadable payload, 2 for wrong usage. CheckBeforePack puts a single
 * document through the same DescribePayload, CheckDocument and ReportFindings steps with resources
 * its caller has already built.
 */
#include "tools/check_command.h"

#include <cstdio>

#include "tamlib/error.h"
#include "tamlib/files.h"
#include "tamlib/strings.h"
#include "tools/document_check.h"
#include "tools/pack_payload.h"
#include "tools/payload_contents.h"

namespace Brantlow::Pack {

const char kHelp[] =
    "Usage: brantlow-pack --config FILE -o OUT [--stub PATH] [--payload DIR_OR_FILE...] [--cab FILE...]\n"
    "                     [--segment-size BYTES] [--stored] [--banner FILE] [--warnings-as-errors] [--no-check]\n"
    "                     [--execution-level requireAdministrator|highestAvailable|asInvoker]\n"
    "                     [--product-name NAME] [--product-version N.N.N.N] [--icon FILE.ico]\n"
    "                     [--sign CERT.p12 [--sign-password-file FILE] [--timestamp URL]]\n"
    "       brantlow-pack check FILE... [--payload DIR_OR_FILE... | --cab FILE... | --stub PACKED]\n"
    "                     [--banner FILE] [--warnings-as-errors]\n"
    "       brantlow-pack plan FILE --registry MACHINE.reg [--machine PROFILE] [--ui full|basic|silent] [--json]\n"
    "       brantlow-pack --help\n"
    "\n"
    "The first form writes OUT, a copy of the bootstrapper carrying the document FILE, the payload\n"
    "(folders and files packed into cabinets, or the given cabinets) and a banner bitmap, after\n"
    "checking the document as \"check\" does (against the payload the stub already carries when\n"
    "neither --payload nor --cab is given). \"check\" reports each mistake of a document as\n"
    "file:line:column: error|warning: text and exits 1 on an error. \"plan\" shows what the document\n"
    "would do on the machine of a registry export (and a machine profile), without running anything.\n"
    "The document's reference is docs/document.md.\n";

namespace {

// Answers the exit code as well as printing, so that a caller can leave with "return Usage(...)".
int Usage(const std::string& complaint) {
  std::fprintf(stderr, "brantlow-pack: %s\n%s", complaint.c_str(), kHelp);
  return 2;
}

}  // namespace

// ReportFindings answers true when the caller must stop, hence the negation: true here means the
// pack may go on.
bool CheckBeforePack(const std::wstring& document, const std::wstring& banner, const PayloadOptions& options,
                     std::vector<PackedResource> payload, bool warnings_as_errors) {
  CheckInputs inputs;
  inputs.document = document;
  inputs.banner = banner;
  DescribePayload(options, std::move(payload), inputs);
  return !ReportFindings(document, CheckDocument(inputs), warnings_as_errors);
}

int RunCheckCommand(const std::vector<std::wstring>& arguments) {
  std::vector<std::wstring> documents;
  std::wstring banner, stub;
  PayloadOptions payload;
  payload.compression = CabCompression::Stored;  // only the names matter here
  bool warnings_as_errors = false;
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::wstring& argument = arguments[i];
    if (argument == L"--warnings-as-errors") {
      warnings_as_errors = true;
    } else if (argument == L"--payload" || argument == L"--cab") {
      auto& list = argument == L"--cab" ? payload.cabinets : payload.inputs;
      // The value the option needs at least. For "--payload a b --stub x", i moves from 0 to 2 and
      // both names are taken; for "--payload --stub x" it stays at 0, below first, which is a
      // usage error. A document written straight after these values would be taken as one more of
      // them.
      size_t first = i + 1;
      while (i + 1 < arguments.size() && !Tamlib::StartsWith(arguments[i + 1], L"--")) list.push_back(arguments[++i]);
      if (i < first) return Usage(Tamlib::ToAnsi(argument) + " needs a value");
    } else if (argument == L"--banner" || argument == L"--stub") {
      if (i + 1 == arguments.size()) return Usage(Tamlib::ToAnsi(argument) + " needs a value");
      (argument == L"--stub" ? stub : banner) = arguments[++i];
    } else if (Tamlib::StartsWith(argument, L"--")) {
      return Usage("unknown argument '" + Tamlib::ToAnsi(argument) + "'");
    } else {
      documents.push_back(argument);
    }
  }
  if (documents.empty()) return Usage("check needs a document");
  CheckInputs inputs;
  inputs.banner = banner;
  // With neither a payload nor a stub, DescribePayload is skipped and inputs keeps its defaults.
  const bool given = !payload.inputs.empty() || !payload.cabinets.empty();
  if (given && !stub.empty()) return Usage("--stub reads the payload a packed program carries: not with --payload or --cab");
  if (given || !stub.empty()) {
    try {
      if (!stub.empty() && !Tamlib::FileExists(stub)) throw Tamlib::Error(L"Missing '" + stub + L"'");
      // Given files are packed in memory, each cabinet becoming a resource, so both sources reach
      // DescribePayload in the same form.
      DescribePayload(payload,
                      given ? PackPayload(payload, [](int, Tamlib::Bytes cabinet) { return ResourceData::Of(std::move(cabinet)); })
                            : CarriedPayload(ReadStubResources(stub)),
                      inputs);
    } catch (const std::exception& e) {
      // Without the payload no document is checked.
      std::fprintf(stderr, "brantlow-pack: %s\n", e.what());
      return 1;
    }
  }
  // A document that fails does not end the loop: the findings of all are printed before the exit
  // code is answered.
  bool failed = false;
  for (const std::wstring& document : documents) {
    inputs.document = document;
    if (ReportFindings(document, CheckDocument(inputs), warnings_as_errors)) failed = true;
    inputs.banner.clear();  // reported once
  }
  return failed ? 1 : 0;
}

}  // namespace Brantlow::Pack
