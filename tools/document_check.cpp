/*
 * Checks a configurations document without running it and gathers what is wrong as findings with a
 * line and a column. Checker::Run looks at the banner, parses the document and walks down from the
 * root element, comparing attributes with the rule tables and file names with the payload. When
 * that leaves no error, the program's own loader is asked too, and the findings are sorted. The
 * walk shares the findings list, the payload's names and the cab path of the current
 * configuration, which must be set before its components are checked.
 */
#include "tools/document_check.h"

#include <tinyxml.h>

#include <algorithm>
#include <cstdio>
#include <cwctype>
#include <set>

#include "app/language_selector.h"
#include "base/values.h"
#include "config/config_file.h"
#include "config/configurations.h"
#include "tamlib/files.h"
#include "tamlib/guid.h"
#include "tamlib/strings.h"
#include "tools/document_rules.h"
#include "tools/loader_scope.h"
#include "tools/nearest_name.h"

namespace Brantlow::Pack {

namespace {

using Names = std::vector<std::wstring>;

// A null pointer, TinyXML's answer for an absent attribute, becomes an empty text. AttributeText
// therefore cannot tell an absent attribute from an empty one; FindAttribute can.
std::wstring Wide(const char* text) { return Tamlib::ToWide(text ? text : "", Tamlib::CodePage::Utf8); }
std::wstring NameOf(const TiXmlElement* element) { return Wide(element->Value()); }
std::wstring AttributeText(const TiXmlElement* element, const char* name) { return Wide(element->Attribute(name)); }

bool Contains(const Names& names, const std::wstring& name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// Empty when no candidate is near enough. Callers rely on that to choose between a hint and the
// list of allowed names.
std::wstring Hint(const std::wstring& name, const Names& candidates) {
  const std::wstring nearest = NearestName(name, candidates);
  return nearest.empty() ? std::wstring() : L": did you mean " + nearest + L"?";
}

std::wstring OneOf(const Names& names) { return L" (one of " + Tamlib::Join(names, L", ") + L")"; }

// Machine-dependent texts cannot be judged before the run.
bool HasVariables(const std::wstring& text) {
  // Two percent signs anywhere count, whatever stands between them. A # counts only before a
  // letter: "#CABPATH\a.msi" has a variable, "#1" has none. An opening @[ counts even without its
  // closing bracket.
  const size_t percent = text.find(L'%');
  if (percent != std::wstring::npos && text.find(L'%', percent + 1) != std::wstring::npos) return true;
  if (text.find(L"@[") != std::wstring::npos) return true;
  for (size_t i = text.find(L'#'); i != std::wstring::npos; i = text.find(L'#', i + 1))
    if (i + 1 < text.size() && std::iswalpha(text[i + 1])) return true;
  return false;
}

// The conversions FormatConfiguredText fills (%s, %ls), without %%.
int PlaceholderCount(const std::wstring& text) {
  int count = 0;
  for (size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] != L'%') continue;
    // Both signs are stepped over, so that in "%%s" the second one does not start a placeholder:
    // that text counts 0, while "%s of %ls" counts 2. A lone % at the end is never looked at, as
    // the loop stops one character early.
    if (text[i + 1] == L'%') {
      ++i;
    } else if (text[i + 1] == L's' || text.compare(i + 1, 2, L"ls") == 0) {
      ++count;
    }
  }
  return count;
}

bool IsSha256(const std::wstring& text) {
  return text.size() == 64 && std::all_of(text.begin(), text.end(), [](wchar_t c) { return std::iswxdigit(c); });
}

bool IsBitmap(const Tamlib::Bytes& data) {
  // 26 bytes are the 14 of the file header and the 12 of the smallest bitmap header. The size test
  // must come first, since the reads below go up to byte 17.
  if (data.size() < 26 || data[0] != 'B' || data[1] != 'M') return false;
  // Little-endian fields: where the pixels start, and the size of the header that follows the file
  // header. The top byte is widened before its shift, as a value of 128 or more would not fit a
  // signed int.
  const uint32_t offset = data[10] | data[11] << 8 | data[12] << 16 | uint32_t(data[13]) << 24;
  const uint32_t header = data[14] | data[15] << 8 | data[16] << 16 | uint32_t(data[17]) << 24;
  return header >= 12 && offset < data.size();
}

// Payload names compare as Windows compares file names.
std::wstring PathKey(const std::wstring& path) {
  // The stored names and the names looked up must both pass through here, or "files/a.msi" would
  // miss "Files\A.msi"; both become "FILES\A.MSI".
  return Tamlib::AsciiUpper(Tamlib::ReplaceAll(path, L"/", L"\\"));
}

// The part after "#CABPATH\" of a path inside the payload folder, else empty.
std::wstring CabPathFile(const std::wstring& path) {
  // "#CABPATH" takes the indexes 0 to 7, the separator index 8, and at least one character must
  // follow, hence 10. "#CABPATH\a.msi" gives "a.msi"; "#CABPATHS\a.msi" gives nothing, because
  // index 8 is an S.
  if (!Tamlib::StartsWith(path, L"#CABPATH") || path.size() < 10) return {};
  if (path[8] != L'\\' && path[8] != L'/') return {};
  const std::wstring rest = path.substr(9);
  // A rest that holds a variable has no known name yet, so it is answered like a path outside the
  // folder and is not looked up.
  return HasVariables(rest) ? std::wstring() : rest;
}

// "\\x", "/x", "C:x": not a name inside the cab path.
bool IsRooted(const std::wstring& path) {
  return Tamlib::StartsWith(path, L"\\") || Tamlib::StartsWith(path, L"/") || (path.size() > 1 && path[1] == L':');
}

// The path a download is saved to, as written in the document with its variables unexpanded.
std::wstring DownloadDestination(const TiXmlElement* download) {
  const std::wstring folder = AttributeText(download, "destinationpath");
  std::wstring name = AttributeText(download, "destinationfilename");
  if (name.empty()) {
    const std::wstring url = AttributeText(download, "sourceurl");
    // Without a file name of its own, the download takes what follows the last slash of the
    // address: "files/a.exe" gives "a.exe". An address without a slash is taken whole, and one
    // ending in a slash leaves the name empty, so that the folder alone is answered below.
    name = url.substr(url.find_last_of(L"/\\") == std::wstring::npos ? 0 : url.find_last_of(L"/\\") + 1);
  }
  if (name.empty()) return folder;
  if (folder.empty()) return name;
  return Tamlib::DirectoryCombine(folder, name);
}

// Serves one document: the findings add up over the run, so a second Run on the same object would
// repeat the first one's. The inputs are held by reference and must outlive it.
class Checker {
 public:
  explicit Checker(const CheckInputs& inputs) : inputs_(inputs) {
    for (const std::wstring& file : inputs.payload_files) payload_.insert(PathKey(file));
  }

