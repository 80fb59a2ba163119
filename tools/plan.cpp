/*
 * Works out what a configuration document would do on a described machine and prints it as text or
 * JSON, without starting a component. RunPlanCommand reads the arguments, points Tamlib at a
 * registry export and perhaps a machine profile, and loads the document; this order matters, since
 * the later answers depend on those sources. Planner then builds a tree of ConfigurationPlan
 * values, with Filters deciding what fits, PlanComponent asking the installed checks, and Follow
 * loading referenced documents and calling back into PlanDocument. The printers walk the finished
 * tree and gather the list of commands on the way, which is emptied when a reference failed.
 */
#include "tools/plan.h"

#include <tinyxml.h>

#include <algorithm>
#include <cstdio>
#include <functional>

#include "base/filters.h"
#include "base/values.h"
#include "components/openfile_component.h"
#include "components/process_component.h"
#include "config/config_file.h"
#include "config/configuration.h"
#include "config/configurations.h"
#include "download/download_dialog.h"
#include "download/download_file.h"
#include "tamlib/error.h"
#include "tamlib/files.h"
#include "tamlib/machine_source.h"
#include "tamlib/strings.h"
#include "tamlib/sysinfo.h"
#include "tools/check_command.h"
#include "tools/loader_scope.h"

namespace Brantlow::Pack {

namespace {

// The document's value beside the machine's, and the verdict. When the match threw, `error` is set
// and `admits` stays false, so a failing filter also counts as refusing.
struct FilterAnswer {
  std::wstring filter, value, machine;
  bool admits = false;
  std::wstring error;
};

// When the check threw, `error` is set and `installed` stays false.
struct CheckAnswer {
  std::wstring check;
  bool installed = false;
  std::wstring error;
};

// When `supported` is false, only the description, type, `optional` and `filters` are filled in,
// and the last filter is the one that refused. `decided_by` names the check that settled
// `installed`, or says why no single one did.
struct ComponentPlan {
  std::wstring description, type;
  bool supported = false;
  std::vector<FilterAnswer> filters;
  std::vector<CheckAnswer> checks;
  bool installed = false;
  std::wstring decided_by, error;
  bool runs = false, optional = false;
  std::wstring command;
  std::vector<std::wstring> transfers;
};

// An install configuration fills `components`; a reference fills `followed`, `not_followed` or
// `error`. Both happen only when `fits` is true, so the filters alone explain an otherwise empty
// plan.
struct ConfigurationPlan {
  int number = 0;  // in its own document
  std::wstring label;  // "2", or "2.1" for the first of the document the second references
  std::wstring document;
  std::wstring type, language, reference;
  bool fits = false;
  std::vector<FilterAnswer> filters;
  std::vector<ComponentPlan> components;
  // A fitting reference is followed as the run follows it: the referenced
  // document's configurations, or why they cannot be planned here.
  std::vector<ConfigurationPlan> followed;
  std::wstring not_followed;  // e.g. the file comes from a download
  std::wstring other_version;  // the referenced document's schema version, when not ours
  std::wstring error;          // the run would stop here
};

// The filters compare the two numbers. The two texts are for the output; Filters asks Tamlib for
// the architecture itself.
struct Machine {
  std::wstring os, processor;
  int32_t os_code = 0;
  uint32_t lcid = 0;
};

// TinyXML returns null for an attribute that is not there. It becomes an empty text here, so
// callers cannot tell a missing attribute from an empty one.
std::wstring Wide(const char* text) { return Tamlib::ToWide(text ? text : "", Tamlib::CodePage::Utf8); }
std::wstring Attribute(const TiXmlElement* element, const char* name) { return Wide(element->Attribute(name)); }

// The three filters in the program's order; it stops at the first that refuses
// or fails, and so does the plan.
std::vector<FilterAnswer> Filters(const std::wstring& lcid_name, const std::wstring& lcid_filter,
                                  const std::wstring& processors, const std::wstring& greater,
                                  const std::wstring& smaller, const Machine& machine, bool& admits) {
  const Tamlib::ProcessorArchitecture architecture = Tamlib::GetProcessorArchitecture();
  struct Test {
    FilterAnswer answer;
    std::function<bool()> match;
  };
  // The two OS filters make up one test and share one answer. Its value joins them with a slash,
  // so it is just \"/\" when both are empty, a case FilterText looks for.
  std::vector<Test> tests = {
      {{lcid_name, lcid_filter, std::to_wstring(machine.lcid), false, {}},
       [&] { return MatchLcidFilter(lcid_filter, machine.lcid); }},
      {{L"processor_architecture_filter", processors, machine.processor, false, {}},
       [&] { return MatchProcessorFilter(processors, architecture); }},
      {{L"os_filter_greater/os_filter_smaller", greater + L"/" + smaller, std::to_wstring(machine.os_code), false, {}},
       [&] { return MatchOsFilter(greater, smaller, machine.os_code); }},
  };
  std::vector<FilterAnswer> answers;
  admits = true;
  for (Test& test : tests) {
    try {
      test.answer.admits = test.match();
    } catch (const std::exception& e) {
      test.answer.error = Tamlib::ToWide(e.what());
    }
    // Kept before the loop ends, so whenever `admits` comes back false the last answer is the one
    // that refused or failed. PrintConfigurations takes `filters.back()` on that ground.
    answers.push_back(test.answer);
    if (!test.answer.admits) {
      admits = false;
      break;
    }
  }
  return answers;
}

// Builds the text from the XML attributes, not from the loaded check object. A check_file element
// with a version reads as type, file name, comparison, version; without one the comparison is left
// out too. A type not listed here shows just its name.
std::wstring DescribeCheck(const TiXmlElement* element) {
  const std::wstring type = Attribute(element, "type");
  if (std::string(element->Value()) == "installedcheckoperator") {
    int count = 0;
    // Counts direct children only: an operator holding one check and another operator with three
    // checks is \"of 2 check(s)\".
    for (const TiXmlElement* child = element->FirstChildElement(); child; child = child->NextSiblingElement()) ++count;
    return type + L" of " + std::to_wstring(count) + L" check(s)" +
           (Attribute(element, "description").empty() ? L"" : L" '" + Attribute(element, "description") + L"'");
  }
  std::wstring text = type;
  if (type == L"check_registry_value") {
    text += L" " + Attribute(element, "rootkey") + L"\\" + Attribute(element, "path") + L"\\" +
            Attribute(element, "fieldname") + L" " + Attribute(element, "fieldtype") + L" " +
            Attribute(element, "comparison") + L" '" + Attribute(element, "fieldvalue") + L"'";
  } else if (type == L"check_file") {
    text += L" " + Attribute(element, "filename");
    if (!Attribute(element, "fileversion").empty())
      text += L" " + Attribute(element, "comparison") + L" " + Attribute(element, "fileversion");
  } else if (type == L"check_directory") {
    text += L" " + Attribute(element, "path");
  } else if (type == L"check_product") {
    text += L" " + Attribute(element, "id_type") + L" " + Attribute(element, "id") + L" " +
            Attribute(element, "comparison");
    if (!Attribute(element, "propertyname").empty())
      text += L" " + Attribute(element, "propertyname") + L" '" + Attribute(element, "propertyvalue") + L"'";
  }
  return text;
}

// The checks of a component element, in the order the loader keeps them.
std::vector<const TiXmlElement*> CheckElements(const TiXmlElement* component) {
  std::vector<const TiXmlElement*> checks;
  for (const TiXmlElement* child = component->FirstChildElement(); child; child = child->NextSiblingElement()) {
    const std::string name = child->Value();
    if (name == "installedcheck" || name == "installedcheckoperator") checks.push_back(child);
  }
  return checks;
}

// Stops after the filters when they refuse the component, so no check is asked. Otherwise it asks
// each check, even after one has said no, so that the plan can show all the answers.
ComponentPlan PlanComponent(Component& component, const TiXmlElement* element, const Machine& machine) {
  ComponentPlan plan;
  plan.description = component.description;
  plan.type = Attribute(element, "type");
  plan.optional = !component.required;
  plan.filters = Filters(L"os_filter_lcid", component.os_filter_lcid, component.processor_architecture_filter,
                         component.os_filter_greater, component.os_filter_smaller, machine, plan.supported);
  if (!plan.supported) return plan;

  const std::vector<const TiXmlElement*> elements = CheckElements(element);
  // Starts true only when there is a check to fail. A component without checks therefore counts as
  // not installed and is planned to run.
  plan.installed = !component.installedchecks.empty();
  for (size_t i = 0; i < component.installedchecks.size(); ++i) {
    CheckAnswer answer;
    answer.check = i < elements.size() ? DescribeCheck(elements[i]) : std::wstring();
    try {
      answer.installed = component.installedchecks[i]->IsInstalled();
    } catch (const std::exception& e) {
      answer.error = Tamlib::ToWide(e.what());
    }
    if (!answer.error.empty() && plan.error.empty()) plan.error = answer.check + L": " + answer.error;
    // Keeps the first check that did not say installed, which may be one that threw. If A is
    // installed, B is not and C throws, this is B, while `error` holds C's message and the
    // component does not run.
    if (!answer.installed && plan.decided_by.empty()) plan.decided_by = answer.check;
    plan.installed = plan.installed && answer.installed;
    plan.checks.push_back(answer);
  }
  if (component.installedchecks.empty()) plan.decided_by = L"no installed check: never installed";
  if (plan.installed) plan.decided_by = L"all " + std::to_wstring(plan.checks.size()) + L" check(s)";

  // Listed whether or not the component will run, so an installed component can show transfers as
  // well. A file without a URL is copied from its source path.
  if (component.downloaddialog)
    for (const DownloadFilePtr& file : component.downloaddialog->downloadfiles)
      plan.transfers.push_back(
          (file->sourceurl.empty() ? L"copy " + file->sourcepath : L"download " + file->sourceurl) + L" to " +
          file->GetDestination());
  // A failed check leaves the component neither installed nor run.
  plan.runs = !plan.installed && plan.error.empty();
  // A component of another type keeps an empty command. An exception from here is not a detection
  // error: it leaves PlanComponent and ends up as the error of the enclosing reference, or ends
  // the whole command.
  if (auto* process = dynamic_cast<ProcessComponent*>(&component))
    plan.command = process->BuildCommandLine();
  else if (auto* open = dynamic_cast<OpenFileComponent*>(&component))
    plan.command = L"open " + open->file;
  return plan;
}

// Children in document order, to be paired by index with what the loader built. PlanDocument reads
// the result with `at`, so a count that falls short throws instead of reading past the end.
std::vector<const TiXmlElement*> Children(const TiXmlElement* element, const char* name) {
  std::vector<const TiXmlElement*> children;
  for (const TiXmlElement* child = element->FirstChildElement(name); child; child = child->NextSiblingElement(name))
    children.push_back(child);
  return children;
}

// Plans a document's configurations and follows each fitting reference as
// the run does: the file name as the document gives it, one level deeper
// each time, up to the program's nesting limit.
class Planner {
 public:
  // Keeps a reference, so the Machine must outlive the planner.
  explicit Planner(const Machine& machine) : machine_(machine) {}
  bool Failed() const { return failed_; }

