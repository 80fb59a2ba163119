// What this run itself made in the folders it extracts into, so that the
// clean-up at the end deletes that and nothing else: a folder that existed
// before the run may hold other programs' files or the user's documents.
#pragma once
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace Brantlow {

struct FolderWrites {
  bool folder_created = false;        // the folder did not exist before the run
  std::vector<std::wstring> files;    // written by the run, in order
  std::vector<std::wstring> folders;  // made by the run inside it, outer ones first
};

// Filled by the extraction's worker thread, read by the main thread after it.
class RunWrites {
 public:
  void FolderCreated(const std::wstring& folder);
  void FileWritten(const std::wstring& folder, const std::wstring& path);
  void SubfolderCreated(const std::wstring& folder, const std::wstring& path);
  FolderWrites Of(const std::wstring& folder) const;

 private:
  mutable std::mutex mutex_;
  std::map<std::wstring, FolderWrites> by_folder_;
};

// The clean-up of an extraction folder at the end of a configuration's run.
// A folder the run created is deleted with everything in it; any other folder
// keeps everything but what the run wrote, and the folders the run made in it
// that are empty then. The temporary folder, the program's folder and folders
// above either are never deleted whole; the open log is never deleted.
void DeleteRunFolder(const std::wstring& folder);

}  // namespace Brantlow