  std::vector<Finding> Run() {
    // Comes before the document is read, so that the early returns below still report a bad
    // banner.
    CheckBanner();
    Tamlib::Bytes data;
    try {
      data = Tamlib::FileReadAll(inputs_.document);
    } catch (const std::exception& e) {
      // A file that cannot be read has no position to point at, so the finding is placed at 1:1,
      // as are those for an empty file and one without an element.
      Add(1, 1, true, Tamlib::ToWide(e.what()));
      return findings_;
    }
    if (data.empty()) {
      Add(1, 1, true, L"the file is empty");
      return findings_;
    }
    // As the program parses it: a UTF-16 document is read, one nested too
    // deep is refused before TinyXML recurses into it.
    TiXmlDocument document;
    ParseError parse_error;
    if (!ParseDocument(document, std::move(data), parse_error)) {
      Add(parse_error.row, parse_error.column, true, parse_error.description);
      return findings_;
    }
    const TiXmlElement* root = document.FirstChildElement();
    if (!root) {
      Add(1, 1, true, L"the document has no element");
      return findings_;
    }
    if (const TiXmlElement* second = root->NextSiblingElement())
      Warn(second, L"only the first element is read; " + NameOf(second) + L" and what follows are ignored");
    try {
      CheckRoot(root);
    } catch (const std::exception& e) {  // a text the program cannot read either
      // An exception ends the walk where it was thrown. The findings made up to there are kept,
      // and this error is added to them at the root element.
      Error(root, Tamlib::ToWide(e.what()));
    }
    // Warnings do not keep the loader from being asked, errors do: it would most likely stop at a
    // mistake already reported.
    if (!HasErrors()) {
      const std::wstring failure = LoaderFailure(document);
      if (!failure.empty()) Error(root, L"the program's loader stops: " + failure);
    }
    // The walk does not add findings in document order: a component's own package, for instance,
    // is looked up after its children. False sorts before true, so findings that name a file,
    // those of the banner, come before the document's. The stable sort keeps findings at the same
    // place in the order they were made.
    std::stable_sort(findings_.begin(), findings_.end(), [](const Finding& a, const Finding& b) {
      if (a.file != b.file) return a.file.empty() < b.file.empty();
      return a.line != b.line ? a.line < b.line : a.column < b.column;
    });
    return findings_;
  }

 private:
  // An empty file means the document itself; FormatFinding puts its name in.
  void Add(int line, int column, bool error, const std::wstring& text, const std::wstring& file = {}) {
    findings_.push_back({line, column, error, text, file});
  }
  // TiXmlBase is the common base of elements and attributes, so a finding can point at either. A
  // null pointer is placed at 1:1.
  void Error(const TiXmlBase* at, const std::wstring& text) { Add(Row(at), Column(at), true, text); }
  void Warn(const TiXmlBase* at, const std::wstring& text) { Add(Row(at), Column(at), false, text); }
  static int Row(const TiXmlBase* at) { return at ? at->Row() : 1; }
  static int Column(const TiXmlBase* at) { return at ? at->Column() : 1; }
  bool HasErrors() const {
    return std::any_of(findings_.begin(), findings_.end(), [](const Finding& f) { return f.error; });
  }

  void CheckBanner() {
    // No banner was given, or it was already checked with an earlier document.
    if (inputs_.banner.empty()) return;
    try {
      if (!IsBitmap(Tamlib::FileReadAll(inputs_.banner)))
        Add(1, 1, true, L"the banner is not a bitmap (a .bmp file starting with BM)", inputs_.banner);
    } catch (const std::exception& e) {
      Add(1, 1, true, Tamlib::ToWide(e.what()), inputs_.banner);
    }
  }

