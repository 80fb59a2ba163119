// The cabinet decompressor seam: the file decompression interface (FDI) of
// Cabinet.dll with its entry points, callbacks, notifications and error codes,
// and the C run-time file calls the extraction engine ends in.
//
// Windows loads Cabinet.dll from the system directory; Linux serves the same
// four entry points from a layer of ours over libmspack that keeps Cabinet.dll's
// behaviour: a copy extracts the files that begin in the cabinet it is given,
// follows NEXT_CABINET only to finish a file that spans into later cabinets,
// and announces each file continued from an earlier cabinet as a partial file.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "tamlib/folder_safety.h"

namespace Tamlib::Fdi {

// The structures are laid out as fdi.h lays them out, so the Windows build
// hands them to Cabinet.dll unchanged.

enum Error : int {
  ErrorNone = 0,
  ErrorCabinetNotFound = 1,
  ErrorNotACabinet = 2,
  ErrorUnknownCabinetVersion = 3,
  ErrorCorruptCabinet = 4,
  ErrorAllocFail = 5,
  ErrorBadCompressionType = 6,
  ErrorMdiFail = 7,
  ErrorTargetFile = 8,
  ErrorReserveMismatch = 9,
  ErrorWrongCabinet = 10,
  ErrorUserAbort = 11,
};

enum Notification : int {
  NotifyCabinetInfo = 0,
  NotifyPartialFile = 1,
  NotifyCopyFile = 2,
  NotifyCloseFileInfo = 3,
  NotifyNextCabinet = 4,
  NotifyEnumerate = 5,
};

struct ErrorRecord {
  int erfOper = 0;  // the FDI error code
  int erfType = 0;  // an extra number (a C run-time error), often 0
  int fError = 0;
};

struct NotificationRecord {
  int32_t cb;
  char* psz1;
  char* psz2;
  char* psz3;
  void* pv;
  intptr_t hf;
  uint16_t date;
  uint16_t time;
  uint16_t attribs;
  uint16_t setID;
  uint16_t iCabinet;
  uint16_t iFolder;
  int fdie;
};

struct CabinetInfo {
  int32_t cbCabinet;
  uint16_t cFolders;
  uint16_t cFiles;
  uint16_t setID;
  uint16_t iCabinet;
  int fReserve;
  int hasprev;
  int hasnext;
};

// Attribute bits of a file entry beyond the DOS ones.
inline constexpr uint16_t kAttributeNameIsUtf = 0x80;
// Folder indexes of files that span cabinets.
inline constexpr uint16_t kContinuedFromPrevious = 0xFFFD;
inline constexpr uint16_t kContinuedToNext = 0xFFFE;
inline constexpr uint16_t kContinuedPreviousAndNext = 0xFFFF;
inline constexpr int kCpu80386 = 1;

using AllocFn = void* (*)(uint32_t size);
using FreeFn = void (*)(void* memory);
using OpenFn = intptr_t (*)(char* name, int oflag, int pmode);
using ReadFn = uint32_t (*)(intptr_t handle, void* buffer, uint32_t size);
using WriteFn = uint32_t (*)(intptr_t handle, void* buffer, uint32_t size);
using CloseFn = int (*)(intptr_t handle);
using SeekFn = long (*)(intptr_t handle, long distance, int origin);
using NotifyFn = intptr_t (*)(Notification kind, NotificationRecord* record);
using DecryptFn = int (*)(void* record);
using Context = void*;

using CreateFn = Context (*)(AllocFn, FreeFn, OpenFn, ReadFn, WriteFn, CloseFn, SeekFn, int cpu, ErrorRecord*);
using CopyFn = int (*)(Context, char* cabinet, char* cabinet_path, int flags, NotifyFn, DecryptFn, void* user);
using IsCabinetFn = int (*)(Context, intptr_t handle, CabinetInfo*);
using DestroyFn = int (*)(Context);

struct Library {
  void* module = nullptr;
  CreateFn Create = nullptr;
  CopyFn Copy = nullptr;
  IsCabinetFn IsCabinet = nullptr;
  DestroyFn Destroy = nullptr;
};

// Loads the decompressor and its four entry points ("FDICreate", "FDICopy",
// "FDIIsCabinet", "FDIDestroy"). False, with the library left empty, when it
// cannot be loaded or one entry point is missing.
bool LoadDecompressor(Library& library);
void UnloadDecompressor(Library& library);

}  // namespace Tamlib::Fdi

namespace Tamlib::CabinetIo {

// The C run-time's open flags and permission bits, with Microsoft's values.
inline constexpr int kReadOnly = 0x0000;
inline constexpr int kWriteOnly = 0x0001;
inline constexpr int kReadWrite = 0x0002;
inline constexpr int kAppend = 0x0008;
inline constexpr int kRandom = 0x0010;
inline constexpr int kSequential = 0x0020;
inline constexpr int kCreate = 0x0100;
inline constexpr int kTruncate = 0x0200;
inline constexpr int kExclusive = 0x0400;
inline constexpr int kBinary = 0x8000;
inline constexpr int kPermissionRead = 0x0100;
inline constexpr int kPermissionWrite = 0x0080;

// _wopen/_read/_write/_close/_lseek: -1 (or (uint32_t)-1) on failure, the
// Windows error then in LastError().
intptr_t Open(const std::wstring& path, int oflag, int pmode);
uint32_t Read(intptr_t handle, void* buffer, uint32_t size);
uint32_t Write(intptr_t handle, const void* buffer, uint32_t size);
int Close(intptr_t handle);
long Seek(intptr_t handle, long distance, int origin);

// Sets creation and last-write time from a cabinet's DOS date and time, taken
// as local time unless `universal`. False when the file cannot be opened.
bool SetDosFileTime(const std::wstring& path, uint16_t date, uint16_t time, bool universal);
// Read-only, hidden, system and archive (the bits 0x27); Linux keeps read-only only.
bool SetAttributes(const std::wstring& path, uint16_t attributes);
// Both of the above through the handle of the file just written, before it is
// closed: no second open by name. False when they could not be set so; the
// caller then sets them by name.
bool StampOpenFile(intptr_t handle, uint16_t date, uint16_t time, bool universal, uint16_t attributes);

// What makes a folder or a file on the way unsafe (tamlib/folder_safety.h).
using Tamlib::SafetyProblem;
using Tamlib::Unsafe;
// "Unsafe folder '...': it is a link", and the like.
std::wstring SafetyProblemText(const SafetyProblem& problem);


// Opens `path` for writing in a folder CheckFolder accepted: creates it
// (never writable by group or others) or reuses a regular file of the running
// user's with no other hard link, read-only or not, from its start, cut to
// nothing when `truncate`. Never through a link, never blocking on a FIFO.
// A C run-time handle, or -1 with `problem` set or the Windows error in
// LastError(). `created` tells whether the file is new.
intptr_t OpenSafeFile(const std::wstring& path, bool truncate, SafetyProblem& problem, bool& created);

}  // namespace Tamlib::CabinetIo
