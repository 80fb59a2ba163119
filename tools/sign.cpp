/*
 * Signs a program by running osslsigncode as a child process and putting the result in the
 * output's place. Sign collects the tool's file in a scratch folder beside the replacement, copies
 * it over and commits last, so a throw at any earlier step skips the commit. CheckSignOptions is a
 * separate check of the option files that Sign does not call itself.
 */
#include "tools/sign.h"

#include <fstream>
#include <vector>

#include "tamlib/command_line.h"
#include "tamlib/error.h"
#include "tamlib/file_replace.h"
#include "tamlib/files.h"
#include "tamlib/process.h"
#include "tools/fs_path.h"

namespace Brantlow::Pack {

namespace {

void CopyContents(const std::wstring& from, const std::wstring& to) {
  std::ifstream in(FsPath(from), std::ios::binary);
  std::ofstream out(FsPath(to), std::ios::binary | std::ios::trunc);
  std::vector<char> buffer(1 << 20);
  // A short last read sets eof and fail, yet gcount still gives its bytes: 2.5 MiB goes out as 1,
  // 1 and 0.5 MiB, then the loop ends.
  while (in && out) {
    in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    out.write(buffer.data(), in.gcount());
  }
  // An input that never opened has no eof set, so it throws here too; the flush brings out write
  // errors still held in the buffer.
  if (!in.eof() || !out.flush()) throw Tamlib::Error(L"Error copying '" + from + L"' to '" + to + L"'");
}

}  // namespace

// An empty path counts as not given and passes.
void CheckSignOptions(const SignOptions& options) {
  for (const std::wstring* file : {&options.certificate, &options.password_file})
    if (!file->empty() && !Tamlib::FileExists(*file)) throw Tamlib::Error(L"Missing '" + *file + L"'");
}

// osslsigncode writes only a file that does not exist yet: it writes into a
// folder of ours, and the result is copied into the output's replacement.
void Sign(const std::wstring& unsigned_program, const std::wstring& output, const SignOptions& options) {
  Tamlib::FileReplacement signed_copy(output);
  const std::wstring folder = signed_copy.Path() + L".sign";
  if (Tamlib::DirectoryCreate(folder).empty()) throw Tamlib::Error(L"Cannot create the folder '" + folder + L"'");
  // Removes the folder on return and on throw alike; an exception leaving a destructor would end
  // the program, hence the catch-all.
  struct Cleanup {
    std::wstring folder;
    ~Cleanup() {
      try {
        Tamlib::DirectoryDelete(folder, Tamlib::DeleteFiles | Tamlib::DeleteSelf);
      } catch (...) {
      }
    }
  } cleanup{folder};
  const std::wstring written = Tamlib::DirectoryCombine(folder, L"signed.exe");
  std::vector<std::wstring> command = {L"osslsigncode", L"sign", L"-h", L"sha256", L"-pkcs12", options.certificate};
  // Only the file's path goes on the command line, not the password.
  if (!options.password_file.empty()) command.insert(command.end(), {L"-readpass", options.password_file});
  if (!options.timestamp_url.empty()) command.insert(command.end(), {L"-ts", options.timestamp_url});
  command.insert(command.end(), {L"-in", unsigned_program, L"-out", written});
  uint32_t code = 0;
  try {
    code = Tamlib::RunAndWait(Tamlib::JoinCommandLine(command));
  } catch (const std::exception& e) {
    throw Tamlib::Error(L"Cannot run osslsigncode (Debian package osslsigncode): " + Tamlib::ToWide(e.what()));
  }
  if (code != 0) throw Tamlib::Error(L"osslsigncode failed with exit code " + std::to_wstring(code));
  CopyContents(written, signed_copy.Path());
  signed_copy.Commit(unsigned_program);
}

}  // namespace Brantlow::Pack