  // --- attributes ---

  // The kind of a component or check that reads the attribute, when another
  // kind than the element's does (empty otherwise).
  static std::wstring OtherReader(const TiXmlElement* element, const std::string& name) {
    const std::string element_name = element->Value();
    // For other elements the list is an empty temporary, kept alive by the reference, so the loop
    // does nothing and the answer is empty.
    const Names& kinds = element_name == "component"        ? ComponentTypes()
                         : element_name == "installedcheck" ? InstalledCheckTypes()
                                                            : Names();
    for (const std::wstring& kind : kinds) {
      const AttributeRules& rules =
          element_name == "component" ? ComponentKindAttributes(kind) : InstalledCheckAttributes(kind);
      // The first kind in the table's order that reads the attribute is answered, even if several
      // do.
      for (const AttributeRule& rule : rules)
        if (name == rule.name) return kind;
    }
    return {};
  }

  void CheckAttributes(const TiXmlElement* element, std::initializer_list<const AttributeRules*> rule_sets) {
    // The names of all rule sets together, as candidates for the hints.
    Names known;
    for (const AttributeRules* rules : rule_sets)
      for (const AttributeRule& rule : *rules) known.push_back(Wide(rule.name));
    for (const TiXmlAttribute* attribute = element->FirstAttribute(); attribute; attribute = attribute->Next()) {
      const AttributeRule* found = nullptr;
      // The search does not stop at a match, so when two sets name the same attribute the later
      // set's rule applies. The order of the sets in the call matters: a component's general rules
      // come first, those of its type after them. Names must match exactly, including case.
      for (const AttributeRules* rules : rule_sets)
        for (const AttributeRule& rule : *rules)
          if (attribute->NameTStr() == rule.name) found = &rule;
      const std::wstring name = Wide(attribute->Name());
      // Near a known name it is a typo; otherwise perhaps an editor's own
      // attribute, which the program ignores.
      if (!found) {
        // Asked before the nearest name: an attribute that belongs to another type is spelled
        // correctly, and must not be reported as a typo of a similar name this type knows.
        const std::wstring reader = OtherReader(element, attribute->Name());
        if (!reader.empty())
          Warn(attribute, name + L" is read only by type " + reader + L"; this " + NameOf(element) + L" of type " +
                              AttributeText(element, "type") + L" ignores it");
        else if (!NearestName(name, known).empty())
          Error(attribute, L"unknown attribute " + name + Hint(name, known));
        else
          Warn(attribute, L"unknown attribute " + name + L" (" + NameOf(element) + L" ignores it)");
        // Without a rule there is nothing to compare the value with.
        continue;
      }
      CheckValue(attribute, *found);
    }
  }

  void CheckValue(const TiXmlAttribute* attribute, const AttributeRule& rule) {
    const std::wstring name = Wide(attribute->Name());
    const std::wstring text = Wide(attribute->Value());
    // "Install %s of %s" counts 2 and is warned about here. A text with one placeholder or none
    // goes on to the variable check, if its rule expands it, and has no further test in the
    // switch.
    if (rule.value == Value::Placeholder && PlaceholderCount(text) > 1) {
      const wchar_t* rest = rule.expanded
                                ? L", and the text between two % signs is first read as an environment variable"
                                : L", the others stay as written";
      Warn(attribute, name + L" has " + std::to_wstring(PlaceholderCount(text)) +
                          L" placeholders; only the first %s is filled" + rest);
      return;
    }
    // The variables are checked before the return, or a misspelled one would go unreported. The
    // value itself is not judged when it holds any, as its final text is known only on the
    // machine: "#NAME" in a number attribute is no error here.
    if (rule.expanded) {
      CheckVariables(attribute, text);
      if (HasVariables(text)) return;
    }
    // The cases below accept an empty value; where one is required, the check of the element says
    // so.
    switch (rule.value) {
      case Value::Bool:
        if (!text.empty() && !Tamlib::EqualsIgnoreCase(text, L"true") && !Tamlib::EqualsIgnoreCase(text, L"false"))
          Error(attribute, name + L" is '" + text + L"', not a boolean (true or false)");
        break;
      case Value::Number:
        if (!text.empty() && !IsNumber(text)) Error(attribute, name + L" is '" + text + L"', not a number");
        break;
      case Value::LcidList:
        for (const std::wstring& piece : Tamlib::Split(text, L",")) {
          // A leading ! is taken off before the test, so "1033,!1031" is tested as 1033 and 1031.
          // Empty pieces pass.
          const std::wstring number = Tamlib::StartsWith(piece, L"!") ? piece.substr(1) : piece;
          if (!piece.empty() && !IsNumber(number))
            Error(attribute, name + L": '" + piece + L"' is not a language number (LCID)");
        }
        break;
      case Value::Processors:
        for (const std::wstring& piece : Tamlib::Split(text, L",")) {
          const std::wstring processor = Tamlib::StartsWith(piece, L"!") ? piece.substr(1) : piece;
          // The message ends with either the nearest name or the whole list, not both.
          if (!piece.empty() && !Contains(ProcessorNames(), processor))
            Error(attribute, name + L": unknown processor " + processor + Hint(processor, ProcessorNames()) +
                                 (NearestName(processor, ProcessorNames()).empty() ? OneOf(ProcessorNames()) : L""));
        }
        break;
      case Value::Position:
        if (!text.empty() && !IsPosition(text))
          Warn(attribute, name + L" '" + text + L"' is ignored: it takes four numbers x,y,width,height");
        break;
      case Value::UiLevel:
        if (!text.empty() && !Contains(UiLevelNames(), text))
          Error(attribute, name + L" '" + text + L"' is not a level, so the run uses full" +
                               Hint(text, UiLevelNames()) + OneOf(UiLevelNames()));
        break;
      case Value::LcidType:
        if (!text.empty() && !Contains(LcidTypeNames(), text))
          Error(attribute, name + L" '" + text + L"' is not a language source" + Hint(text, LcidTypeNames()) +
                               OneOf(LcidTypeNames()));
        break;
      case Value::Guid:
        if (!text.empty() && !Tamlib::IsGuidText(text))
          Error(attribute, name + L" '" + text + L"' is not a GUID ({xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx})");
        break;
      case Value::Sha256:
        if (!text.empty() && !IsSha256(text))
          Error(attribute, name + L" '" + text + L"' is not a SHA-256 digest (64 hexadecimal digits)");
        break;
      case Value::Text:
      case Value::Placeholder:
      // The allowed values of a choice can depend on the element and its other attributes, so the
      // element checks compare them through CheckChoice.
      case Value::Choice:
        break;
    }
  }

