// Whether a folder is a safe place to create files in. A setup runs elevated
// while its downloads and extracted files go to folders that other local users
// may write; a folder is safe when no other user can remove, rename or replace
// the entries this program makes there, and the way to it holds no link that
// another user planted. Downloads and extraction ask the same rule.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

namespace Tamlib {

// What makes a folder or a file on the way unsafe to write through.
enum class Unsafe { None, Link, ForeignOwner, OthersCanWrite, NotRegularFile, OtherLinks };
struct SafetyProblem {
  Unsafe kind = Unsafe::None;
  std::wstring path;  // the level or the file at fault
  bool file = false;  // the file itself, not a folder on its way
};

// Checks every level of `folder` from the root, creating the missing levels
// when `create` (never writable by group or others) and telling `created` each
// one it made, outermost first. A level that is a link someone other than the
// system or the running user made (on Windows: any reparse point) is a problem.
// The folder must belong to the running user or the system and let nobody else
// change entries made by others; Linux asks that of every level, Windows of
// the folder itself (see win32/folder_safety.cpp). False with `problem` set,
// or with the Windows error in `error` (3 when a file stands where a folder
// goes or, without `create`, a level is missing).
bool CheckFolder(const std::wstring& folder, bool create, SafetyProblem& problem, uint32_t& error,
                 const std::function<void(const std::wstring&)>& created = {});

// Whether a file already at `path` may be used as it is: a regular file, no
// link, of the running user or the system, in a folder CheckFolder accepts.
bool IsTrustedFile(const std::wstring& path);

}  // namespace Tamlib