  // Follow calls this again for a referenced document, with the label so far as the prefix:
  // configuration 2 passes \"2.\", and the first one inside becomes \"2.1\". The plans hold copies
  // of the texts, so `loaded` may go away once this returns.
  std::vector<ConfigurationPlan> PlanDocument(const std::wstring& path, ConfigFile& loaded, const std::wstring& prefix,
                                              int level) {
    // With no language chosen each document's configurations are filtered by
    // its own language source; components always by the main document's.
    Machine own = machine_;
    own.lcid = Tamlib::GetLcid(loaded.lcid_type);
    const std::vector<const TiXmlElement*> elements = Children(loaded.Root(), "configuration");
    std::vector<ConfigurationPlan> plans;
    for (size_t i = 0; i < loaded.configurations.size(); ++i) {
      Configuration& configuration = *loaded.configurations[i];
      ConfigurationPlan plan;
      plan.number = static_cast<int>(i + 1);
      plan.label = prefix + std::to_wstring(i + 1);
      plan.document = path;
      plan.language = configuration.GetLanguage();
      plan.filters = Filters(L"lcid_filter", configuration.lcid_filter, configuration.processor_architecture_filter,
                             configuration.os_filter_greater, configuration.os_filter_smaller, own, plan.fits);
      if (configuration.type == ConfigurationReference) {
        plan.type = L"reference";
        // The cast is unchecked and rests on `type` naming the object's real class, here and in
        // the install branch.
        const auto& reference = static_cast<ReferenceConfiguration&>(configuration);
        plan.reference = reference.filename;
        if (plan.fits) Follow(reference, plan, level);
      } else {
        plan.type = L"install";
        auto& install = static_cast<InstallConfiguration&>(configuration);
        const std::vector<const TiXmlElement*> components = Children(elements.at(i), "component");
        if (plan.fits)
          for (size_t j = 0; j < install.components.size(); ++j)
            plan.components.push_back(PlanComponent(*install.components[j], components.at(j), machine_));
      }
      plans.push_back(std::move(plan));
    }
    return plans;
  }