  // Leaves the decision to ParseNumber and takes an exception as no, so that what passes here can
  // be parsed afterwards without a throw.
  static bool IsNumber(const std::wstring& text) {
    try {
      ParseNumber(text);
      return true;
    } catch (const std::exception&) {
      return false;
    }
  }

  static bool IsPosition(const std::wstring& text) {
    const Names pieces = Tamlib::Split(text, L",");
    // "10,20,300,40" is a position; "10,20,300" has three pieces and is not.
    if (pieces.size() != 4) return false;
    return std::all_of(pieces.begin(), pieces.end(), [](const std::wstring& piece) { return IsNumber(piece); });
  }

  // #variables and registry references as the run will expand them.
  void CheckVariables(const TiXmlAttribute* attribute, const std::wstring& text) {
    const std::wstring name = Wide(attribute->Name());
    for (size_t i = text.find(L'#'); i != std::wstring::npos; i = text.find(L'#', i + 1)) {
      // The name is the whole run of ASCII letters after the #. A digit or a backslash ends it, so
      // "#CABPATH\x" is looked up as CABPATH, but a letter directly behind belongs to it:
      // "#CABPATHx" is looked up as CABPATHx. A # without a letter gives an empty name and is left
      // alone.
      size_t end = i + 1;
      while (end < text.size() && text[end] < 128 && std::iswalpha(text[end])) ++end;
      const std::wstring variable = text.substr(i + 1, end - i - 1);
      if (!variable.empty() && !Contains(VariableNames(), variable))
        Error(attribute, name + L": unknown variable #" + variable +
                             (NearestName(variable, VariableNames()).empty()
                                  ? std::wstring()
                                  : L": did you mean #" + NearestName(variable, VariableNames()) + L"?"));
    }
    for (size_t i = text.find(L"@["); i != std::wstring::npos; i = text.find(L"@[", i + 2)) {
      const size_t close = text.find(L']', i + 2);
      // If no bracket closes this reference, none can close a later one, so the search ends.
      if (close == std::wstring::npos) {
        Warn(attribute, name + L": @[ without a closing ] stays as written");
        break;
      }
      // An empty reference, "@[]", is passed over.
      if (close > i + 2) CheckRegistryReference(attribute, text.substr(i + 2, close - i - 2));
      i = close;
    }
  }

  void CheckRegistryReference(const TiXmlAttribute* attribute, const std::wstring& reference) {
    const std::wstring name = Wide(attribute->Name());
    // For "ROOT:WOW64_64\Software\App,Version" the part before the comma splits at the backslashes
    // into three pieces, and the first of them into the root key ROOT and the view WOW64_64. What
    // follows the comma is not examined.
    const Names parts = Tamlib::Split(reference, L",", 2);
    const Names pieces = Tamlib::Split(parts[0], L"\\");
    if (pieces.size() < 2) {
      Error(attribute, name + L": registry reference @[" + reference + L"] needs a root key, a key and a value name");
      return;
    }
    const Names root = Tamlib::Split(pieces[0], L":", 2);
    // A root key that comes from a variable is known only at the run; its view is then not judged
    // either.
    if (HasVariables(root[0])) return;
    if (!Contains(RootKeyNames(), root[0]))
      Error(attribute, name + L": unknown root key " + root[0] + Hint(root[0], RootKeyNames()));
    if (root.size() == 2 && root[1] != L"WOW64_64" && root[1] != L"WOW64_32")
      Error(attribute, name + L": unknown registry view " + root[1] + L" (WOW64_64 or WOW64_32)");
  }

