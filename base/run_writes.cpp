/*
 * Records what the run creates in its extraction folders and uses that record to clean up. The
 * extraction reports folders and files to RunWrites, which files them under a normalised folder
 * key behind a mutex. DeleteRunFolder later takes a copy of one folder's record and either deletes
 * the folder whole or removes just the recorded items.
 */
#include "base/run_writes.h"

#include "base/session.h"
#include "tamlib/files.h"
#include "tamlib/log.h"
#include "tamlib/native_path.h"
#include "tamlib/strings.h"

namespace Brantlow {
namespace {

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

// One spelling per folder: normalised, native separators, no trailing one.
std::wstring FolderKey(const std::wstring& folder) {
  // An empty folder is not combined, so its key stays empty and IsOrHolds can refuse it. The loop
  // below stops at one character so that the root "/" survives.
  std::wstring key = Tamlib::NativeSeparators(folder.empty() ? folder : Tamlib::DirectoryCombine(folder, L""));
  while (key.size() > 1 && IsSeparator(key.back())) key.pop_back();
  return key;
}

// Whether `folder` is `other` or lies above it. Letter case is ignored on
// both platforms: it errs on the side of keeping.
bool IsOrHolds(const std::wstring& folder, const std::wstring& other) {
  const std::wstring outer = Tamlib::AsciiUpper(FolderKey(folder));
  const std::wstring inner = Tamlib::AsciiUpper(FolderKey(other));
  if (outer.empty() || inner.size() < outer.size() || inner.compare(0, outer.size(), outer) != 0) return false;
  // A common prefix is not enough: /TMP/A holds /TMP/A/B, but in /TMP/AB the next character is B,
  // so it is not held. The last test covers a root, whose key itself ends in a separator.
  return inner.size() == outer.size() || IsSeparator(inner[outer.size()]) || IsSeparator(outer.back());
}

// Only the folder itself or one above these two is refused; a subfolder of the temporary directory
// may go whole.
bool MayDeleteWhole(const std::wstring& folder) {
  return !IsOrHolds(folder, Tamlib::TemporaryDirectory()) && !IsOrHolds(folder, Tamlib::ModuleDirectory());
}

}  // namespace

void RunWrites::FolderCreated(const std::wstring& folder) {
  std::lock_guard<std::mutex> lock(mutex_);
  by_folder_[FolderKey(folder)].folder_created = true;
}

void RunWrites::FileWritten(const std::wstring& folder, const std::wstring& path) {
  std::lock_guard<std::mutex> lock(mutex_);
  by_folder_[FolderKey(folder)].files.push_back(path);
}

void RunWrites::SubfolderCreated(const std::wstring& folder, const std::wstring& path) {
  std::lock_guard<std::mutex> lock(mutex_);
  by_folder_[FolderKey(folder)].folders.push_back(path);
}

FolderWrites RunWrites::Of(const std::wstring& folder) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto found = by_folder_.find(FolderKey(folder));
  // Returns a copy made under the lock, so the caller can walk it without holding the mutex.
  return found == by_folder_.end() ? FolderWrites() : found->second;
}

void DeleteRunFolder(const std::wstring& folder) {
  InstallerSession& session = Session();
  const FolderWrites writes = session.writes.Of(folder);
  const std::wstring& run_folder = session.TempDirectoryIfCreated();
  // The session's own temporary folder counts even without a FolderCreated record. The empty test
  // keeps an empty folder argument from matching a run folder that was never made.
  const bool made_by_run =
      writes.folder_created || (!run_folder.empty() && FolderKey(run_folder) == FolderKey(folder));
  if (made_by_run && MayDeleteWhole(folder)) {
    Tamlib::Log().Write(L"Deleting temporary folder: " + folder);
    Tamlib::DirectoryDelete(folder, Tamlib::DeleteFiles | Tamlib::DeleteSelf | Tamlib::DeleteSubdirectories);
    return;
  }
  // Also reached for a folder the run made but may not delete whole. A path recorded twice is gone
  // at its second turn and is skipped.
  for (const std::wstring& file : writes.files) {
    if (!Tamlib::FileExists(file)) continue;
    Tamlib::Log().Write(L"Deleting: " + file);
    try {
      Tamlib::FileDelete(file);
    } catch (const std::exception&) {
      // As in a whole-folder delete, a file that cannot go stays unnoticed.
    }
  }
  // Innermost first; one that still holds something stays.
  for (auto made = writes.folders.rbegin(); made != writes.folders.rend(); ++made)
    Tamlib::DirectoryDelete(*made, Tamlib::DeleteSelf);
}

}  // namespace Brantlow