 private:
  void Follow(const ReferenceConfiguration& reference, ConfigurationPlan& plan, int level) {
    // A downloaded document that is already on disk is followed like any other. One that is not
    // there yet is only noted; it does not count as a failure, so the list of commands is still
    // printed.
    if (reference.download_dialog && !Tamlib::FileExists(reference.filename)) {
      plan.not_followed = L"the run downloads it first";
      return;
    }
    try {
      ConfigFile referenced;
      referenced.LoadFile(reference.filename);
      if (referenced.schema.version != kBootstrapperVersion) plan.other_version = referenced.schema.version;
      // The main document is level 0. With a limit of 3, levels 0 to 2 would be planned and a
      // reference inside level 2 would fail, which is also how a circular reference ends. The file
      // is loaded first, so one that cannot be loaded reports its own error instead.
      if (level + 1 >= kMaxReferenceLevel)
        throw Tamlib::Error(L"Maximum nested reference configuration level of " + Tamlib::ToText(kMaxReferenceLevel) +
                            L" reached. Do you have a circular reference?");
      plan.followed = PlanDocument(reference.filename, referenced, plan.label + L".", level + 1);
    } catch (const std::exception& e) {
      // The error stays with the reference that failed: its parent's Follow returns normally, and
      // planning goes on with the next configuration. `failed_` is what carries the failure up to
      // the command.
      plan.error = Tamlib::ToWide(e.what());
      failed_ = true;
    }
  }

