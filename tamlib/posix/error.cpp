// Error codes and their texts on Linux. The stand-ins speak Windows error codes
// (posix/errno_codes.h), so the texts are the Windows texts of those codes;
// codes carried over from errno use strerror.
#include <cerrno>
#include <cstring>
#include <iterator>

#include "tamlib/error.h"
#include "tamlib/posix/errno_codes.h"
#include "tamlib/strings.h"

namespace Tamlib {
namespace {

// One row of the errno table. Several errno values may share a code (EACCES, EPERM and EISDIR all
// give 5), so the mapping cannot be turned back into an errno.
struct ErrnoCode {
  int error_number;
  uint32_t code;
};

// Searched from the top, and the first match wins. On Linux EWOULDBLOCK and EAGAIN are the same
// number, so a non-blocking call that finds nothing ready also gives 33. Each code used here has a
// row in kTexts; a new one needs a row there too, or its message is just the number in hex.
constexpr ErrnoCode kErrnoCodes[] = {
    {ENOENT, 2},          {ENOTDIR, 3},       {EMFILE, 4},        {ENFILE, 4},         {EACCES, 5},
    {EPERM, 5},           {EISDIR, 5},        {EBADF, 6},         {ENOMEM, 8},         {ENOEXEC, 11},
    {EXDEV, 17},          {EROFS, 19},        {EBUSY, 32},        {ETXTBSY, 32},       {EWOULDBLOCK, 33},
    {ENOSYS, 50},         {ENOTSUP, 50},      {EEXIST, 80},       {EINVAL, 87},        {EPIPE, 109},
    {ENOSPC, 112},        {EDQUOT, 112},      {ECHILD, 128},      {ENOTEMPTY, 145},    {ENAMETOOLONG, 206},
    {EFBIG, 223},         {EOVERFLOW, 534},   {EFAULT, 998},      {EILSEQ, 1113},      {EIO, 1117},
    {ECANCELED, 1223},    {ECONNREFUSED, 1225}, {ETIMEDOUT, 1460}, {ELOOP, 1921},
};

// The code is unsigned so that HRESULTs with the top bit set, such as 0x80004005, can share one
// table with the small Win32 codes.
struct CodeText {
  uint32_t code;
  const wchar_t* text;
};

// The Windows texts (English) of the codes this layer produces.
constexpr CodeText kTexts[] = {
    {0, L"The operation completed successfully."},
    {1, L"Incorrect function."},
    {2, L"The system cannot find the file specified."},
    {3, L"The system cannot find the path specified."},
    {4, L"The system cannot open the file."},
    {5, L"Access is denied."},
    {6, L"The handle is invalid."},
    {8, L"Not enough memory resources are available to process this command."},
    {11, L"An attempt was made to load a program with an incorrect format."},
    {13, L"The data is invalid."},
    {14, L"Not enough memory resources are available to complete this operation."},
    {17, L"The system cannot move the file to a different disk drive."},
    {18, L"There are no more files."},
    {19, L"The media is write protected."},
    {32, L"The process cannot access the file because it is being used by another process."},
    {33, L"The process cannot access the file because another process has locked a portion of the file."},
    {38, L"Reached the end of the file."},
    {50, L"The request is not supported."},
    {80, L"The file exists."},
    {82, L"The directory or file cannot be created."},
    {87, L"The parameter is incorrect."},
    {109, L"The pipe has been ended."},
    {112, L"There is not enough space on the disk."},
    {122, L"The data area passed to a system call is too small."},
    {123, L"The filename, directory name, or volume label syntax is incorrect."},
    {126, L"The specified module could not be found."},
    {127, L"The specified procedure could not be found."},
    {128, L"There are no child processes to wait for."},
    {145, L"The directory is not empty."},
    {161, L"The specified path is invalid."},
    {183, L"Cannot create a file when that file already exists."},
    {193, L"%1 is not a valid Win32 application."},
    {203, L"The system could not find the environment option that was entered."},
    {206, L"The filename or extension is too long."},
    {223, L"The file size exceeds the limit allowed and cannot be saved."},
    {234, L"More data is available."},
    {259, L"No more data is available."},
    {267, L"The directory name is invalid."},
    {534, L"Arithmetic result exceeded 32 bits."},
    {740, L"The requested operation requires elevation."},
    {998, L"Invalid access to memory location."},
    {1009, L"The configuration registry database is corrupt."},
    {1010, L"The configuration registry key is invalid."},
    {1011, L"The configuration registry key could not be opened."},
    {1012, L"The configuration registry key could not be read."},
    {1013, L"The configuration registry key could not be written."},
    {1113, L"No mapping for the Unicode character exists in the target multi-byte code page."},
    {1117, L"The request could not be performed because of an I/O device error."},
    {1155, L"No application is associated with the specified file for this operation."},
    {1223, L"The operation was canceled by the user."},
    {1225, L"The remote computer refused the network connection."},
    {1300, L"Not all privileges or groups referenced are assigned to the caller."},
    {1314, L"A required privilege is not held by the client."},
    {1460, L"This operation returned because the timeout period expired."},
    {1602, L"User cancelled installation."},
    {1603, L"Fatal error during installation."},
    {1605, L"This action is only valid for products that are currently installed."},
    {1608, L"Unknown property."},
    {1610, L"The configuration data for this product is corrupt.  Contact your support personnel."},
    {1618, L"Another installation is already in progress.  Complete that installation before proceeding with this install."},
    {1619, L"This installation package could not be opened.  Verify that the package exists and that you can access it, "
           L"or contact the application vendor to verify that this is a valid Windows Installer package."},
    {1620, L"This installation package could not be opened.  Contact the application vendor to verify that this is a "
           L"valid Windows Installer package."},
    {1641, L"The requested operation completed successfully. The system will be restarted so the changes can take effect."},
    {1812, L"The specified image file did not contain a resource section."},
    {1813, L"The specified resource type cannot be found in the image file."},
    {1814, L"The specified resource name cannot be found in the image file."},
    {1921, L"The name of the file cannot be resolved by the system."},
    {3010, L"The requested operation is successful. Changes will not be effective until the system is rebooted."},
    // HRESULTs of COM calls, kept as they are.
    {0x80004001u, L"Not implemented"},
    {0x80004002u, L"No such interface supported"},
    {0x80004003u, L"Invalid pointer"},
    {0x80004004u, L"Operation aborted"},
    {0x80004005u, L"Unspecified error"},
    {0x8000FFFFu, L"Catastrophic failure"},
    {0x800401F4u, L"Invalid interface string"},  // CO_E_IIDSTRING, from the GUID parser
};

}  // namespace

// ENOENT is in the table and gives 2. ESRCH, which is 3 on Linux, is not, and gives 0x4000 + 3 =
// 0x4003. Zero is answered first, so success is never moved into the errno range.
uint32_t Win32ErrorFromErrno(int error_number) {
  if (error_number == 0) return 0;
  for (const ErrnoCode& entry : kErrnoCodes)
    if (entry.error_number == error_number) return entry.code;
  // The errno stays readable in the low part, and SystemMessageText subtracts the base again to
  // get its text.
  return kErrnoCodeBase + static_cast<uint32_t>(error_number);
}

// Must be called straight after the call that failed: another library call in between may
// overwrite errno. A successful call does not normally reset errno, so the value says nothing
// unless a failure has been seen first.
uint32_t LastError() { return Win32ErrorFromErrno(errno); }

// Tries three sources in turn: the table, strerror for codes in the errno range, and at last the
// number itself, so an unknown code still gives a readable result. For example, 0x80070005 is cut
// down to 5 and gives "Access is denied.", while 0x80004005 has a different upper half, stays
// whole and matches its own row.
std::wstring SystemMessageText(int32_t code) {
  // Unsigned from here on, so that the mask and the comparisons with table codes above 0x7FFFFFFF
  // work on plain bit patterns.
  auto value = static_cast<uint32_t>(code);
  // An HRESULT made from a Win32 code has that code's text.
  uint32_t win32 = (value & 0xFFFF0000u) == 0x80070000u ? (value & 0xFFFFu) : value;
  // The text is returned as it stands, so the %1 in the text of 193 is not filled in here.
  for (const CodeText& entry : kTexts)
    if (entry.code == win32) return entry.text;
  // The base itself would be errno 0 and is left out, which leaves errno 1 to 4095. Since the
  // HRESULT prefix is already gone, 0x80074003 comes here as 0x4003 and gets the same strerror
  // text as the bare code.
  if (win32 > kErrnoCodeBase && win32 < kErrnoCodeBase + 0x1000) {
    // Gives strerror_r room of its own, so threads asking for messages at the same time do not
    // share a buffer.
    char buffer[256];
    // The GNU strerror_r returns the text, which may or may not be the buffer.
    const char* text = strerror_r(static_cast<int>(win32 - kErrnoCodeBase), buffer, sizeof buffer);
    if (text && *text) return Trim(ToWide(text));
  }
  // Prints the value as passed in, not the shortened one: 0x80071234 appears in full and not as
  // 0x1234, so the caller's code can still be recognised. A negative code shows as its unsigned
  // form, -1 as 0xffffffff.
  return FormatString(L"0x%x", value);
}

}  // namespace Tamlib
