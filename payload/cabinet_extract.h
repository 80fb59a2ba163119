// Cabinet::CExtract: extracts a cabinet set into a folder through the FDI
// decompressor (Cabinet.dll, or our layer over libmspack on Linux). It supplies
// the file input and output, builds target paths, creates folders, restores
// times and attributes, follows the chain of cabinets, lets its user see and
// veto each file, and turns every failure into one code with a readable text.
//
// The cabinet is outside input and the target may lie where other users can
// write: names that leave the target, name devices or hold control characters
// are a corrupt cabinet; folders and files are opened without following a
// planted link (tamlib/cabinet.h); a file cut short by a failure is removed.
//
// An engine is bound to the thread that constructed it, and one thread holds at
// most one engine with a context at a time: the decompressor's callbacks carry
// no context and find their engine through a thread-local slot.
#pragma once
#include <cstdint>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "payload/read_ahead.h"
#include "tamlib/cabinet.h"
#include "tamlib/strings.h"

namespace Cabinet {

struct CabFileInfo {
  std::wstring file_name;        // without folder
  std::wstring relative_folder;  // inside the cabinet, ending in a separator, or empty
  std::wstring stored_name;      // as the cabinet stores it
  std::wstring full_folder;      // target directory + relative folder
  std::wstring full_path;        // full folder + file name
  uint32_t size = 0;
  uint64_t file_time = 0;  // the DOS stamp as a FILETIME, without time-zone conversion
  uint16_t attributes = 0;
};

struct ExtractNotifications {
  // True: extract the file; false: skip it.
  bool (*BeforeCopyFile)(const CabFileInfo& info, void* user) = nullptr;
  // `memory` is the file's bytes in memory mode, else null.
  void (*AfterCopyFile)(const std::wstring& full_path, const Tamlib::Bytes* memory, void* user) = nullptr;
  // Each folder (outermost first) and file the extraction creates on disk, as
  // soon as it exists, so that a caller can remove what a run left.
  void (*Created)(const std::wstring& path, bool folder, void* user) = nullptr;
};

// The engine's own error codes, beside the decompressor's 0 to 11.
enum OwnError : int {
  kErrorLoadLibrary = 1000,
  kErrorParameters = 1002,
  kErrorEncrypted = 1008,
  kErrorMemoryOverflow = 1009,
  kErrorForeignThread = 1011,
  kErrorSecondEngine = 1012,
};

class CExtract {
 public:
  CExtract();
  virtual ~CExtract();
  CExtract(const CExtract&) = delete;
  CExtract& operator=(const CExtract&) = delete;

  bool CreateContext();
  // Extracts the set that begins with `cabinet_path` into `target_directory`;
  // a target of "MEMORY\" (any case) extracts into a memory buffer instead.
  bool ExtractFile(const std::wstring& cabinet_path, const std::wstring& target_directory, void* user);
  std::wstring LastErrorText();
  bool CleanUp();

  // The file input and output the decompressor's callbacks end in; a derived
  // engine may redirect them.
  virtual void Abort() { abort_ = true; }
  virtual uint32_t Read(intptr_t handle, void* buffer, uint32_t size);
  virtual uint32_t Write(intptr_t handle, const void* buffer, uint32_t size);
  virtual int Close(intptr_t handle);
  virtual long Seek(intptr_t handle, long distance, int origin);
  virtual intptr_t Open(const std::wstring& path, int oflag, int pmode);

  ExtractNotifications notifications;

 private:
  struct ErrorState {
    Tamlib::Fdi::ErrorRecord fdi;
    std::wstring text;
    int own_code = 0;
    uint32_t own_windows = 0;
    std::wstring detail;  // a second line for a failure without a Windows number
  };

  static intptr_t OnNotify(Tamlib::Fdi::Notification kind, Tamlib::Fdi::NotificationRecord* record);
  static void* OnAlloc(uint32_t size);
  static void OnFree(void* memory);
  static intptr_t OnOpen(char* name, int oflag, int pmode);
  static uint32_t OnRead(intptr_t handle, void* buffer, uint32_t size);
  static uint32_t OnWrite(intptr_t handle, void* buffer, uint32_t size);
  static int OnClose(intptr_t handle);
  static long OnSeek(intptr_t handle, long distance, int origin);

  intptr_t Notify(Tamlib::Fdi::Notification kind, Tamlib::Fdi::NotificationRecord& record);
  intptr_t CopyFile(Tamlib::Fdi::NotificationRecord& record);
  intptr_t CloseFileInfo(Tamlib::Fdi::NotificationRecord& record);
  // The target paths of a stored name; false when the name would leave the target.
  bool TargetOf(const Tamlib::Fdi::NotificationRecord& record, CabFileInfo& info) const;
  uint32_t CreateFolder(const std::wstring& folder);
  void RemovePartialFile();
  uint32_t WriteOutput(const void* buffer, uint32_t size);
  bool FlushOutput();
  void SetOwnError(int code, uint32_t windows = 0);
  bool HasError() const;
  bool OnOwnerThread();
  struct OpenCabinet {
    intptr_t handle;
    ReadAhead reads;
  };
  std::vector<OpenCabinet>::iterator FindOpen(intptr_t handle);

  std::thread::id owner_;
  void* user_ = nullptr;
  std::wstring target_;
  wchar_t separator_ = L'\\';
  std::wstring next_cabinet_;
  std::wstring header_next_;
  bool memory_mode_ = false;
  Tamlib::Bytes memory_;
  uint32_t memory_declared_ = 0;
  uint64_t output_written_ = 0;  // bytes of the file being written, on disk or in memory
  uint32_t output_declared_ = 0;
  bool abort_ = false;
  bool out_of_memory_ = false;
  intptr_t output_ = -1;
  std::wstring output_path_;  // the file being written, until it is complete
  // The decompressor hands over one 32 KiB block at a time; gathered, they go
  // out in a few large writes (under Wine each write costs several system calls).
  std::vector<unsigned char> output_pending_;
  Tamlib::CabinetIo::SafetyProblem unsafe_;  // why the last create was refused
  std::wstring checked_folder_;  // the last folder found safe in this extraction
  std::vector<OpenCabinet> open_files_;  // cabinet handles and their reads
  ErrorState error_;
  Tamlib::Fdi::Library library_;
  Tamlib::Fdi::Context context_ = nullptr;
};

// The text of a code (0 to 11 or an own code); "Unknown error" for others.
std::wstring ErrorCodeText(int code);

}  // namespace Cabinet
