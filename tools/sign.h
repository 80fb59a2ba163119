// Signing the packed setup with osslsigncode (Authenticode), the packer's last step.
#pragma once
#include <string>

namespace Brantlow::Pack {

struct SignOptions {
  std::wstring certificate;    // a PKCS#12 file with the key and its certificate chain
  std::wstring password_file;  // its password, when it has one
  std::wstring timestamp_url;  // an RFC 3161 time-stamp server
};

// Throws "Missing '" + path + "'" for a certificate or password file that is not there.
void CheckSignOptions(const SignOptions& options);

// Writes `output` as the signed copy of `unsigned_program` (replacing it in one
// step); throws when osslsigncode cannot be run or fails.
void Sign(const std::wstring& unsigned_program, const std::wstring& output, const SignOptions& options);

}  // namespace Brantlow::Pack