  // An enumerated attribute; answers its value (empty when absent).
  std::wstring CheckChoice(const TiXmlElement* element, const char* attribute, const Names& names, bool required,
                           bool ignore_case = false, const std::wstring& why = {}) {
    // The value is answered even when it was reported as unknown. A caller that picks a further
    // table by it must first test that it is a known one, or one mistake would bring several
    // errors.
    const std::wstring value = AttributeText(element, attribute);
    const std::wstring name = Wide(attribute);
    if (value.empty()) {
      // The reason in why is added when the value is missing, not when it is unknown.
      if (required) Error(element, NameOf(element) + L" needs " + name + OneOf(names) + why);
      return value;
    }
    const bool known = ignore_case ? std::any_of(names.begin(), names.end(), [&](const std::wstring& n) {
      return Tamlib::EqualsIgnoreCase(n, value);
    })
                                   : Contains(names, value);
    if (!known) {
      // Not null here: an absent attribute reads as empty and has already returned above.
      const TiXmlAttribute* at = FindAttribute(element, attribute);
      const std::wstring hint = Hint(value, names);
      Error(at, name + L" '" + value + L"' is unknown" + (hint.empty() ? OneOf(names) : hint));
    }
    return value;
  }

  // TinyXML's own lookup by name gives the value; the attribute object is needed for its row and
  // column.
  static const TiXmlAttribute* FindAttribute(const TiXmlElement* element, const char* name) {
    for (const TiXmlAttribute* a = element->FirstAttribute(); a; a = a->Next())
      if (a->NameTStr() == name) return a;
    return nullptr;
  }

  // An error in both cases, even where the consequence is that the element is ignored. The
  // consequence and the allowed names are given only when no near name explains the mistake.
  void UnknownElement(const TiXmlElement* child, const Names& allowed, const std::wstring& consequence) {
    const std::wstring name = NameOf(child);
    const std::wstring hint = Hint(name, allowed);
    if (!hint.empty())
      Error(child, L"unknown element " + name + hint);
    else
      Error(child, L"element " + name + L" " + consequence + L" (here: " + Tamlib::Join(allowed, L", ") + L")");
  }

  // --- elements ---

  void CheckRoot(const TiXmlElement* root) {
    if (NameOf(root) != L"configurations") {
      Error(root, L"the root element is " + NameOf(root) + L", not configurations" +
                      Hint(NameOf(root), {L"configurations"}));
      // Under another root the children would be measured by rules that are not theirs, so nothing
      // below it is checked.
      return;
    }
    CheckAttributes(root, {&RootAttributes()});
    bool has_schema = false;
    std::vector<const TiXmlElement*> configurations;
    for (const TiXmlElement* child = root->FirstChildElement(); child; child = child->NextSiblingElement()) {
      const std::wstring name = NameOf(child);
      if (name == L"configuration") {
        CheckConfiguration(child);
        configurations.push_back(child);
      } else if (name == L"schema") {
        has_schema = true;
        CheckAttributes(child, {&SchemaAttributes()});
        const std::wstring version = AttributeText(child, "version");
        // The texts are compared as they stand, so "1.0" and "1.0.0" differ, and a schema without
        // a version is warned about as ''.
        if (version != kBootstrapperVersion)
          Warn(child, L"schema version '" + version + L"' is not " + kBootstrapperVersion +
                          L": the run asks whether to go on (and goes on when silent)");
      } else if (name == L"fileattributes") {
        for (const TiXmlElement* entry = child->FirstChildElement(); entry; entry = entry->NextSiblingElement()) {
          if (NameOf(entry) == L"fileattribute")
            CheckAttributes(entry, {&FileAttributeAttributes()});
          else
            UnknownElement(entry, {L"fileattribute"}, L"stops loading");
        }
      } else {
        UnknownElement(child, {L"configuration", L"schema", L"fileattributes"}, L"stops loading");
      }
    }
    if (!has_schema)
      Warn(root, L"there is no schema element: the run asks whether to go on (and goes on when silent)");
    if (configurations.empty()) Warn(root, L"there is no configuration");
    // Waits until the loop is done, because the order can be judged only over all configurations.
    if (Tamlib::EqualsIgnoreCase(AttributeText(root, "show_language_selector"), L"true"))
      CheckSelectorOrder(configurations);
  }

  // The selector preselects the entry at the position of the user's language
  // index, whatever language that entry is for.
  void CheckSelectorOrder(const std::vector<const TiXmlElement*>& configurations) {
    // Counts the entries the selector lists. With language_id 1033 (English, index 1) before 1031
    // (German, index 0), the first is at position 0 and the second at 1, so both are warned about;
    // the other way round neither is.
    int position = 0;
    for (const TiXmlElement* configuration : configurations) {
      std::wstring language;
      // The first of the three that is not empty decides whether the entry is listed.
      for (const char* name : {"language", "language_id", "lcid_filter"})
        if (language.empty()) language = AttributeText(configuration, name);
      // Leaves before the count goes up, since an entry that is not shown takes no position.
      if (Tamlib::StartsWith(language, L"0")) continue;  // not listed
      const std::wstring id = AttributeText(configuration, "language_id");
      // An entry without a plain number cannot be judged but still takes its position. IsNumber
      // keeps ParseNumber below from throwing.
      if (!id.empty() && !HasVariables(id) && IsNumber(id)) {
        const int index = LanguageIndexFromLcid(static_cast<uint32_t>(ParseNumber(id)));
        if (index != position)
          Warn(configuration, L"the language selector preselects by position: this entry (language_id " + id +
                                  L") is at position " + std::to_wstring(position) +
                                  L", but its language has index " + std::to_wstring(index) +
                                  L"; list configurations in the selector's order (0 German, 1 English, 2 French, "
                                  L"3 Italian, 4 Spanish, 5 Portuguese, 6 Dutch, ...)");
      }
      ++position;
    }
  }

