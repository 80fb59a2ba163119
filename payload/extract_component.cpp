#include "payload/extract_component.h"

#include <algorithm>
#include <set>

#include "base/session.h"
#include "base/variables.h"
#include "payload/cabinet_extract.h"
#include "payload/payload_resources.h"
#include "tamlib/cabinet.h"
#include "tamlib/error.h"
#include "tamlib/fault.h"
#include "tamlib/folder_safety.h"
#include "tamlib/log.h"
#include "tamlib/resource_view.h"
#include "tamlib/strings.h"

namespace Brantlow {

namespace {

// The engine's user parameter: where a file's status and what it created go,
// and the record of what the extraction writes into its folder.
struct ExtractionUser {
  std::function<void(const std::wstring&)> status;
  const std::function<void(const std::wstring&, bool)>& created;
  std::wstring folder;
  std::set<std::wstring> known_folders;  // levels inside `folder` already looked at
};

// Records the folders the engine is about to make for the file, outer ones
// first, and the file itself before it is opened: a file that fails half-way
// was still written by this run.
void RecordWrites(const Cabinet::CabFileInfo& info, ExtractionUser& user) {
  RunWrites& writes = Session().writes;
  const std::wstring& relative = info.relative_folder;
  const size_t target = info.full_folder.size() - relative.size();
  for (size_t end = 0; end < relative.size(); ++end) {
    if (relative[end] != L'\\' && relative[end] != L'/') continue;
    const std::wstring level = info.full_folder.substr(0, target + end);
    if (!user.known_folders.insert(level).second) continue;
    if (!Tamlib::DirectoryExists(level)) writes.SubfolderCreated(user.folder, level);
  }
  writes.FileWritten(user.folder, info.full_path);
}

namespace Io = Tamlib::CabinetIo;

// Segments go to their files in pieces straight from the mapped resource.
constexpr uint32_t kWritePiece = 1u << 20;

bool BeforeCopyFile(const Cabinet::CabFileInfo& info, void* user) {
  ExtractionUser& extraction = *static_cast<ExtractionUser*>(user);
  Tamlib::Log().Write(L"Extracting: " + info.full_path);
  extraction.status(info.file_name + L" - " + Tamlib::FormatBytes(info.size));
  RecordWrites(info, extraction);
  return true;  // every file is extracted
}

void Created(const std::wstring& path, bool folder, void* user) {
  const auto& created = static_cast<ExtractionUser*>(user)->created;
  if (created) created(path, folder);
}

void AfterCopyFile(const std::wstring& full_path, const Tamlib::Bytes*, void*) {
  Tamlib::Log().Write(L"Done: " + full_path);
}

// Closes a C run-time handle on every path.
class SegmentFile {
 public:
  explicit SegmentFile(intptr_t handle) : handle_(handle) {}
  ~SegmentFile() {
    if (handle_ != -1) Tamlib::CabinetIo::Close(handle_);
  }
  SegmentFile(const SegmentFile&) = delete;
  SegmentFile& operator=(const SegmentFile&) = delete;
  intptr_t handle() const { return handle_; }
  // Closes and deletes the file, as far as it can.
  void Remove(const std::wstring& path) {
    Tamlib::CabinetIo::Close(handle_);
    handle_ = -1;
    try {
      Tamlib::FileDelete(path);
    } catch (const std::exception&) {
    }
  }

