// Files, directories and paths: the algorithms and messages both platforms
// share, over the platform calls of files_platform.h.
#include "tamlib/files.h"

#include "tamlib/error.h"
#include "tamlib/fault.h"
#include "tamlib/platform/files_platform.h"

namespace Tamlib {
namespace {

// Windows' path limit, in UTF-16 units with the terminator.
constexpr size_t kMaxPath = 260;

std::wstring Quoted(const std::wstring& text) { return L"\"" + text + L"\""; }

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

// The last "\", else the last "/".
size_t LastSeparator(const std::wstring& path) {
  size_t found = path.rfind(L'\\');
  return found != std::wstring::npos ? found : path.rfind(L'/');
}

bool FitsPathBuffer(const std::wstring& path) { return ToUtf16(path).size() < kMaxPath; }

using PathQuery = bool (*)(std::wstring&, uint32_t&);

std::wstring QueryPath(PathQuery query, const wchar_t* context) {
  std::wstring path;
  uint32_t error = 0;
  if (!query(path, error)) throw SystemError(static_cast<int32_t>(error), context);
  if (!FitsPathBuffer(path)) throw SystemError(Win32Error::InsufficientBuffer, context);
  return path;
}

// FileExists and DirectoryExists: a missing file or folder is no error.
bool QueryKind(const std::wstring& path, bool& directory) {
  uint32_t error = 0;
  if (Platform::QueryAttributes(path, directory, error)) return true;
  if (error == Win32Error::FileNotFound || error == Win32Error::PathNotFound) return false;
  throw SystemError(static_cast<int32_t>(error), L"GetFileAttributesW: " + path);
}

}  // namespace

bool FileExists(const std::wstring& path) {
  bool directory = false;
  return QueryKind(path, directory) && !directory;
}

bool DirectoryExists(const std::wstring& path) {
  bool directory = false;
  return QueryKind(path, directory) && directory;
}

uint32_t FileSize(const std::wstring& path) {
  uint64_t size = 0;
  uint32_t error = 0;
  if (!Platform::QueryFileSize(path, size, error))
    throw SystemError(static_cast<int32_t>(error), L"Error getting file attributes of " + path);
  if (size >> 32)
    throw Error(L"File " + path + L" is > 2GB (" + FormatString(L"%u", unsigned(size >> 32)) + L")");
  return static_cast<uint32_t>(size);
}

// Sizes from 2 GiB up to 4 GiB are read like any other: returning an empty
// buffer for them would pass off a failed read as an empty file.
Bytes FileReadAll(const std::wstring& path) {
  const uint32_t size = FileSize(path);
  if (size == 0) return {};
  uint32_t error = 0;
  std::unique_ptr<Platform::OpenedFile> file = Platform::OpenedFile::ForReading(path, error);
  if (!file) throw SystemError(static_cast<int32_t>(error), L"Error opening " + Quoted(path));
  Bytes data(size);
  size_t done = 0;
  if (!file->Read(data.data(), data.size(), done, error))
    throw SystemError(static_cast<int32_t>(error), L"Error reading " + Quoted(path));
  if (done != data.size()) throw Error(L"Invalid number of bytes read from " + Quoted(path));
  return data;
}

void FileWriteAll(const std::wstring& path, const Bytes& data) {
  uint32_t error = Fault::Check(Fault::Operation::FileOpen);
  std::unique_ptr<Platform::OpenedFile> file = error ? nullptr : Platform::OpenedFile::ForWriting(path, error);
  if (!file) throw SystemError(static_cast<int32_t>(error), L"Error opening " + path);
  if (data.empty()) return;
  size_t done = 0;
  if ((error = Fault::Check(Fault::Operation::FileWrite)) || !file->Write(data.data(), data.size(), done, error))
    throw SystemError(static_cast<int32_t>(error),
                      FormatString(L"Error writing %u byte(s) to ", unsigned(data.size())) + Quoted(path));
  if (done != data.size()) throw Error(L"Invalid number of bytes written.");
}

void FileDelete(const std::wstring& path) {
  uint32_t error = 0;
  if (!Platform::RemoveFile(path, error))
    throw SystemError(static_cast<int32_t>(error), L"Error deleting " + Quoted(path));
}

void FileCopy(const std::wstring& source, const std::wstring& destination) {
  uint32_t error = Fault::Check(Fault::Operation::FileWrite);
  if (error || !Platform::CopyNewFile(source, destination, error))
    throw SystemError(static_cast<int32_t>(error), L"Error copying " + Quoted(source) + L" to " + Quoted(destination));
}

// The destination goes first only when there is a source to take its place:
// a move that cannot happen must not cost the destination.
void FileMove(const std::wstring& source, const std::wstring& destination) {
  if (FileExists(destination) && FileExists(source)) FileDelete(destination);
  uint32_t error = Fault::Check(Fault::Operation::FileRename);
  if (error || !Platform::RenameFile(source, destination, error))
    throw SystemError(static_cast<int32_t>(error), L"Error moving " + Quoted(source) + L" to " + Quoted(destination));
}

std::wstring FileTemporaryName() {
  std::wstring path;
  uint32_t error = 0;
  if (!Platform::CreateUniqueFile(TemporaryDirectory(), L"br", path, error))
    throw SystemError(static_cast<int32_t>(error), L"GetTempFileNameW");
  return path;
}

std::wstring PathGetDirectory(const std::wstring& path) {
  const std::wstring url = L"file://";
  if (StartsWith(path, url)) return url + PathGetDirectory(path.substr(url.size()));
  const size_t separator = LastSeparator(path);
  return separator == std::wstring::npos ? std::wstring() : path.substr(0, separator + 1);
}

std::wstring PathGetFileName(const std::wstring& path) {
  const size_t separator = LastSeparator(path);
  return separator == std::wstring::npos ? path : path.substr(separator + 1);
}

std::wstring DirectoryCombine(const std::wstring& directory, const std::wstring& relative) {
  std::wstring result;
  if (!Platform::CombinePaths(directory.empty() ? nullptr : &directory, relative.empty() ? nullptr : &relative,
                              result) ||
      !FitsPathBuffer(result))
    throw Error(L"Error combining " + Quoted(directory) + L" and " + Quoted(relative));
  return result;
}

std::wstring ModuleFileName() { return QueryPath(Platform::QueryModuleFileName, L"GetModuleFileNameW"); }
std::wstring ModuleDirectory() { return PathGetDirectory(ModuleFileName()); }
std::wstring TemporaryDirectory() { return QueryPath(Platform::QueryTemporaryDirectory, L"GetTempPathW"); }
std::wstring CurrentDirectory() {
  return QueryPath(Platform::QueryCurrentDirectory, L"Error in GetCurrentDirectoryW");
}
std::wstring SystemDirectory() { return QueryPath(Platform::QuerySystemDirectory, L"GetSystemDirectoryW"); }
std::wstring WindowsDirectory() { return QueryPath(Platform::QueryWindowsDirectory, L"GetWindowsDirectoryW"); }
std::wstring SystemWindowsDirectory() {
  return QueryPath(Platform::QuerySystemWindowsDirectory, L"GetSystemWindowsDirectoryW");
}

// Creates every missing level, each level being the text of the path up to a
// separator. Both separators count, so POSIX paths and documents written with
// "/" work too; an empty leading level (the root of "/x" or "\\server") is not
// a folder to create.
std::wstring DirectoryCreate(const std::wstring& path) {
  std::wstring created;
  for (size_t end = 0; end <= path.size(); ++end) {
    if (end < path.size() && !IsSeparator(path[end])) continue;
    const std::wstring level = path.substr(0, end);
    if (level.empty() || DirectoryExists(level)) continue;
    uint32_t error = 0;
    if (!Platform::MakeDirectory(level, error))
      throw SystemError(static_cast<int32_t>(error), L"Error in CreateDirectory: " + level);
    if (created.empty()) created = level;
  }
  return created;
}

// A new folder for this run alone in a folder others can write: created
// exclusively (an existing name, a planted link included, fails) and private.
void DirectoryCreatePrivate(const std::wstring& path) {
  uint32_t error = 0;
  if (!Platform::MakePrivateDirectory(path, error))
    throw SystemError(static_cast<int32_t>(error), L"Error in CreateDirectory: " + path);
}

namespace {

void ThrowUnlessSearchEnded(uint32_t error) {
  if (error != Win32Error::Success && error != Win32Error::FileNotFound && error != Win32Error::PathNotFound &&
      error != Win32Error::NoMoreFiles)
    throw SystemError(static_cast<int32_t>(error), L"Error in FindFirst/NextFile");
}

bool DeleteEntries(Platform::DirectorySearch& search, Platform::DirectoryEntry entry, int flags);

// The search's current entry, a directory, emptied and removed per the flags.
bool DeleteCurrentSubdirectory(Platform::DirectorySearch& parent, int flags) {
  Platform::DirectoryEntry first;
  uint32_t error = 0;
  std::unique_ptr<Platform::DirectorySearch> child = parent.DescendCurrent(first, error);
  if (!child) {
    ThrowUnlessSearchEnded(error);
    return true;
  }
  const bool outcome = DeleteEntries(*child, first, flags);
  child.reset();
  if (outcome && (flags & DeleteSelf)) {
    uint32_t ignored = 0;
    parent.RemoveCurrentFolder(ignored);
  }
  return outcome;
}

bool DeleteEntries(Platform::DirectorySearch& search, Platform::DirectoryEntry entry, int flags) {
  bool outcome = true;
  uint32_t error = 0;
  do {
    if (entry.name == L"." || entry.name == L"..") continue;
    if (entry.directory) {
      if (flags & DeleteSubdirectories) outcome = DeleteCurrentSubdirectory(search, flags) && outcome;
    } else if (flags & DeleteFiles) {
      uint32_t ignored = 0;
      search.RemoveCurrentFile(ignored);
    } else {
      outcome = false;
    }
  } while (search.Next(entry, error));
  ThrowUnlessSearchEnded(error);
  return outcome;
}

}  // namespace

bool DirectoryDelete(const std::wstring& path, int flags) {
  if (flags <= 0) throw Error(L"Missing flags");
  std::wstring base = path;
  while (!base.empty() && base.back() == L'\\') base.pop_back();
  // What a link points to lies outside the tree: only the link itself goes.
  if (Platform::IsLink(base)) {
    uint32_t ignored = 0;
    if (flags & DeleteSelf) Platform::RemoveLink(base, ignored);
    return true;
  }
  uint32_t error = 0;
  Platform::DirectoryEntry first;
  std::unique_ptr<Platform::DirectorySearch> search = Platform::DirectorySearch::Start(base, first, error);
  if (!search) {
    ThrowUnlessSearchEnded(error);
    return true;
  }
  const bool outcome = DeleteEntries(*search, first, flags);
  search.reset();
  if (outcome && (flags & DeleteSelf)) {
    uint32_t ignored = 0;
    Platform::RemoveEmptyDirectory(path, ignored);
  }
  return outcome;
}

}  // namespace Tamlib