  const Machine& machine_;
  bool failed_ = false;
};

// --- output ---

std::wstring Quoted(const std::wstring& text) { return L"'" + text + L"'"; }

// For example \"lcid_filter '1033' admits 1033\". A filter the document leaves empty shows
// \"(none)\" as its value, and one that threw shows its message in place of a verdict.
std::wstring FilterText(const FilterAnswer& f) {
  if (!f.error.empty()) return f.filter + L" " + Quoted(f.value) + L": " + f.error;
  const std::wstring value = f.value.empty() || f.value == L"/" ? L"(none)" : Quoted(f.value);
  return f.filter + L" " + value + (f.admits ? L" admits " : L" refuses ") + f.machine;
}

// Goes depth first and hands the same `runs` down, so the commands of a referenced document land
// where its reference stands among the others. The order of `runs` is thus the order printed as
// the run's.
void PrintConfigurations(const std::vector<ConfigurationPlan>& plans, const std::wstring& indent, std::wstring& out,
                         std::vector<std::wstring>& runs) {
  for (const ConfigurationPlan& c : plans) {
    out += indent + L"Configuration " + c.label + L" (" + c.type + L", lang=" + c.language + L"): " +
           (c.fits ? L"fits" : L"does not fit") + L"\n";
    for (const FilterAnswer& f : c.filters) out += indent + L"  " + FilterText(f) + L"\n";
    if (!c.reference.empty()) {
      out += indent + L"  reference to " + c.reference;
      if (!c.error.empty())
        out += L": error: " + c.error;
      else if (!c.not_followed.empty())
        out += L" (not followed: " + c.not_followed + L")";
      out += L"\n";
      if (!c.other_version.empty())
        out += indent + L"  its schema version " + Quoted(c.other_version) + L" is not " + kBootstrapperVersion +
               L": a run asks whether to go on (basic and silent runs go on)\n";
      PrintConfigurations(c.followed, indent + L"  ", out, runs);
    }
    for (const ComponentPlan& p : c.components) {
      out += indent + L"  Component " + Quoted(p.description) + L" (" + p.type + L"): ";
      if (!p.supported) {
        out += L"skipped: " + FilterText(p.filters.back()) + L"\n";
        continue;
      }
      if (!p.error.empty())
        out += L"detection fails: " + p.error + L"\n";
      else
        out += std::wstring(p.installed ? L"installed" : L"not installed") + L", decided by " + p.decided_by + L"\n";
      for (const CheckAnswer& check : p.checks)
        out += indent + L"    " + check.check + L": " +
               (check.error.empty() ? (check.installed ? L"installed" : L"not installed") : L"error: " + check.error) +
               L"\n";
      for (const std::wstring& transfer : p.transfers) out += indent + L"    first " + transfer + L"\n";
      if (p.runs) {
        out += indent + L"    runs: " + p.command + (p.optional ? L" (optional in full mode)" : L"") + L"\n";
        runs.push_back(p.description + L": " + p.command);
      }
    }
  }
}

// References are resolved before anything runs: one that fails stops them all.
void PrintText(const Machine& machine, const std::vector<ConfigurationPlan>& plans, bool stopped) {
  std::wstring out = L"Machine: " + machine.os + L" (" + std::to_wstring(machine.os_code) + L"), processor " +
                     machine.processor + L", language " + std::to_wstring(machine.lcid) + L"\n";
  std::vector<std::wstring> runs;
  PrintConfigurations(plans, L"", out, runs);
  // Empties only the closing list. The \"runs:\" lines already written under the components stay,
  // showing what was planned before the failure is taken into account.
  if (stopped) runs.clear();
  out += L"Would run, in order:\n";
  if (runs.empty()) out += L"  nothing\n";
  for (size_t i = 0; i < runs.size(); ++i) out += L"  " + std::to_wstring(i + 1) + L". " + runs[i] + L"\n";
  std::fputs(Tamlib::ToAnsi(out).c_str(), stdout);
}

std::string Json(const std::wstring& text) {
  std::string out = "\"";
  for (char c : Tamlib::ToUtf8(text)) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", c);
      out += escape;
    } else {
      out += c;
    }
  }
  return out + "\"";
}
// A string literal given to Json would pick this overload, since a pointer converts to bool more
// readily than to std::wstring, and would print true. Pass a std::wstring object for text.
std::string Json(bool value) { return value ? "true" : "false"; }