  void CheckConfiguration(const TiXmlElement* configuration) {
    const std::wstring type = CheckChoice(configuration, "type", ConfigurationTypes(), true);
    if (type == L"reference") {
      CheckAttributes(configuration, {&ConfigurationAttributes()});
      CheckReference(configuration);
      return;
    }
    // Also reached with an unknown type. The install attributes are accepted then, so that the
    // wrong type does not make each of them look unknown as well.
    CheckAttributes(configuration, {&ConfigurationAttributes(), &InstallAttributes()});
    // The children of an unknown type are not judged, as it is not clear which elements belong
    // there.
    if (type != L"install") return;
    // Must be set before the components are checked: CheckPayloadFile reads it to choose between
    // an error and a warning. An install configuration without the attribute clears the value of
    // the one before.
    cab_path_ = AttributeText(configuration, "cab_path");
    for (const TiXmlElement* child = configuration->FirstChildElement(); child; child = child->NextSiblingElement()) {
      if (NameOf(child) == L"component")
        CheckComponent(child);
      else
        UnknownElement(child, {L"component"}, L"is ignored in an install configuration");
    }
  }

  void CheckReference(const TiXmlElement* configuration) {
    // Collected first and judged after the loop, because the two elements may stand in either
    // order. If one occurs twice, the later one counts.
    const TiXmlElement* configfile = nullptr;
    const TiXmlElement* dialog = nullptr;
    for (const TiXmlElement* child = configuration->FirstChildElement(); child; child = child->NextSiblingElement()) {
      const std::wstring name = NameOf(child);
      if (name == L"configfile") {
        configfile = child;
        CheckAttributes(child, {&ConfigFileAttributes()});
      } else if (name == L"downloaddialog") {
        dialog = child;
        CheckDownloadDialog(child);
      } else {
        UnknownElement(child, {L"configfile", L"downloaddialog"}, L"stops loading");
      }
    }
    if (!configfile || AttributeText(configfile, "filename").empty()) {
      Error(configfile ? static_cast<const TiXmlBase*>(configfile) : configuration,
            L"a reference configuration needs a configfile with a filename");
      return;
    }
    const std::wstring filename = AttributeText(configfile, "filename");
    // A document that a download brings need not exist yet, and a name with variables cannot be
    // looked up here.
    if (DownloadProvides(dialog, filename) || HasVariables(filename)) return;
    if (!Tamlib::FileExists(filename))
      Warn(configfile, L"the referenced document '" + filename +
                           L"' cannot be read here and no download of this reference provides it");
  }

  static bool DownloadProvides(const TiXmlElement* dialog, const std::wstring& path) {
    if (!dialog) return false;
    for (const TiXmlElement* download = dialog->FirstChildElement("download"); download;
         download = download->NextSiblingElement("download"))
      if (PathKey(DownloadDestination(download)) == PathKey(path)) return true;
    return false;
  }

  void CheckComponent(const TiXmlElement* component) {
    const std::wstring type = CheckChoice(component, "type", ComponentTypes(), true);
    CheckAttributes(component, {&ComponentAttributes(), &ComponentKindAttributes(type)});
    const TiXmlElement* dialog = nullptr;
    // Kept until all children are read, since the downloaddialog that may provide these files can
    // stand after them.
    std::vector<const TiXmlElement*> embedfiles;
    for (const TiXmlElement* child = component->FirstChildElement(); child; child = child->NextSiblingElement()) {
      const std::wstring name = NameOf(child);
      if (name == L"installedcheck" || name == L"installedcheckoperator") {
        CheckInstalledCheck(child);
      } else if (name == L"embedfile") {
        CheckAttributes(child, {&EmbedFileAttributes()});
        embedfiles.push_back(child);
      } else if (name == L"downloaddialog") {
        if (dialog) Warn(child, L"a second downloaddialog replaces the first");
        dialog = child;
        CheckDownloadDialog(child);
      } else {
        UnknownElement(child, {L"installedcheck", L"installedcheckoperator", L"embedfile", L"downloaddialog"},
                       L"stops loading");
      }
    }
    // An embedded file lies in the payload, relative to the cab path.
    for (const TiXmlElement* embedfile : embedfiles) {
      const std::wstring target = AttributeText(embedfile, "targetfilepath");
      // The target is relative to the cab path, so "a.msi" is looked up as "#CABPATH\a.msi". A
      // target starting with a variable is let through by CheckPayloadFile: behind the added
      // prefix its rest still holds the variable, and CabPathFile answers empty.
      if (!target.empty() && !IsRooted(target))
        CheckPayloadFile(embedfile, "targetfilepath", target, L"#CABPATH\\" + target, dialog);
    }
    const std::wstring description = AttributeText(component, "description");
    const std::wstring label = type + L" component '" + description + L"'";
    // A type that matches none of these branches has nothing more to check here; an unknown one
    // was reported above.
    if (type == L"msi" || type == L"msu") {
      const std::wstring package = AttributeText(component, "package");
      if (package.empty())
        Error(component, label + L" has no package: " + (type == L"msi" ? L"msiexec" : L"wusa.exe") +
                             L" would be given the working folder");
      else
        CheckPayloadFile(component, "package", package, package, dialog);
    } else if (type == L"cmd") {
      // Any one of the three is enough.
      if (AttributeText(component, "command").empty() && AttributeText(component, "command_silent").empty() &&
          AttributeText(component, "command_basic").empty())
        Error(component, label + L" has no command");
    } else if (type == L"openfile") {
      const std::wstring file = AttributeText(component, "file");
      if (file.empty())
        Error(component, label + L" has no file");
      else
        CheckPayloadFile(component, "file", file, file, dialog);
    }
  }