 private:
  intptr_t handle_;
};

}  // namespace

ExtractComponent::~ExtractComponent() { JoinQuietly(); }

int32_t ExtractComponent::ExecOnThread() {
  ResolveCabPath();
  WriteSegments();
  ExtractCabinets();
  DeleteCabinets();
  return 0;
}

void ExtractComponent::ResolveCabPath() {
  Tamlib::Log().Write(L"Extracting CABs");
  std::wstring configured = cab_path.empty() ? ExpandVariables(L"#CABPATH") : cab_path;
  resolved_cab_path = ExpandVariables(configured);
  Tamlib::Log().Write(L"Cabpath: " + resolved_cab_path);
  const bool existed = Tamlib::DirectoryExists(resolved_cab_path);
  // Each level is opened without following a link another user planted; what
  // else goes wrong is left to DirectoryCreate to report in its own words.
  Io::SafetyProblem problem;
  uint32_t error = 0;
  auto report = [this](const std::wstring& folder) {
    if (on_created) on_created(folder, true);
  };
  if (!Tamlib::CheckFolder(resolved_cab_path, true, problem, error, report) && problem.kind != Io::Unsafe::None)
    throw Tamlib::Error(Io::SafetyProblemText(problem));
  Tamlib::DirectoryCreate(resolved_cab_path);
  if (!existed) Session().writes.FolderCreated(resolved_cab_path);
}

void ExtractComponent::WriteSegments() {
  const int count = CountCabSegments(module);
  uint64_t total = 0;
  for (int i = 1; i <= count; ++i) {
    std::wstring file = Tamlib::DirectoryCombine(resolved_cab_path, CabSegmentFileName(i));
    Tamlib::Log().Write(L"Extracting: " + file);
    // Truncated: a longer file of an earlier run must not leave its tail behind.
    Io::SafetyProblem problem;
    bool created = false;
    if (uint32_t fault = Tamlib::Fault::Check(Tamlib::Fault::Operation::FileOpen))
      throw Tamlib::SystemError(static_cast<int32_t>(fault), L"Error creating '" + file + L"'");
    SegmentFile out(Io::OpenSafeFile(file, true, problem, created));
    if (problem.kind != Io::Unsafe::None)
      throw Tamlib::Error(L"Error creating '" + file + L"': " + Io::SafetyProblemText(problem));
    if (out.handle() == -1) throw Tamlib::LastSystemError(L"Error creating '" + file + L"'");
    Session().writes.FileWritten(resolved_cab_path, file);
    if (created && on_created) on_created(file, false);
    OnStatus(L"Setup.cab - " + Tamlib::FormatString(L"%d%%", i * 100 / count));
    Tamlib::ResourceView segment(module, kCabResourceType, CabSegmentName(i));
    for (uint64_t done = 0; done < segment.size();) {
      uint32_t piece = static_cast<uint32_t>(std::min<uint64_t>(kWritePiece, segment.size() - done));
      const unsigned char* bytes = segment.Piece(done, piece);
      if (!bytes) throw Tamlib::LastSystemError(L"Missing " + std::wstring(kCabResourceType) + L" resource: " + CabSegmentName(i));
      uint32_t fault = Tamlib::Fault::Check(Tamlib::Fault::Operation::FileWrite);
      if (fault || Io::Write(out.handle(), bytes, piece) != piece) {
        uint32_t error = fault ? fault : Tamlib::LastError();
        out.Remove(file);  // a segment cut short is no cabinet of the set
        throw Tamlib::SystemError(static_cast<int32_t>(error), L"Error writing '" + CabSegmentFileName(i) + L"'");
      }
      done += piece;
    }
    total += segment.size();
    Tamlib::Log().Write(L"Extracted: " + CabSegmentName(i));
  }
  uint32_t shown = total > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(total);
  Tamlib::Log().Write(L"Extracted " + Tamlib::FormatBytes(shown) + L" from " + std::to_wstring(count) +
                      L" resource segment(s)");
}

void ExtractComponent::ExtractCabinets() {
  std::wstring cabinet = Tamlib::DirectoryCombine(resolved_cab_path, kFirstCabinet);
  Tamlib::Log().Write(L"Cabfile: " + cabinet);
  Cabinet::CExtract engine;
  ExtractionUser user{[this](const std::wstring& text) { OnStatus(text); }, on_created, resolved_cab_path, {}};
  engine.notifications.BeforeCopyFile = BeforeCopyFile;
  engine.notifications.AfterCopyFile = AfterCopyFile;
  engine.notifications.Created = Created;
  if (!engine.CreateContext()) throw Tamlib::Error(L"Error initializing cabinet.dll: " + engine.LastErrorText());
  if (!engine.ExtractFile(cabinet, resolved_cab_path, &user))
    throw Tamlib::Error(L"Error extracting '" + cabinet + L"': " + engine.LastErrorText());
  Tamlib::Log().Write(L"Extracted CAB: " + cabinet);
}

void ExtractComponent::DeleteCabinets() {
  const int count = CountCabSegments(module);
  // Past the segments too: cabinet files an earlier, longer payload left behind.
  for (int i = 1;; ++i) {
    std::wstring file = Tamlib::DirectoryCombine(resolved_cab_path, CabSegmentFileName(i));
    if (!Tamlib::FileExists(file)) {
      if (i > count) break;
      continue;
    }
    Tamlib::Log().Write(L"Deleting: " + file);
    Tamlib::FileDelete(file);
  }
  Tamlib::Log().Write(L"Deleted " + std::to_wstring(count) + L" CAB file(s)");
}

bool ExtractPayloadTo(const std::wstring& cab_path, IExtractStatusSink* sink,
                      const std::function<void(ExtractCabProcessor&)>& while_running, Tamlib::ModuleHandle module) {
  if (CountCabSegments(module) == 0) return false;
  ExtractCabProcessor processor(module, sink);
  processor.cab_path = cab_path;
  processor.Start();
  if (while_running) while_running(processor);
  processor.Wait();
  return true;
}

}  // namespace Brantlow