std::string JsonFilters(const std::vector<FilterAnswer>& filters) {
  std::string out = "[";
  for (size_t i = 0; i < filters.size(); ++i) {
    const FilterAnswer& f = filters[i];
    out += std::string(i ? ", " : "") + "{\"filter\": " + Json(f.filter) + ", \"value\": " + Json(f.value) +
           ", \"machine\": " + Json(f.machine) + ", \"admits\": " + Json(f.admits) +
           (f.error.empty() ? "" : ", \"error\": " + Json(f.error)) + "}";
  }
  return out + "]";
}

// Returns the nested array and, like PrintConfigurations, collects the commands in `runs` as it
// goes. The keys for errors and for references appear only when they apply, while \"components\"
// is written for each configuration, if only as an empty array.
std::string JsonConfigurations(const std::vector<ConfigurationPlan>& plans, const std::string& indent,
                               std::string& runs) {
  std::string out = "[";
  for (size_t i = 0; i < plans.size(); ++i) {
    const ConfigurationPlan& c = plans[i];
    out += std::string(i ? "," : "") + "\n" + indent + "{\"number\": " + std::to_string(c.number) +
           ", \"label\": " + Json(c.label) + ", \"document\": " + Json(c.document) + ", \"type\": " + Json(c.type) +
           ", \"language\": " + Json(c.language) + ", \"fits\": " + Json(c.fits) +
           ", \"filters\": " + JsonFilters(c.filters);
    if (!c.reference.empty()) {
      out += ", \"reference\": " + Json(c.reference);
      if (!c.not_followed.empty()) out += ", \"not_followed\": " + Json(c.not_followed);
      if (!c.other_version.empty()) out += ", \"schema_version\": " + Json(c.other_version);
      if (!c.error.empty()) out += ", \"error\": " + Json(c.error);
      out += ", \"followed\": " + JsonConfigurations(c.followed, indent + "  ", runs);
    }
    out += ", \"components\": [";
    for (size_t j = 0; j < c.components.size(); ++j) {
      const ComponentPlan& p = c.components[j];
      out += std::string(j ? "," : "") + "\n" + indent + "  {\"description\": " + Json(p.description) +
             ", \"type\": " + Json(p.type) + ", \"supported\": " + Json(p.supported) +
             ", \"filters\": " + JsonFilters(p.filters) + ", \"installed\": " + Json(p.installed) +
             ", \"decided_by\": " + Json(p.decided_by) + ", \"checks\": [";
      for (size_t k = 0; k < p.checks.size(); ++k)
        out += std::string(k ? ", " : "") + "{\"check\": " + Json(p.checks[k].check) +
               ", \"installed\": " + Json(p.checks[k].installed) +
               (p.checks[k].error.empty() ? "" : ", \"error\": " + Json(p.checks[k].error)) + "}";
      out += "], \"transfers\": [";
      for (size_t k = 0; k < p.transfers.size(); ++k) out += std::string(k ? ", " : "") + Json(p.transfers[k]);
      out += "], \"runs\": " + Json(p.runs) + ", \"optional\": " + Json(p.optional) +
             ", \"command\": " + Json(p.command) + (p.error.empty() ? "" : ", \"error\": " + Json(p.error)) + "}";
      // The number counts within its own document, so two entries can both have number 1; the
      // label, such as \"1\" against \"2.1\", tells them apart. A comma comes first unless `runs`
      // is still empty, which works across nested documents because they share the string.
      if (p.runs)
        runs += std::string(runs.empty() ? "\n  " : ",\n  ") + "{\"configuration\": " + std::to_string(c.number) +
                ", \"label\": " + Json(c.label) + ", \"document\": " + Json(c.document) +
                ", \"description\": " + Json(p.description) + ", \"command\": " + Json(p.command) + "}";
    }
    out += "]}";
  }
  return out + "]";
}

