/*
 * Fills the check's inputs with the payload's file names and a function that finds its packages'
 * ProductCodes on demand. The names come from the table of contents. The codes are read from the
 * source files if the payload was packed from inputs; otherwise the segments are written to a
 * scratch folder and the packages extracted from them. An absent result means the codes could not
 * be determined, which differs from an empty list.
 */
#include "tools/payload_contents.h"

#include <memory>
#include <optional>

#include "payload/cabinet_extract.h"
#include "payload/payload_resources.h"
#include "tamlib/files.h"
#include "tamlib/guid.h"
#include "tamlib/package_info.h"
#include "tamlib/strings.h"
#include "tools/fs_path.h"
#include "tools/output_file.h"

namespace Brantlow::Pack {

namespace {

using Codes = std::optional<std::vector<std::wstring>>;

// Goes by the extension alone, ignoring ASCII case.
bool IsPackage(const std::wstring& name) { return Tamlib::EndsWith(Tamlib::AsciiUpper(name), L".MSI"); }

// The file names listed by the table of contents.
std::vector<std::wstring> PayloadFileNames(const std::vector<PackedResource>& payload) {
  std::vector<std::wstring> names;
  for (const PackedResource& entry : payload) {
    if (!Tamlib::EqualsIgnoreCase(entry.name, kCabListName)) continue;
    const Tamlib::Bytes data = LoadResourceData(entry.data);
    std::u16string text;
    // Joins little-endian byte pairs into UTF-16 units; an odd last byte is dropped.
    for (size_t i = 0; i + 1 < data.size(); i += 2) text += static_cast<char16_t>(data[i] | data[i + 1] << 8);
    const std::vector<std::wstring> lines =
        Tamlib::Split(Tamlib::ReplaceAll(Tamlib::FromUtf16(text), L"\r\n", L"\n"), L"\n");
    // The total, an empty line, then "name - size" per file.
    for (size_t i = 2; i < lines.size(); ++i) {
      // The last dash is the one before the size, so a name such as "a - b.msi" stays whole.
      const size_t dash = lines[i].rfind(L" - ");
      if (dash != std::wstring::npos) names.push_back(lines[i].substr(0, dash));
    }
  }
  return names;
}

// Packed from files: each package is read where it was packed from.
Codes SourceProductCodes(const PayloadOptions& options, const std::vector<std::wstring>& names) {
  std::vector<std::wstring> codes;
  for (const std::wstring& name : names) {
    if (!IsPackage(name)) continue;
    std::wstring code;
    for (const std::wstring& input : options.inputs) {
      const bool folder = Tamlib::DirectoryExists(input);
      // A folder's files are listed by their path relative to it, so joining the two leads back to
      // the source. A single file is listed by its bare name and must match it exactly.
      const std::wstring path = folder ? Tamlib::DirectoryCombine(input, name) : input;
      if (Tamlib::FileExists(path) && (folder || Tamlib::PathGetFileName(input) == name))
        code = Tamlib::PackageProductCode(path);
      // The first input that yields a code settles this name.
      if (!code.empty()) break;
    }
    if (code.empty()) return std::nullopt;  // then nothing can be said
    codes.push_back(code);
  }
  return codes;
}

// A private folder of ours, removed with what it holds.
class ScratchFolder {
 public:
  ScratchFolder()
      : path_(Tamlib::DirectoryCombine(Tamlib::TemporaryDirectory(), L"brantlow-pack-" + Tamlib::NewGuidText())) {
    // If this throws, the object was never constructed and its destructor does not run.
    Tamlib::DirectoryCreatePrivate(path_);
  }
  ~ScratchFolder() {
    // Cleanup may run while another exception is unwinding, so a failed deletion is dropped.
    try {
      Tamlib::DirectoryDelete(path_, Tamlib::DeleteFiles | Tamlib::DeleteSubdirectories | Tamlib::DeleteSelf);
    } catch (const std::exception&) {
    }
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  const std::wstring& Path() const { return path_; }

 private:
  std::wstring path_;
};

// Packed as cabinets: the segments are written out as the run writes them
// (SETUP_n.CAB, which the chain names) and only the packages are extracted,
// with the program's own extraction.
Codes CabinetProductCodes(const std::vector<PackedResource>& payload) {
  // Declared first, so the folder is deleted last on every way out, after the engine and the
  // output files are closed.
  ScratchFolder scratch;
  for (const PackedResource& segment : payload) {
    if (!Tamlib::EqualsIgnoreCase(segment.type, kCabResourceType)) continue;
    const std::wstring path = Tamlib::DirectoryCombine(scratch.Path(), segment.name + kCabFileSuffix);
    // Creates the empty file that OutputFile then opens.
    Tamlib::FileWriteAll(path, {});
    OutputFile out(FsPath(path));
    if (segment.data.file.empty())
      out.Write(segment.data.bytes);
    else
      out.Copy(segment.data.file, segment.data.offset, segment.data.size);
    // Flushing here makes a failed write throw; the stream's destructor would hide it.
    out.Flush();
  }
  std::vector<std::wstring> packages;
  {
    // The engine is confined to this block, so it is gone before the packages are opened.
    Cabinet::CExtract engine;
    engine.notifications.BeforeCopyFile = [](const Cabinet::CabFileInfo& info, void*) {
      return IsPackage(info.file_name);
    };
    engine.notifications.AfterCopyFile = [](const std::wstring& path, const Tamlib::Bytes*, void* user) {
      // user is the &packages given to ExtractFile, which is how the captureless callback reaches
      // the vector.
      static_cast<std::vector<std::wstring>*>(user)->push_back(path);
    };
    if (!engine.CreateContext() ||
        !engine.ExtractFile(Tamlib::DirectoryCombine(scratch.Path(), kFirstCabinet),
                            Tamlib::DirectoryCombine(scratch.Path(), L"files"), &packages))
      return std::nullopt;
    engine.CleanUp();
  }
  // The caller comes here only if the list names a package, so finding none means the codes are
  // unknown, not that there are none.
  if (packages.empty()) return std::nullopt;
  std::vector<std::wstring> codes;
  for (const std::wstring& package : packages) {
    codes.push_back(Tamlib::PackageProductCode(package));
    // One package without a code makes the whole answer unknown, as a partial list would look
    // complete.
    if (codes.back().empty()) return std::nullopt;
  }
  return codes;
}

}  // namespace

std::vector<PackedResource> CarriedPayload(std::vector<PackedResource> resources) {
  // Segments are kept by type alone, whatever their name; the list must match in both type and
  // name, since other resources may share its type.
  std::erase_if(resources, [](const PackedResource& resource) {
    return !Tamlib::EqualsIgnoreCase(resource.type, kCabResourceType) &&
           !(Tamlib::EqualsIgnoreCase(resource.type, kCabListType) &&
             Tamlib::EqualsIgnoreCase(resource.name, kCabListName));
  });
  return resources;
}

void DescribePayload(const PayloadOptions& options, std::vector<PackedResource> payload, CheckInputs& inputs) {
  // Set even for an empty payload: that its content is known is separate from what it contains.
  inputs.payload_known = true;
  inputs.payload_files = PayloadFileNames(payload);
  bool any_package = false;
  for (const std::wstring& name : inputs.payload_files) any_package = any_package || IsPackage(name);
  // A payload without packages installs its products some other way.
  if (!any_package) return;
  // Read once for all the documents one check is given.
  struct Source {
    PayloadOptions options;
    std::vector<PackedResource> payload;
    std::vector<std::wstring> names;
    bool read = false;
    Codes codes;
  };
  // Copies of the function share this one object, and with it the result. It owns its options and
  // resources, so the function can be called after the caller's are gone.
  auto source = std::make_shared<Source>(Source{options, std::move(payload), inputs.payload_files, false, {}});
  inputs.product_codes = [source]() -> Codes {
    if (source->read) return source->codes;
    // Set before the attempt, so a failure is remembered too and the extraction is not repeated.
    source->read = true;
    try {
      // Without inputs, the payload came from cabinets or from a packed stub, and the segments are
      // all there is to read.
      source->codes = source->options.inputs.empty() ? CabinetProductCodes(source->payload)
                                                     : SourceProductCodes(source->options, source->names);
    } catch (const std::exception&) {
      source->codes.reset();
    }
    return source->codes;
  };
}

}  // namespace Brantlow::Pack
