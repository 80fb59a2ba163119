#include "payload/cabinet_extract.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "tamlib/error.h"
#include "tamlib/fault.h"
#include "tamlib/files.h"
#include "tamlib/folder_safety.h"

namespace Cabinet {

namespace Fdi = Tamlib::Fdi;
namespace Io = Tamlib::CabinetIo;

namespace {

// The engine active on this thread: the decompressor's callbacks carry no context.
thread_local CExtract* t_engine = nullptr;

constexpr uint32_t kFailed = static_cast<uint32_t>(-1);
constexpr intptr_t kFirstMemoryHandle = static_cast<intptr_t>(0xFF000000u);
constexpr size_t kMaxFolderPath = 999;
constexpr size_t kWriteBehind = 256 * 1024;
constexpr uint16_t kAttributeUniversalTime = 0x100;
constexpr uint16_t kAttributeMask = 0x27;  // read-only, hidden, system, archive

constexpr uint32_t kWinOutOfMemory = 14;
constexpr uint32_t kWinFilenameTooLong = 206;

const struct {
  int code;
  const wchar_t* text;
} kErrorTexts[] = {
    {0, L"Success"},
    {1, L"Cabinet file (or part of splitted CAB) not found"},
    {2, L"The file is not a cabinet"},
    {3, L"Unknown cabinet version"},
    {4, L"Corrupt cabinet"},
    {5, L"Memory allocation failed"},
    {6, L"Unknown compression type"},
    {7, L"Failure decompressing data"},
    {8, L"Failure writing to target file"},
    {9, L"Cabinets in set have different RESERVE sizes"},
    {10, L"Cabinet returned on fdintNEXT_CABINET is incorrect"},
    {11, L"User aborted"},
    {kErrorLoadLibrary, L"Could not load Cabinet.dll"},
    {kErrorParameters, L"Invalid parameters passed to extraction function. Read the documentation!"},
    {kErrorEncrypted, L"The CAB archive is encrypted but no decryption key was set."},
    {kErrorMemoryOverflow, L"Invalid CAB file: Extracted file is longer than declared in fdintCOPY_FILE"},
    {kErrorForeignThread, L"Cabinet.dll does not support calling the same CAB context from two different threads."},
    {kErrorSecondEngine,
     L"There must be only one CExtract instance per thread at the same time! Call CleanUp() before you use "
     L"another instance in the same thread!"},
};

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

size_t LastSeparator(const std::wstring& path) { return path.find_last_of(L"\\/"); }

// Names come as raw bytes: UTF-8 when the entry says so, else each byte is the
// Latin-1 character of that code, whatever the system's code page.
std::wstring DecodeName(const char* name, bool utf8) {
  if (!name) return {};
  if (utf8) return Tamlib::ToWide(name, Tamlib::CodePage::Utf8);
  std::wstring text;
  for (const char* p = name; *p; ++p) text += static_cast<wchar_t>(static_cast<unsigned char>(*p));
  return text;
}

// Windows opens these as devices whatever the folder or extension.
bool IsDeviceName(const std::wstring& part) {
  std::wstring base = part.substr(0, part.find(L'.'));
  while (!base.empty() && base.back() == L' ') base.pop_back();
  static const wchar_t* const kDevices[] = {L"CON", L"PRN", L"AUX", L"NUL"};
  for (const wchar_t* device : kDevices)
    if (Tamlib::EqualsIgnoreCase(base, device)) return true;
  if (base.size() != 4 || base[3] < L'1' || base[3] > L'9') return false;
  std::wstring stem = base.substr(0, 3);
  return Tamlib::EqualsIgnoreCase(stem, L"COM") || Tamlib::EqualsIgnoreCase(stem, L"LPT");
}

bool IsControl(wchar_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

// A stored name is outside input: one that is absolute, names a drive or a
// stream, or climbs with ".." would write outside the target folder; a device
// name would write nowhere, and a control character forge log lines.
bool IsSafeRelativeName(const std::wstring& name) {
  if (name.empty() || IsSeparator(name[0]) || name.find(L':') != std::wstring::npos) return false;
  for (wchar_t c : name)
    if (IsControl(c)) return false;
  size_t start = 0;
  while (start <= name.size()) {
    size_t end = name.find_first_of(L"\\/", start);
    if (end == std::wstring::npos) end = name.size();
    std::wstring part = name.substr(start, end - start);
    // Windows drops trailing dots and blanks, so ". ." and "..." may mean "..".
    size_t dots = 0;
    bool only_dots_and_blanks = !part.empty();
    for (wchar_t c : part) {
      if (c == L'.') ++dots;
      else if (c != L' ') only_dots_and_blanks = false;
    }
    if (only_dots_and_blanks && dots >= 2) return false;
    if (IsDeviceName(part)) return false;
    start = end + 1;
  }
  return true;
}

int64_t DaysFromCivil(int year, unsigned month, unsigned day) {
  year -= month <= 2;
  const int64_t era = (year >= 0 ? year : year - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(year - era * 400);
  const unsigned doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

// DosDateTimeToFileTime: 100-nanosecond units since 1601, no time zone.
uint64_t DosToFileTime(uint16_t date, uint16_t time) {
  unsigned month = (date >> 5) & 15, day = date & 31;
  if (month < 1 || month > 12 || day < 1) return 0;
  int64_t days = DaysFromCivil(1980 + (date >> 9), month, day) - DaysFromCivil(1601, 1, 1);
  int64_t seconds = days * 86400 + (time >> 11) * 3600 + ((time >> 5) & 63) * 60 + (time & 31) * 2;
  return static_cast<uint64_t>(seconds) * 10000000u;
}

}  // namespace

std::wstring ErrorCodeText(int code) {
  for (const auto& entry : kErrorTexts)
    if (entry.code == code) return entry.text;
  return L"Unknown error";
}

CExtract::CExtract() : owner_(std::this_thread::get_id()) { open_files_.reserve(4); }

CExtract::~CExtract() {
  CleanUp();
  Fdi::UnloadDecompressor(library_);
}

bool CExtract::OnOwnerThread() {
  if (std::this_thread::get_id() == owner_) return true;
  // Only the error record is touched, so a foreign caller changes nothing else.
  error_.own_code = kErrorForeignThread;
  return false;
}

void CExtract::SetOwnError(int code, uint32_t windows) {
  error_.own_code = code;
  error_.own_windows = windows;
  error_.detail.clear();
}

bool CExtract::HasError() const { return error_.fdi.fError || error_.own_code || error_.own_windows; }

bool CExtract::CreateContext() {
  if (!OnOwnerThread()) return false;
  if (t_engine && t_engine != this) {
    SetOwnError(kErrorSecondEngine);
    return false;
  }
  t_engine = this;
  error_ = {};
  if (context_) return false;
  if (!library_.module && !Fdi::LoadDecompressor(library_)) {
    library_ = {};
    SetOwnError(kErrorLoadLibrary);
    return false;
  }
  context_ = library_.Create(OnAlloc, OnFree, OnOpen, OnRead, OnWrite, OnClose, OnSeek, Fdi::kCpu80386,
                             &error_.fdi);
  return context_ != nullptr;
}

bool CExtract::ExtractFile(const std::wstring& cabinet_path, const std::wstring& target_directory, void* user) {
  if (!OnOwnerThread() || !context_) return false;
  user_ = user;
  abort_ = false;
  out_of_memory_ = false;
  output_ = -1;
  output_path_.clear();
  checked_folder_.clear();
  error_ = {};
  open_files_.clear();

  // Target paths keep the separator the target is written with.
  target_ = target_directory;
  separator_ = target_.find(L'\\') == std::wstring::npos && target_.find(L'/') != std::wstring::npos ? L'/' : L'\\';
  if (target_.size() > 1 && !IsSeparator(target_.back())) target_ += separator_;
  memory_mode_ = Tamlib::EqualsIgnoreCase(target_, L"MEMORY\\") || Tamlib::EqualsIgnoreCase(target_, L"MEMORY/");

  size_t split = LastSeparator(cabinet_path);
  std::wstring directory = split == std::wstring::npos ? L"" : cabinet_path.substr(0, split + 1);
  std::wstring name = split == std::wstring::npos ? cabinet_path : cabinet_path.substr(split + 1);
  if (target_.size() <= 2 || directory.size() <= 1 || name.size() <= 1) {
    SetOwnError(kErrorParameters);
    return false;
  }

  // Each copy extracts the files that begin in its cabinet. The next one is the
  // cabinet the decompressor reached while finishing a spanning file; when no
  // file spans, it is the one the cabinet's header names, so a set whose files
  // end on a cabinet boundary is extracted whole as well.
  std::string directory_utf8 = Tamlib::ToUtf8(directory);
  std::vector<std::wstring> copied;
  std::wstring current = name;
  for (;;) {
    copied.push_back(current);
    next_cabinet_ = current;
    header_next_.clear();
    std::string name_utf8 = Tamlib::ToUtf8(current);
    bool ok = library_.Copy(context_, name_utf8.data(), directory_utf8.data(), 0, OnNotify, nullptr, this);
    if (out_of_memory_) throw Tamlib::Error(L"Fatal error: Out of memory!");
    if (!ok) break;
    std::wstring next = !Tamlib::EqualsIgnoreCase(next_cabinet_, current) ? next_cabinet_ : header_next_;
    bool seen = next.empty();
    for (const std::wstring& done : copied) seen = seen || Tamlib::EqualsIgnoreCase(done, next);
    if (seen) break;  // the end of the set, or a chain that loops
    current = next;
  }

  if (output_ != -1) {
    Close(output_);
    output_ = -1;
  }
  // A decompressor that finishes the copy anyway must not make an abort look
  // like success.
  if (abort_ && !HasError()) SetOwnError(Fdi::ErrorUserAbort);
  if (HasError()) RemovePartialFile();
  output_path_.clear();
  return !HasError();
}

// A file cut short by a failure is no file of the payload: it goes, the
// complete ones stay.
void CExtract::RemovePartialFile() {
  if (output_path_.empty()) return;
  try {
    Tamlib::FileDelete(output_path_);
  } catch (const std::exception&) {
    // The partial file stays; the failure itself is already recorded.
  }
}

std::wstring CExtract::LastErrorText() {
  if (!HasError()) return L"Success";
  int code = error_.own_code ? error_.own_code : error_.fdi.erfOper;
  uint32_t windows = error_.own_windows ? error_.own_windows : static_cast<uint32_t>(error_.fdi.erfType);
  std::wstring text = ErrorCodeText(code);
  if (windows != 0) {
    std::wstring description = Tamlib::SystemMessageText(static_cast<int32_t>(windows));
    if (description == Tamlib::FormatString(L"0x%x", windows))
      description = L"Microsoft has no explanation for this error code.";
    text = Tamlib::FormatString(L"%ls\nError %d: %ls", text.c_str(), static_cast<int>(windows),
                                description.substr(0, 2000).c_str());
  } else if (!error_.detail.empty()) {
    text += L"\n" + error_.detail;
  }
  error_.text = text;
  return text;
}

bool CExtract::CleanUp() {
  if (!OnOwnerThread()) return false;
  if (t_engine == this) t_engine = nullptr;  // another engine may take the thread now
  if (!context_) return true;
  bool destroyed = library_.Destroy(context_) != 0;
  context_ = nullptr;
  memory_ = {};
  return destroyed;
}

// The C run-time calls, with the replacement of a read-only file.

uint32_t CExtract::Read(intptr_t handle, void* buffer, uint32_t size) { return Io::Read(handle, buffer, size); }
uint32_t CExtract::Write(intptr_t handle, const void* buffer, uint32_t size) {
  if (Tamlib::Fault::Check(Tamlib::Fault::Operation::FileWrite)) return kFailed;
  return Io::Write(handle, buffer, size);
}
int CExtract::Close(intptr_t handle) { return Io::Close(handle); }
long CExtract::Seek(intptr_t handle, long distance, int origin) { return Io::Seek(handle, distance, origin); }
// A file is created in a folder that CreateFolder found safe, never through a
// link, and replaces a read-only file of the same name.
intptr_t CExtract::Open(const std::wstring& path, int oflag, int pmode) {
  if (!(oflag & Io::kCreate)) return Io::Open(path, oflag, pmode);
  bool created = false;
  intptr_t handle = Io::OpenSafeFile(path, (oflag & Io::kTruncate) != 0, unsafe_, created);
  if (created && notifications.Created) notifications.Created(path, false, user_);
  return handle;
}

std::vector<CExtract::OpenCabinet>::iterator CExtract::FindOpen(intptr_t handle) {
  auto it = open_files_.begin();
  while (it != open_files_.end() && it->handle != handle) ++it;
  return it;
}

// Callbacks of the decompressor. No exception may cross into it: running out
// of memory is noted, aborts the copy and is raised once it has returned.

void* CExtract::OnAlloc(uint32_t size) { return std::malloc(size ? size : 1); }
void CExtract::OnFree(void* memory) { std::free(memory); }

intptr_t CExtract::OnOpen(char* name, int oflag, int pmode) {
  CExtract* engine = t_engine;
  if (!engine) return -1;
  try {
    std::wstring path = Tamlib::ToWide(name, Tamlib::CodePage::Utf8);
    intptr_t handle = engine->Open(path, oflag, Io::kPermissionRead);
    if (handle == -1) return -1;
    if (oflag & (Io::kWriteOnly | Io::kReadWrite)) {
      engine->output_ = handle;
      engine->output_path_ = path;
    } else {
      auto read = [engine, handle](void* buffer, uint32_t size) { return engine->Read(handle, buffer, size); };
      auto seek = [engine, handle](long distance, int origin) { return engine->Seek(handle, distance, origin); };
      engine->open_files_.push_back({handle, ReadAhead(read, seek)});
    }
    return handle;
  } catch (const std::bad_alloc&) {
    engine->out_of_memory_ = true;
  } catch (const std::exception&) {
  }
  return -1;
}

uint32_t CExtract::OnRead(intptr_t handle, void* buffer, uint32_t size) {
  CExtract* engine = t_engine;
  if (!engine) return kFailed;
  auto entry = engine->FindOpen(handle);
  const bool cabinet = entry != engine->open_files_.end();
  bool at_start = cabinet && entry->reads.position() == 0;
  uint32_t done = cabinet ? entry->reads.Read(buffer, size) : engine->Read(handle, buffer, size);
  if (done == kFailed) return kFailed;
  if (at_start && done >= 4) {
    if (std::memcmp(buffer, "CRYP", 4) == 0) {
      engine->SetOwnError(kErrorEncrypted);
      return kFailed;
    }
    if (std::memcmp(buffer, "MSCF", 4) != 0) {
      engine->SetOwnError(Fdi::ErrorNotACabinet);
      return kFailed;
    }
  }
  return done;
}

uint32_t CExtract::OnWrite(intptr_t handle, void* buffer, uint32_t size) {
  CExtract* engine = t_engine;
  if (!engine) return kFailed;
  if (!engine->memory_mode_) {
    if (handle == engine->output_) return engine->WriteOutput(buffer, size);
    return engine->Write(handle, buffer, size);
  }
  if (size > engine->memory_declared_ - engine->memory_.size()) {
    engine->SetOwnError(kErrorMemoryOverflow);
    return kFailed;
  }
  const auto* bytes = static_cast<const unsigned char*>(buffer);
  engine->memory_.insert(engine->memory_.end(), bytes, bytes + size);
  return size;
}

// Taken into the pending bytes; a write that fails surfaces at the next
// block or when the file is complete, and fails the file as it would have.
// Both decompressors then report "Failure writing to target file".
uint32_t CExtract::WriteOutput(const void* buffer, uint32_t size) {
  const auto* bytes = static_cast<const unsigned char*>(buffer);
  try {
    output_pending_.insert(output_pending_.end(), bytes, bytes + size);
  } catch (const std::bad_alloc&) {
    out_of_memory_ = true;
    return kFailed;
  }
  if (output_pending_.size() >= kWriteBehind && !FlushOutput()) return kFailed;
  output_written_ += size;
  return size;
}

bool CExtract::FlushOutput() {
  size_t done = 0;
  while (done < output_pending_.size()) {
    const uint32_t piece = static_cast<uint32_t>(output_pending_.size() - done);
    const uint32_t written = Write(output_, output_pending_.data() + done, piece);
    if (written == kFailed || written == 0) {
      // Said here: Cabinet.dll calls a failed write a corrupt cabinet.
      if (!HasError()) SetOwnError(Fdi::ErrorTargetFile, Tamlib::LastError());
      output_pending_.clear();
      return false;
    }
    done += written;
  }
  output_pending_.clear();
  return true;
}

int CExtract::OnClose(intptr_t handle) {
  CExtract* engine = t_engine;
  if (!engine || handle < 1) return 0;
  if (handle == engine->output_) engine->output_pending_.clear();  // the file is given up
  int result = engine->Close(handle);
  auto entry = engine->FindOpen(handle);
  if (entry != engine->open_files_.end()) engine->open_files_.erase(entry);
  if (handle == engine->output_) engine->output_ = -1;
  return result;
}

long CExtract::OnSeek(intptr_t handle, long distance, int origin) {
  CExtract* engine = t_engine;
  if (!engine) return -1;
  auto entry = engine->FindOpen(handle);
  if (entry != engine->open_files_.end()) return entry->reads.Seek(distance, origin);
  return engine->Seek(handle, distance, origin);
}

intptr_t CExtract::OnNotify(Fdi::Notification kind, Fdi::NotificationRecord* record) {
  CExtract* engine = t_engine;
  if (!engine || !record) return -1;
  try {
    return engine->Notify(kind, *record);
  } catch (const std::bad_alloc&) {
    engine->out_of_memory_ = true;
  } catch (const std::exception&) {
    engine->SetOwnError(Fdi::ErrorUserAbort);
  }
  return -1;
}

intptr_t CExtract::Notify(Fdi::Notification kind, Fdi::NotificationRecord& record) {
  if (abort_) return -1;
  switch (kind) {
    case Fdi::NotifyCabinetInfo:
      header_next_ = DecodeName(record.psz1, true);
      return 0;
    case Fdi::NotifyCopyFile: return CopyFile(record);
    case Fdi::NotifyCloseFileInfo: return CloseFileInfo(record);
    case Fdi::NotifyNextCabinet:
      if (record.fdie != Fdi::ErrorNone) {
        SetOwnError(record.fdie);
        return -1;
      }
      next_cabinet_ = DecodeName(record.psz1, true);
      return 0;
    default: return 0;  // partial files are never extracted; enumeration needs nothing
  }
}

bool CExtract::TargetOf(const Fdi::NotificationRecord& record, CabFileInfo& info) const {
  info.stored_name = DecodeName(record.psz1, (record.attribs & Fdi::kAttributeNameIsUtf) != 0);
  if (!IsSafeRelativeName(info.stored_name)) return false;
  std::wstring name = info.stored_name;
  for (wchar_t& c : name)
    if (IsSeparator(c)) c = separator_;
  size_t split = LastSeparator(name);
  info.relative_folder = split == std::wstring::npos ? L"" : name.substr(0, split + 1);
  info.file_name = split == std::wstring::npos ? name : name.substr(split + 1);
  info.full_folder = target_ + info.relative_folder;
  info.full_path = info.full_folder + info.file_name;
  info.size = static_cast<uint32_t>(record.cb);
  info.file_time = DosToFileTime(record.date, record.time);
  info.attributes = record.attribs;
  return !info.file_name.empty();
}

intptr_t CExtract::CopyFile(Fdi::NotificationRecord& record) {
  CabFileInfo info;
  if (!TargetOf(record, info)) {
    SetOwnError(Fdi::ErrorCorruptCabinet);
    return -1;
  }
  if (notifications.BeforeCopyFile && !notifications.BeforeCopyFile(info, user_)) return 0;
  if (memory_mode_) {
    // The buffer grows with the data: the declared size is outside input.
    memory_.clear();
    memory_declared_ = info.size;
    output_declared_ = info.size;
    intptr_t handle = kFirstMemoryHandle;
    while (FindOpen(handle) != open_files_.end()) ++handle;
    return handle;
  }
  unsafe_ = {};
  uint32_t error = CreateFolder(info.full_folder);
  intptr_t handle = -1;
  if (!error && unsafe_.kind == Io::Unsafe::None) error = Tamlib::Fault::Check(Tamlib::Fault::Operation::FileOpen);
  if (!error && unsafe_.kind == Io::Unsafe::None) {
    handle = Open(info.full_path, Io::kBinary | Io::kSequential | Io::kTruncate | Io::kCreate | Io::kWriteOnly,
                  Io::kPermissionRead | Io::kPermissionWrite);
    if (handle == -1) error = Tamlib::LastError();
  }
  if (unsafe_.kind != Io::Unsafe::None) {
    SetOwnError(Fdi::ErrorTargetFile);
    error_.detail = Io::SafetyProblemText(unsafe_);
    return -1;
  }
  if (handle == -1) {
    SetOwnError(Fdi::ErrorTargetFile, error ? error : kWinOutOfMemory);
    return -1;
  }
  output_ = handle;
  output_path_ = info.full_path;
  output_written_ = 0;
  output_pending_.clear();
  output_declared_ = info.size;
  return handle;
}

intptr_t CExtract::CloseFileInfo(Fdi::NotificationRecord& record) {
  CabFileInfo info;
  if (!TargetOf(record, info)) {
    SetOwnError(Fdi::ErrorCorruptCabinet);
    return -1;
  }
  // A decompressor that ends a file before its declared size has read a
  // corrupt cabinet: the short file is not the payload's.
  uint64_t written = memory_mode_ ? memory_.size() : output_written_;
  if (written != output_declared_) {
    if (!memory_mode_ && record.hf == output_) {
      output_pending_.clear();
      Close(record.hf);
      output_ = -1;
    }
    if (!HasError()) SetOwnError(Fdi::ErrorCorruptCabinet);  // else the cause is known already
    abort_ = true;
    return 0;  // Cabinet.dll stops at FALSE here, and goes on after -1
  }
  if (!memory_mode_) {
    const bool ours = record.hf == output_;
    // The last bytes go out before the file's times are set; an abort asked
    // for while they were written leaves the file incomplete, as before.
    if (ours && (!FlushOutput() || abort_)) {
      Close(record.hf);
      output_ = -1;
      abort_ = true;
      return 0;
    }
    const bool universal = (record.attribs & kAttributeUniversalTime) != 0;
    const uint16_t attributes = record.attribs & kAttributeMask;
    // Through the handle still open where it can: opening the file twice more
    // by name costs more than the write of a small file.
    const bool stamped = ours && Io::StampOpenFile(record.hf, record.date, record.time, universal, attributes);
    Close(record.hf);
    if (ours) {
      output_ = -1;
      output_path_.clear();
    }
    if (!stamped && Io::SetDosFileTime(info.full_path, record.date, record.time, universal))
      Io::SetAttributes(info.full_path, attributes);
  }
  if (notifications.AfterCopyFile) notifications.AfterCopyFile(info.full_path, memory_mode_ ? &memory_ : nullptr, user_);
  return 1;
}

// Creates the folder and every missing level above it, each opened without
// following a planted link; 0, a Windows error, or a problem in unsafe_.
uint32_t CExtract::CreateFolder(const std::wstring& folder) {
  if (folder.size() > kMaxFolderPath) return kWinFilenameTooLong;
  uint32_t error = 0;
  auto report = [this](const std::wstring& level) {
    if (notifications.Created) notifications.Created(level, true, user_);
  };
  // Files of one folder come one after another; a folder found safe can be
  // changed only by this user or the system, so it is checked once.
  if (folder == checked_folder_) return 0;
  if (Tamlib::CheckFolder(folder, true, unsafe_, error, report)) {
    checked_folder_ = folder;
    return 0;
  }
  checked_folder_.clear();
  return unsafe_.kind != Io::Unsafe::None ? 0 : error ? error : kWinOutOfMemory;
}

}  // namespace Cabinet