void PrintJson(const Machine& machine, const std::vector<ConfigurationPlan>& plans, bool stopped) {
  std::string runs;
  std::string out = "{\"machine\": {\"os\": " + Json(machine.os) + ", \"os_code\": " +
                    std::to_string(machine.os_code) + ", \"processor\": " + Json(machine.processor) +
                    ", \"lcid\": " + std::to_string(machine.lcid) + "},\n \"configurations\": ";
  out += JsonConfigurations(plans, "  ", runs);
  if (stopped) runs.clear();
  out += ",\n \"run\": [" + runs + "]}\n";
  std::fputs(out.c_str(), stdout);
}

// Exit code 2 is for wrong arguments; failures after parsing return 1.
int Usage(const std::string& complaint) {
  std::fprintf(stderr, "brantlow-pack: %s\n%s", complaint.c_str(), kHelp);
  return 2;
}

}  // namespace

int RunPlanCommand(const std::vector<std::wstring>& arguments) {
  std::wstring document, registry, machine_profile, ui;
  bool json = false;
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::wstring& argument = arguments[i];
    std::wstring* target = argument == L"--registry" ? &registry
                           : argument == L"--machine" ? &machine_profile
                           : argument == L"--ui"      ? &ui
                                                      : nullptr;
    if (argument == L"--json") {
      json = true;
    } else if (target) {
      // The next argument is taken as the value whatever it looks like, so \"--registry --json\"
      // names a registry file called \"--json\".
      if (i + 1 == arguments.size()) return Usage(Tamlib::ToAnsi(argument) + " needs a value");
      *target = arguments[++i];
    } else if (Tamlib::StartsWith(argument, L"--") || !document.empty()) {
      return Usage("unknown argument '" + Tamlib::ToAnsi(argument) + "'");
    } else {
      document = argument;
    }
  }
  if (document.empty() || registry.empty()) return Usage("plan needs a document and --registry");
  if (!ui.empty() && ParseUiLevel(ui) == UiLevelNotSet) return Usage("--ui takes full, basic or silent");

  try {
    // Checked before any of them is used, so the message names the missing file. The machine
    // profile is optional, and empty when not given.
    for (const std::wstring& file : {document, registry, machine_profile})
      if (!file.empty() && !Tamlib::FileExists(file)) throw Tamlib::Error(L"Missing '" + file + L"'");
    Tamlib::UseRegistryExport(registry);
    if (!machine_profile.empty()) Tamlib::UseMachineProfile(machine_profile);

    // Declared before `loaded`, so it is destroyed after it and spans the document's whole life,
    // including the planning and printing.
    LoaderScope scope;
    ConfigFile loaded;
    loaded.LoadFile(document);
    UiLevelSettings().configured_level = loaded.ui_level;
    if (!ui.empty()) UiLevelSettings().override_level = ParseUiLevel(ui);

    Machine machine;
    machine.os_code = Tamlib::GetOperatingSystem();
    machine.os = Tamlib::GetOperatingSystemName(machine.os_code);
    machine.processor = Tamlib::GetProcessorArchitectureName(Tamlib::GetProcessorArchitecture());
    // The document says where its language comes from, so this has to wait until it is loaded.
    machine.lcid = Tamlib::GetLcid(loaded.lcid_type);

    Planner planner(machine);
    const std::vector<ConfigurationPlan> plans = planner.PlanDocument(document, loaded, L"", 0);
    const bool any_fits =
        std::any_of(plans.begin(), plans.end(), [](const ConfigurationPlan& plan) { return plan.fits; });
    // Printed before the outcome is judged, so the plan is on standard output even when the exit
    // code is 1.
    if (json)
      PrintJson(machine, plans, planner.Failed());
    else
      PrintText(machine, plans, planner.Failed());
    // Looks at the main document's configurations only. References are followed just from fitting
    // ones, so this case and a failed reference cannot both occur.
    if (!any_fits) {
      std::fprintf(stderr, "brantlow-pack: no configuration fits this machine; the run would end with -1\n");
      return 1;
    }
    if (planner.Failed()) {
      std::fprintf(stderr, "brantlow-pack: a reference cannot be followed; the run would stop before running anything\n");
      return 1;
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "brantlow-pack: %s\n", e.what());
    return 1;
  }
  return 0;
}

}  // namespace Brantlow::Pack
