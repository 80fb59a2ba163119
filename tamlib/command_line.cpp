// The Windows command-line rules, written once for both platforms: the program
// name is read the way CreateProcessW and the C runtime read it (up to the
// closing quote, or up to the first blank), every later argument by the
// runtime's rules for quotes and backslashes.
#include "tamlib/command_line.h"

#include "tamlib/error.h"

namespace Tamlib {
namespace {

bool IsBlank(wchar_t c) { return c == L' ' || c == L'\t'; }

void SkipBlanks(const std::wstring& text, size_t& at) {
  while (at < text.size() && IsBlank(text[at])) ++at;
}

// A Windows command line ends at its first zero character.
std::wstring UpToZero(const std::wstring& text) { return text.substr(0, text.find(L'\0')); }

std::wstring ReadProgramName(const std::wstring& text, size_t& at) {
  std::wstring name;
  if (at < text.size() && text[at] == L'"') {
    size_t end = text.find(L'"', at + 1);
    if (end == std::wstring::npos) end = text.size();
    name = text.substr(at + 1, end - at - 1);
    at = end < text.size() ? end + 1 : end;
    // The C runtime keeps what follows the closing quote, up to a blank, in the name.
    while (at < text.size() && !IsBlank(text[at])) name += text[at++];
    return name;
  }
  while (at < text.size() && !IsBlank(text[at])) name += text[at++];
  return name;
}

std::wstring ReadArgument(const std::wstring& text, size_t& at) {
  std::wstring argument;
  bool quoted = false;
  while (at < text.size()) {
    size_t backslashes = 0;
    while (at < text.size() && text[at] == L'\\') ++backslashes, ++at;
    if (at < text.size() && text[at] == L'"') {
      argument.append(backslashes / 2, L'\\');
      if (backslashes % 2 == 1) {
        argument += L'"';  // escaped quote
        ++at;
      } else if (quoted && at + 1 < text.size() && text[at + 1] == L'"') {
        argument += L'"';  // "" inside quotes
        at += 2;
      } else {
        quoted = !quoted;
        ++at;
      }
      continue;
    }
    argument.append(backslashes, L'\\');
    if (at >= text.size() || (!quoted && IsBlank(text[at]))) break;
    argument += text[at++];
  }
  return argument;
}

void ReadArguments(const std::wstring& text, size_t at, std::vector<std::wstring>& out) {
  for (;;) {
    SkipBlanks(text, at);
    if (at >= text.size()) return;
    out.push_back(ReadArgument(text, at));
  }
}

}  // namespace

std::vector<std::wstring> SplitCommandLine(const std::wstring& command_line) {
  const std::wstring text = UpToZero(command_line);
  std::vector<std::wstring> out;
  size_t at = 0;
  SkipBlanks(text, at);
  if (at >= text.size()) return out;
  out.push_back(ReadProgramName(text, at));
  ReadArguments(text, at, out);
  return out;
}

std::vector<std::wstring> SplitArguments(const std::wstring& arguments) {
  std::vector<std::wstring> out;
  ReadArguments(UpToZero(arguments), 0, out);
  return out;
}

std::wstring QuoteArgument(const std::wstring& argument) {
  if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) return argument;
  std::wstring quoted = L"\"";
  size_t backslashes = 0;
  for (wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // Backslashes count only before a quote: there they are doubled.
    quoted.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    quoted += c;
  }
  quoted.append(backslashes * 2, L'\\');  // before the closing quote
  return quoted + L"\"";
}

std::wstring QuoteProgramName(const std::wstring& name) {
  // The program name knows no escapes: a quote in it cannot be written.
  if (name.find(L'"') != std::wstring::npos) throw Error(L"Invalid program name: " + name);
  if (!name.empty() && name.find_first_of(L" \t") == std::wstring::npos) return name;
  return L"\"" + name + L"\"";
}

std::wstring JoinArguments(const std::vector<std::wstring>& arguments) {
  std::wstring text;
  for (const std::wstring& argument : arguments) {
    if (!text.empty()) text += L' ';
    text += QuoteArgument(argument);
  }
  return text;
}

std::wstring JoinCommandLine(const std::vector<std::wstring>& arguments) {
  if (arguments.empty()) return {};
  std::wstring text = QuoteProgramName(arguments.front());
  std::vector<std::wstring> rest(arguments.begin() + 1, arguments.end());
  if (!rest.empty()) text += L' ' + JoinArguments(rest);
  return text;
}

}  // namespace Tamlib
