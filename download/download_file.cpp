/*
 * Brings one configured file to its destination, from a path or from a URL. Load fills and checks
 * the fields; Transfer then asks the two decisions and runs Copy, Download or neither. Both write
 * to a temporary target, let Verify compare its digest and only then move it into place. Copy
 * reports to the stored callback itself, while a download reports through OnProgress, as this
 * object is handed to UrlDownloadToFile. Failures leave as exceptions for the caller to report.
 */
#include "download/download_file.h"

#include <tinyxml.h>

#include "base/element_text.h"
#include "base/values.h"
#include "tamlib/download_target.h"
#include "tamlib/error.h"
#include "tamlib/files.h"
#include "tamlib/folder_safety.h"
#include "tamlib/log.h"
#include "tamlib/sha256.h"
#include "tamlib/strings.h"

namespace Brantlow {

namespace {

std::wstring Quoted(const std::wstring& text) { return L"\"" + text + L"\""; }
const wchar_t* TrueFalse(bool value) { return value ? L"True" : L"False"; }

// 64 hex digits, any case; answered in lowercase, empty when invalid.
std::wstring NormalisedDigest(const std::wstring& text) {
  if (text.size() != 64) return {};
  std::wstring digest;
  for (wchar_t c : text) {
    // Verify compares digests character by character, so case is settled here: L'B' - L'A' + L'a'
    // gives L'b'. A letter beyond F is left as it is and fails the next test.
    if (c >= L'A' && c <= L'F') c = wchar_t(c - L'A' + L'a');
    if (!((c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'f'))) return {};
    digest += c;
  }
  return digest;
}

// The ".tmp" a transfer writes, or the error `failure` builds for its code.
template <typename Failure>
std::unique_ptr<Tamlib::DownloadTarget> CreateTarget(const std::wstring& path, bool hashed, Failure failure) {
  uint32_t error = 0;
  std::unique_ptr<Tamlib::DownloadTarget> target = Tamlib::DownloadTarget::Create(path, hashed, error);
  // The caller's functor turns the code into an exception, so a copy and a download each raise
  // their own kind of error through the same helper.
  if (!target) throw failure(error);
  return target;
}

}  // namespace

void DownloadFile::Load(const TiXmlElement* element) {
  ExpectElement(element, "download");
  componentname = GetExpandedAttribute(element, "componentname");
  sourceurl = GetExpandedAttribute(element, "sourceurl");
  sourcepath = GetExpandedAttribute(element, "sourcepath");
  destinationpath = GetExpandedAttribute(element, "destinationpath");
  destinationfilename = GetExpandedAttribute(element, "destinationfilename");
  // The fallback is true, and IsCopyRequired answers false while this is on. An element with only
  // a source path must therefore turn it off to be copied at all.
  alwaysdownload = ParseBool(GetAttribute(element, "alwaysdownload"), true);
  const std::wstring digest = GetAttribute(element, "sha256");
  Tamlib::Log().Write(L"Loaded 'download' dialog component '" + componentname +
                      L"', source=" + (sourceurl.empty() ? sourcepath : sourceurl));
  if (sourceurl.empty() && sourcepath.empty())
    throw Tamlib::Error(L"Error in 'download' dialog component '" + componentname +
                        L"', missing source url or path");
  // The raw attribute is tested first because NormalisedDigest answers empty for a bad digest, and
  // an empty sha256 means "not verified". A mistyped digest thus stops the load instead of
  // silently switching verification off.
  if (!digest.empty()) {
    sha256 = NormalisedDigest(digest);
    if (sha256.empty())
      throw Tamlib::Error(L"Error in 'download' dialog component '" + componentname + L"', invalid sha256 '" +
                          digest + L"' (64 hex digits expected)");
  }
}

std::wstring DownloadFile::GetDestination() const {
  if (!destinationfilename.empty()) return Tamlib::DirectoryCombine(destinationpath, destinationfilename);
  if (sourceurl.empty()) return destinationpath;
  return Tamlib::DirectoryCombine(destinationpath, Tamlib::PathGetFileName(sourceurl));
}

bool DownloadFile::IsCopyRequired() const {
  if (sourcepath.empty() || alwaysdownload) return false;
  // Only a file nobody else could have put there counts as already there.
  if (Tamlib::IsTrustedFile(GetDestination())) return false;
  // A missing source is no error: the answer is false, which lets IsDownloadRequired fall back to
  // the URL if there is one.
  return Tamlib::FileExists(sourcepath);
}

bool DownloadFile::IsDownloadRequired() const {
  if (sourceurl.empty()) return false;
  if (alwaysdownload) return true;
  // With both sources set, always-download off and no destination file: if the source path exists,
  // IsCopyRequired is true and this answers false; if it does not, this answers true and the URL
  // is used.
  return !Tamlib::IsTrustedFile(GetDestination()) && !IsCopyRequired();
}

void DownloadFile::Transfer(IDownloadCallback* transfer_callback) {
  callback = transfer_callback;
  // At most one decision holds: always-download rules out the copy, and without it
  // IsDownloadRequired is false whenever a copy is due.
  if (IsCopyRequired())
    Copy();
  else if (IsDownloadRequired())
    Download();
}

void DownloadFile::Copy() {
  const std::wstring destination = GetDestination();
  Tamlib::Log().Write(L"Copying '" + componentname + L"', source='" + sourcepath + L"', destination='" +
                      destinationpath + L"', full='" + destination + L"', always download=" +
                      TrueFalse(alwaysdownload) + L"', destination exists=" +
                      TrueFalse(Tamlib::FileExists(destination)));
  Tamlib::DirectoryCreate(destinationpath);
  // Asked again because Copy is public and can be called without Transfer, and because the files
  // may have changed since the first answer. The folder has been created by then, even when the
  // copy is skipped.
  if (!IsCopyRequired()) {
    Tamlib::Log().Write(L"Copy '" + componentname + L"': SKIPPED");
    return;
  }
  const uint32_t size = Tamlib::FileSize(sourcepath);
  const std::wstring status =
      Tamlib::FormatString(L"%ls (%ls)", componentname.c_str(), Tamlib::FormatBytes(size).c_str());
  // Zero bytes done announces the file and its size before the copying starts.
  if (callback) callback->DownloadStatus(0, size, status);

  // Through a file of its own, as a download: see Download.
  const std::wstring temporary = destination + L".tmp";
  // Hashing is asked for only when there is a digest to compare with. The lambda may capture
  // locals by reference, as CreateTarget calls it before returning, if at all.
  std::unique_ptr<Tamlib::DownloadTarget> target = CreateTarget(temporary, !sha256.empty(), [&](uint32_t error) {
    return Tamlib::SystemError(static_cast<int32_t>(error),
                               L"Error copying " + Quoted(sourcepath) + L" to " + Quoted(temporary));
  });
  target->WriteFrom(sourcepath);
  // Checked while the data is still under its temporary name, so a mismatch throws before the
  // destination is touched.
  Verify(target->Sha256Hex(), L"Copy");
  // Copies never overwrite, also when the destination appeared meanwhile.
  if (Tamlib::FileExists(destination))
    throw Tamlib::SystemError(Tamlib::Win32Error::FileExists,
                              L"Error copying " + Quoted(sourcepath) + L" to " + Quoted(destination));
  // False where Download passes true: the move itself must not replace a file that turns up after
  // the check above.
  target->MoveTo(destination, false);
  if (callback) {
    const uint32_t copied = Tamlib::FileSize(destination);
    Tamlib::Log().Write(L"Copy '" + componentname + L"', size=" + Tamlib::FormatBytes(copied) + L": OK");
    callback->DownloadStatus(copied, size, status);
  }
}

void DownloadFile::Download() {
  const std::wstring destination = GetDestination();
  Tamlib::Log().Write(L"Downloading '" + componentname + L"', source='" + sourceurl + L"', destination='" +
                      destinationpath + L"', full='" + destination + L"', always download=" +
                      TrueFalse(alwaysdownload));
  if (!Tamlib::DirectoryExists(destinationpath)) {
    Tamlib::Log().Write(L"Creating directory '" + destinationpath + L"'");
    Tamlib::DirectoryCreate(destinationpath);
  }
  // The same second look as in Copy: a direct call must also respect a destination that needs no
  // download.
  if (!IsDownloadRequired()) {
    Tamlib::Log().Write(L"Download '" + componentname + L"': SKIPPED");
    return;
  }
  // The file is created here, exclusively, and checked and moved as the file
  // that was written; whatever fails before the move removes it.
  const std::wstring temporary = destination + L".tmp";
  // Built once, for a temporary file that cannot be created and for a transfer that fails.
  const std::wstring context = L"Error downloading " + Quoted(sourceurl) + L" to " + Quoted(temporary);
  std::unique_ptr<Tamlib::DownloadTarget> target = CreateTarget(temporary, !sha256.empty(), [&](uint32_t error) {
    // The Win32 code becomes an HRESULT here, the kind of code the transfer below returns, so both
    // failures reach DownloadSystemError in one form.
    return Tamlib::DownloadSystemError(Tamlib::HresultFromWin32(static_cast<int32_t>(error)), context);
  });
  const int32_t result = Tamlib::UrlDownloadToFile(sourceurl, *target, *this);
  // HRESULT failures are negative; zero and positive values are successes and go on to
  // verification.
  if (result < 0) throw Tamlib::DownloadSystemError(result, context);
  Verify(target->Sha256Hex(), L"Download");
  // True allows replacing: with always-download on, an older file is usually at the destination
  // already.
  target->MoveTo(destination, true);
  Tamlib::Log().Write(L"Download '" + componentname + L"', size=" + Tamlib::FormatBytes(target->Size()) +
                      L": OK");
}

void DownloadFile::Verify(const std::wstring& actual, const wchar_t* action) const {
  if (sha256.empty()) {
    Tamlib::Log().Write(std::wstring(action) + L" '" + componentname + L"': not verified, no sha256 given");
    return;
  }
  // An exact comparison, which relies on sha256 being in the lowercase form Load stores. Code that
  // sets the field directly must keep to that form.
  if (actual != sha256) {
    throw Tamlib::Error(std::wstring(action) + L" '" + componentname + L"' failed verification: sha256 is " +
                        actual + L", expected " + sha256);
  }
  Tamlib::Log().Write(std::wstring(action) + L" '" + componentname + L"': sha256 verified");
}

int32_t DownloadFile::OnProgress(uint32_t done, uint32_t total, uint32_t status_code, const std::wstring&) {
  // Without a callback the download still runs, only with no progress and no way to cancel it from
  // here.
  if (!callback) return Tamlib::DownloadResult::Ok;
  // Checked before the stage is looked at, so a report of any kind can stop the transfer, but a
  // cancel takes effect only when the next report arrives.
  if (callback->IsDownloadCancelled()) return Tamlib::DownloadResult::Abort;
  switch (status_code) {
    case Tamlib::BindStatus::Connecting:
      callback->Connecting();
      break;
    case Tamlib::BindStatus::SendingRequest:
      callback->SendingRequest();
      break;
    case Tamlib::BindStatus::DownloadingData:
      callback->DownloadStatus(done, total,
                               Tamlib::FormatString(L"%ls (%ls of %ls)", componentname.c_str(),
                                                    Tamlib::FormatBytes(done).c_str(),
                                                    Tamlib::FormatBytes(total).c_str()));
      break;
    // Other stages have nothing to show in the window and let the transfer go on.
    default:
      break;
  }
  return Tamlib::DownloadResult::Ok;
}

}  // namespace Brantlow