  // A file under #CABPATH comes from the payload or from a download. `path`
  // is as written, `run_path` where the run looks for it.
  void CheckPayloadFile(const TiXmlElement* element, const char* attribute, const std::wstring& path,
                        const std::wstring& run_path, const TiXmlElement* dialog) {
    // With package "#CABPATH\net\a.msi" the file is "net\a.msi", looked up in the set as
    // "NET\A.MSI". Nothing is reported when the payload was not described, the path is outside the
    // folder or holds a further variable, or the payload or a download of this component has the
    // file.
    const std::wstring file = CabPathFile(run_path);
    if (!inputs_.payload_known || file.empty() || payload_.count(PathKey(file)) || DownloadProvides(dialog, run_path))
      return;
    // A folder of the configuration's own may hold files put there otherwise;
    // the run's fresh folder holds only the payload and the downloads.
    std::wstring text = Wide(attribute) + L" " + path + L": the payload holds no " + file + L" and no download provides it";
    if (!cab_path_.empty()) text += L" (unless cab_path " + cab_path_ + L" has it already)";
    // A short name is a few edits from any other: no hint then.
    const std::wstring name = Tamlib::PathGetFileName(Tamlib::ReplaceAll(file, L"/", L"\\"));
    // "a.msi" has its dot at index 1 and gets no hint; "setup.msi" has it at 5 and may get one. A
    // name without a dot also passes, as npos is the largest value. The names compared include
    // their folders.
    const std::wstring nearest = name.find(L'.') < 4 ? std::wstring() : NearestName(file, inputs_.payload_files);
    if (!nearest.empty()) text += L": did you mean " + nearest + L"?";
    if (cab_path_.empty())
      Error(FindAttribute(element, attribute), text);
    else
      Warn(FindAttribute(element, attribute), text);
  }

  // The configured side of a version comparison must read as a version.
  void CheckVersionValue(const TiXmlElement* check, const char* attribute, const std::wstring& comparison) {
    // Other comparisons do not read the value as a version.
    if (comparison.compare(0, 7, L"version") != 0) return;
    const std::wstring value = AttributeText(check, attribute);
    // The test looks at the characters only: "1.0.3705" passes, "v1.1" fails on its v. An empty
    // value passes too, as it holds no wrong character.
    if (HasVariables(value) || value.find_first_not_of(L"0123456789.") == std::wstring::npos) return;
    Error(FindAttribute(check, attribute),
          Wide(attribute) + L" '" + value + L"' is not a version (digits and dots) for " + comparison);
  }

