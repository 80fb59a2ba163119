// brantlow-pack check: reads a configuration document with the program's own
// loader and then looks for what the loader leaves to run time, in every
// configuration, whichever machine it is for.
#pragma once
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace Brantlow::Pack {

struct Finding {
  int line = 1;
  int column = 1;
  bool error = true;  // else a warning
  std::wstring text;
  std::wstring file;  // empty: the document
};

struct CheckInputs {
  std::wstring document;
  // The names of the files the payload holds (relative to the cab path), when
  // the payload is known: packages and files under #CABPATH must be there.
  bool payload_known = false;
  std::vector<std::wstring> payload_files;
  // The ProductCodes of the payload's packages, read when a check_product
  // first asks; nothing when they cannot all be read. A check_product code
  // none of them carries is worth a look.
  std::function<std::optional<std::vector<std::wstring>>()> product_codes;
  std::wstring banner;  // checked to be a bitmap when given
};

std::vector<Finding> CheckDocument(const CheckInputs& inputs);

// "file:line:column: error|warning: text", like a compiler.
std::wstring FormatFinding(const std::wstring& document, const Finding& finding);

// Prints the findings to standard error; answers whether they stop a pack
// (an error, or any finding with warnings_as_errors).
bool ReportFindings(const std::wstring& document, const std::vector<Finding>& findings, bool warnings_as_errors);

}  // namespace Brantlow::Pack
