/*
 * Runs the configuration loader on a parsed document and turns the exception that stops it into
 * text. LoaderFailure strips registry references from a copy of the document, then builds a
 * LoaderScope, so that log, session and UI level are registered process-wide while Configurations
 * loads. The scope's destructor unregisters them and then removes the folders from disk.
 */
#include "tools/loader_scope.h"

#include <tinyxml.h>

#include "base/session.h"
#include "base/values.h"
#include "config/configurations.h"
#include "tamlib/files.h"
#include "tamlib/guid.h"
#include "tamlib/log.h"
#include "tamlib/process_wide.h"
#include "tamlib/strings.h"

namespace Brantlow::Pack {

namespace {

// Replaces each "@[key,default]" in attribute values with what follows its first comma, so
// "a@[K,x,y]b" becomes "ax,yb"; without a comma nothing remains. An opening without a closing
// bracket ends the scan of that value.
void NeutraliseRegistryReferences(TiXmlElement* element) {
  for (TiXmlAttribute* attribute = element->FirstAttribute(); attribute; attribute = attribute->Next()) {
    std::string value = attribute->Value();
    bool changed = false;
    for (size_t i = value.find("@["); i != std::string::npos; i = value.find("@[", i)) {
      const size_t close = value.find(']', i + 2);
      if (close == std::string::npos) break;
      // An empty "@[]" stays as it is, and the search goes on behind it.
      if (close == i + 2) {
        i = close + 1;
        continue;
      }
      const std::string reference = value.substr(i + 2, close - i - 2);
      const size_t comma = reference.find(',');
      const std::string replacement = comma == std::string::npos ? std::string() : reference.substr(comma + 1);
      value.replace(i, close + 1 - i, replacement);
      // Continues behind the inserted default, so a "@[" inside it is not taken for another
      // reference.
      i += replacement.size();
      changed = true;
    }
    if (changed) attribute->SetValue(value.c_str());
  }
  for (TiXmlElement* child = element->FirstChildElement(); child; child = child->NextSiblingElement())
    NeutraliseRegistryReferences(child);
}

}  // namespace

LoaderScope::LoaderScope()
    : log_(std::make_unique<Tamlib::InstallerLog>()),
      session_(std::make_unique<InstallerSession>()),
      ui_level_(std::make_unique<InstallerUILevel>()) {
  const std::wstring folder =
      Tamlib::DirectoryCombine(Tamlib::TemporaryDirectory(), L"brantlow-pack-" + Tamlib::NewGuidText());
  Tamlib::DirectoryCreate(folder);
  folder_ = folder;
  log_->SetLogFile(Tamlib::DirectoryCombine(folder_, L"loader.log"));
  Tamlib::ProcessWide<Tamlib::InstallerLog>::Set(log_.get());
  Tamlib::ProcessWide<InstallerSession>::Set(session_.get());
  Tamlib::ProcessWide<InstallerUILevel>::Set(ui_level_.get());
}

LoaderScope::~LoaderScope() {
  // The process-wide pointers are cleared while their objects still exist, so none is left
  // dangling.
  Tamlib::ProcessWide<InstallerUILevel>::Set(nullptr);
  Tamlib::ProcessWide<InstallerSession>::Set(nullptr);
  Tamlib::ProcessWide<Tamlib::InstallerLog>::Set(nullptr);
  // #CABPATH without a cab_path made the run's temporary folder.
  const std::wstring temporary = session_->TempDirectoryIfCreated();
  log_.reset();  // closes the log before its folder goes
  // An exception leaving a destructor would end the process, so a folder that cannot be deleted is
  // left behind.
  try {
    if (!temporary.empty())
      Tamlib::DirectoryDelete(temporary, Tamlib::DeleteFiles | Tamlib::DeleteSubdirectories | Tamlib::DeleteSelf);
    Tamlib::DirectoryDelete(folder_, Tamlib::DeleteFiles | Tamlib::DeleteSubdirectories | Tamlib::DeleteSelf);
  } catch (const std::exception&) {
  }
}

std::wstring LoaderFailure(const TiXmlDocument& parsed) {
  TiXmlDocument document(parsed);
  TiXmlElement* root = document.FirstChildElement();
  if (root) NeutraliseRegistryReferences(root);
  try {
    // Declared before the configurations, so it is destroyed after them.
    LoaderScope scope;
    Configurations configurations;
    configurations.Load(root);
  } catch (const std::exception& e) {
    return Tamlib::ToWide(e.what());
  }
  return {};
}

}  // namespace Brantlow::Pack