  void CheckInstalledCheck(const TiXmlElement* check) {
    if (NameOf(check) == L"installedcheckoperator") {
      CheckChoice(check, "type", OperatorTypes(), true);
      CheckAttributes(check, {&OperatorAttributes()});
      for (const TiXmlElement* child = check->FirstChildElement(); child; child = child->NextSiblingElement()) {
        // Operators can be nested, so the check calls itself. The depth is bounded by the parser,
        // which has refused a document nested too deep.
        if (NameOf(child) == L"installedcheck" || NameOf(child) == L"installedcheckoperator")
          CheckInstalledCheck(child);
        else
          UnknownElement(child, {L"installedcheck", L"installedcheckoperator"}, L"stops loading");
      }
      return;
    }
    const std::wstring type = CheckChoice(check, "type", InstalledCheckTypes(), true);
    CheckAttributes(check, {&InstalledCheckAttributes(type)});
    if (const TiXmlElement* child = check->FirstChildElement())
      Warn(child, L"an installedcheck reads no elements; " + NameOf(child) + L" is ignored");
    const std::wstring at_run = L", or the check fails when it runs";
    if (type == L"check_registry_value") {
      CheckChoice(check, "rootkey", RootKeyNames(), true, false, at_run);
      const std::wstring field_type = CheckChoice(check, "fieldtype", RegistryFieldTypes(), true, false, at_run);
      CheckChoice(check, "wowoption", WowOptions(), false, true);
      // The allowed comparisons depend on the field type. With an unknown one, already reported
      // above, there is no list to compare with.
      if (Contains(RegistryFieldTypes(), field_type)) {
        const std::wstring comparison =
            CheckChoice(check, "comparison", Comparisons(type, field_type), true, false, at_run);
        if (field_type == L"REG_SZ") CheckVersionValue(check, "fieldvalue", comparison);
      }
      const std::wstring value = AttributeText(check, "fieldvalue");
      // The finding points at the attribute if there is one, else at the element.
      if (field_type == L"REG_DWORD" && !HasVariables(value) && !IsNumber(value))
        Error(FindAttribute(check, "fieldvalue") ? static_cast<const TiXmlBase*>(FindAttribute(check, "fieldvalue"))
                                                 : check,
              L"a REG_DWORD check needs a number in fieldvalue (also for exists), not '" + value + L"'");
    } else if (type == L"check_file") {
      // The inner call runs first: it checks the comparison and hands it on, so the version is
      // tested only for a version comparison. Without a fileversion neither attribute is required.
      if (!AttributeText(check, "fileversion").empty())
        CheckVersionValue(check, "fileversion", CheckChoice(check, "comparison", Comparisons(type, {}), true, false,
                                                            L" when it has a fileversion"));
    } else if (type == L"check_product") {
      const std::wstring id_type = CheckChoice(check, "id_type", ProductIdTypes(), true, false, at_run);
      const std::wstring id = AttributeText(check, "id");
      // ProductCodes stands after the cheap tests because it may do the costly reading, which
      // another id type or a malformed id thus does not start. Its null answer means that the
      // codes are not known, and nothing is reported then.
      if (id_type == L"productcode" && Tamlib::IsGuidText(id) && ProductCodes() &&
          !std::any_of(ProductCodes()->begin(), ProductCodes()->end(),
                       [&](const std::wstring& code) { return Tamlib::EqualsIgnoreCase(code, id); }))
        Warn(FindAttribute(check, "id"), L"no package of the payload has the ProductCode " + id +
                                             L" (fine if the product comes from elsewhere)");
      if (AttributeText(check, "id").empty()) Error(check, L"check_product needs an id (a product or upgrade code)");
      const std::wstring comparison = CheckChoice(check, "comparison", Comparisons(type, {}), true, false, at_run);
      CheckVersionValue(check, "propertyvalue", comparison);
      // An unknown comparison was reported by CheckChoice, and "exists" compares no value, so
      // neither asks for a propertyname.
      if (Contains(Comparisons(type, {}), comparison) && comparison != L"exists" &&
          AttributeText(check, "propertyname").empty())
        Warn(check, L"comparison " + comparison + L" needs a propertyname to compare");
    }
  }

  // Reading them may mean extracting packages: only once, and only when asked.
  const std::vector<std::wstring>* ProductCodes() {
    // A flag of its own, because codes_ stays empty after the first call when the inputs offer no
    // way to read them. It is set before the reading, so a failed attempt is not repeated.
    if (!codes_read_) {
      codes_read_ = true;
      if (inputs_.product_codes) codes_ = inputs_.product_codes();
    }
    return codes_ ? &*codes_ : nullptr;
  }

  void CheckDownloadDialog(const TiXmlElement* dialog) {
    CheckAttributes(dialog, {&DownloadDialogAttributes()});
    bool any = false;
    for (const TiXmlElement* child = dialog->FirstChildElement(); child; child = child->NextSiblingElement()) {
      if (NameOf(child) != L"download") {
        UnknownElement(child, {L"download"}, L"stops loading");
        continue;
      }
      // Counts downloads alone: a dialog that holds nothing but unknown elements is still reported
      // as having none.
      any = true;
      CheckAttributes(child, {&DownloadAttributes()});
      if (AttributeText(child, "sourceurl").empty() && AttributeText(child, "sourcepath").empty())
        Error(child, L"download '" + AttributeText(child, "componentname") + L"' needs a sourceurl or a sourcepath");
    }
    if (!any) Error(dialog, L"a downloaddialog needs at least one download");
  }

  const CheckInputs& inputs_;
  // Holds PathKey forms, so a lookup must convert its name in the same way.
  std::set<std::wstring> payload_;
  std::wstring cab_path_;  // of the install configuration being checked
  bool codes_read_ = false;
  std::optional<std::vector<std::wstring>> codes_;
  std::vector<Finding> findings_;
};

}  // namespace

std::vector<Finding> CheckDocument(const CheckInputs& inputs) { return Checker(inputs).Run(); }

// Gives "setup.xml:12:5: error: text", the form the usage text promises. A finding with a file of
// its own, such as the banner's, shows that name instead of the document's.
std::wstring FormatFinding(const std::wstring& document, const Finding& finding) {
  return (finding.file.empty() ? document : finding.file) + L":" + std::to_wstring(finding.line) + L":" +
         std::to_wstring(finding.column) + (finding.error ? L": error: " : L": warning: ") + finding.text;
}

bool ReportFindings(const std::wstring& document, const std::vector<Finding>& findings, bool warnings_as_errors) {
  bool stop = false;
  for (const Finding& finding : findings) {
    std::fprintf(stderr, "%s\n", Tamlib::ToAnsi(FormatFinding(document, finding)).c_str());
    // The loop goes on after the first reason to stop, so that all findings are printed. With
    // warnings_as_errors any finding stops; an empty list never does.
    stop = stop || finding.error || warnings_as_errors;
  }
  return stop;
}

}  // namespace Brantlow::Pack
