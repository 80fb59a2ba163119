// Files, directories and paths, on the real file system of a temp folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#ifdef _WIN32
#include <windows.h>
#include <aclapi.h>
#include <sddl.h>
#else
#include <sys/stat.h>
#endif

#include <algorithm>

#include "tamlib/files.h"
#include "tamlib/strings.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using test_support::ErrorOf;
using Tamlib::Bytes;

// Everything a test touches lies in its own folder; on Linux TMPDIR points
// there too, so FileTemporaryName never writes elsewhere.
class FilesTest : public ::testing::Test {
 protected:
  // The folder_ member is built before SetUp runs, so its path is ready here. TMPDIR is changed
  // for the whole process, which is why TearDown has to put it back.
  void SetUp() override {
#ifndef _WIN32
    const char* old = std::getenv("TMPDIR");
    // An unset TMPDIR and an empty one are both kept as "", and TearDown unsets the variable for
    // either.
    old_tmpdir_ = old ? old : "";
    test_support::SetEnv("TMPDIR", (folder_.path() / "tmp").string());
    fs::create_directories(folder_.path() / "tmp");
#endif
  }
  void TearDown() override {
#ifndef _WIN32
    if (old_tmpdir_.empty()) test_support::UnsetEnv("TMPDIR");
    else test_support::SetEnv("TMPDIR", old_tmpdir_);
#endif
  }

  std::wstring Path(const std::string& relative) const { return (folder_.path() / relative).wstring(); }
  // The same path written with "\" alone, as documents on Windows name paths.
  std::wstring Backslashed(const std::string& relative) const {
    // On Linux a "\" is an ordinary character of a file name, so a path from here reaches the
    // right file only if the service under test translates the separators itself.
    std::wstring path = Path(relative);
    for (wchar_t& c : path)
      if (c == L'/') c = L'\\';
    return path;
  }
  void Write(const std::string& relative, const std::string& text) const {
    // The helpers use the standard library and not Tamlib, so a fault in the code under test
    // cannot hide in the set-up. Names are passed as they stand, which lets a later test create
    // names that contain a "\" on Linux.
    fs::create_directories((folder_.path() / relative).parent_path());
    std::ofstream(folder_.path() / relative, std::ios::binary) << text;
  }
  std::string Read(const std::string& relative) const { return test_support::ReadText(folder_.path() / relative); }
  // fs::exists follows links, so a link whose target is gone counts as missing. Tests that ask
  // about the link itself use symlink_status.
  bool Exists(const std::string& relative) const { return fs::exists(folder_.path() / relative); }

  test_support::ScratchDir folder_;
  std::string old_tmpdir_;
};

// The message up to the system's own text, which differs between systems.
std::wstring WithoutSystemText(const std::optional<std::wstring>& message) {
  // A missing error gives a text that matches no expected message, so a call that wrongly succeeds
  // shows up as a plain mismatch.
  if (!message) return L"(no error)";
  // Cuts at the last ": ", so an earlier one in a path does no harm. A message without ": " comes
  // back whole, because substr(0, npos) keeps everything.
  return message->substr(0, message->rfind(L": "));
}

TEST_F(FilesTest, ExistenceTellsFilesFromDirectories) {
  Write("dir/file.txt", "x");
  struct Case {
    std::string path;
    bool file, directory;
  } cases[] = {
      {"dir/file.txt", true, false},
      {"dir", false, true},
      {"missing.txt", false, false},
      {"missing/file.txt", false, false},
  };
  // A path that exists satisfies exactly one of the two questions, and a missing parent is
  // answered with false, not with an error.
  for (const Case& c : cases) {
    EXPECT_EQ(Tamlib::FileExists(Path(c.path)), c.file) << c.path;
    EXPECT_EQ(Tamlib::DirectoryExists(Path(c.path)), c.directory) << c.path;
  }
  EXPECT_TRUE(Tamlib::FileExists(Backslashed("dir/file.txt")));
  EXPECT_TRUE(Tamlib::DirectoryExists(Backslashed("dir")));
}

TEST_F(FilesTest, WholeFilesRoundTripIncludingEmptyOnes) {
  // The zero byte and 0xFF catch any handling of the data as text: a C string would end after "a".
  const Bytes data = {'a', 0, 'b', 0xFF};
  Tamlib::FileWriteAll(Path("data.bin"), data);
  EXPECT_EQ(Tamlib::FileReadAll(Path("data.bin")), data);
  EXPECT_EQ(Tamlib::FileSize(Path("data.bin")), 4u);

  // Writing nothing over a file of four bytes must leave an empty file, neither the old content
  // nor no file.
  Tamlib::FileWriteAll(Path("data.bin"), {});  // truncates
  EXPECT_TRUE(Exists("data.bin"));
  EXPECT_EQ(Read("data.bin"), "");
  EXPECT_TRUE(Tamlib::FileReadAll(Path("data.bin")).empty());

  Tamlib::FileWriteAll(Backslashed("slashed.bin"), data);
  // The explicit length 4 is needed because the literal holds a zero byte.
  EXPECT_EQ(Read("slashed.bin"), std::string("a\0b\xFF", 4));
}

TEST_F(FilesTest, FailuresNameTheOperationAndThePath) {
  const std::wstring missing = Path("missing.bin");
  // Reading asks for the file's attributes first, so a missing file is reported by that step and
  // not by the opening. 0x80070002 is Win32 error 2, file not found, in HRESULT form.
  EXPECT_EQ(WithoutSystemText(ErrorOf([&] { Tamlib::FileReadAll(missing); })),
            L"0x80070002 - Error getting file attributes of " + missing);
  EXPECT_EQ(WithoutSystemText(ErrorOf([&] { Tamlib::FileDelete(missing); })),
            L"0x80070002 - Error deleting \"" + missing + L"\"");
  // Here the folder is missing, not just the file, so the code is 3, path not found, and the
  // failing step is the opening.
  EXPECT_EQ(WithoutSystemText(ErrorOf([&] { Tamlib::FileWriteAll(Path("no/such/dir.bin"), {1}); })),
            L"0x80070003 - Error opening " + Path("no/such/dir.bin"));
}

// The limit is that of an unsigned 32-bit size: 4 GiB - 1 is 0xFFFFFFFF and is returned, while 4
// GiB no longer fits and is refused.
TEST_F(FilesTest, SizesBeyond32BitsAreRefused) {
  struct Case {
    uintmax_t size;
    const wchar_t* error;  // null: accepted
  } cases[] = {
      {5ull << 30, L"(1)"},
      {4ull << 30, L"(1)"},
      {(4ull << 30) - 1, nullptr},
  };
  for (const Case& c : cases) {
    {
      // The unnamed stream creates an empty file and closes it at once. resize_file needs an
      // existing file.
      std::ofstream(folder_.path() / "big.bin", std::ios::binary);
    }
    std::error_code failed;
    fs::resize_file(folder_.path() / "big.bin", c.size, failed);  // sparse
    // GTEST_SKIP returns from the test, so the remaining sizes are skipped too.
    if (failed) GTEST_SKIP() << "no sparse files here: " << failed.message();
    const std::wstring path = Path("big.bin");
    if (c.error) {
      EXPECT_EQ(ErrorOf([&] { Tamlib::FileSize(path); }), L"File " + path + L" is > 2GB " + c.error);
    } else {
      EXPECT_EQ(Tamlib::FileSize(path), 0xFFFFFFFFu);
    }
    fs::remove(folder_.path() / "big.bin");
  }
}

TEST_F(FilesTest, CopyNeverOverwritesAndMoveReplaces) {
  Write("source.txt", "new");
  Write("target.txt", "old");
  const std::wstring source = Path("source.txt"), target = Path("target.txt");
  // 0x80070050 is Win32 error 80, file exists. The next check makes sure that the refused copy
  // left the target's content alone.
  EXPECT_EQ(WithoutSystemText(ErrorOf([&] { Tamlib::FileCopy(source, target); })),
            L"0x80070050 - Error copying \"" + source + L"\" to \"" + target + L"\"");
  EXPECT_EQ(Read("target.txt"), "old");

  Tamlib::FileCopy(source, Path("copy.txt"));
  EXPECT_EQ(Read("copy.txt"), "new");
  EXPECT_EQ(Read("source.txt"), "new");

  Tamlib::FileMove(source, target);
  EXPECT_EQ(Read("target.txt"), "new");
  EXPECT_FALSE(Exists("source.txt"));
  // The source is gone after the first move, so a second one must fail. The target has to survive
  // it: a move that removed the target before looking at the source would lose the file.
  EXPECT_EQ(WithoutSystemText(ErrorOf([&] { Tamlib::FileMove(source, target); })),
            L"0x80070002 - Error moving \"" + source + L"\" to \"" + target + L"\"");
  EXPECT_EQ(Read("target.txt"), "new");
}

TEST_F(FilesTest, TemporaryNamesAreNewEmptyFilesInTheTemporaryDirectory) {
  const std::wstring directory = Tamlib::TemporaryDirectory();
  ASSERT_FALSE(directory.empty());
  // The directory ends in a separator, so a file name can be appended directly. TMPDIR was set
  // without one, hence the "/" added in the Linux check.
  EXPECT_TRUE(directory.back() == L'\\' || directory.back() == L'/') << directory;
#ifndef _WIN32
  EXPECT_EQ(directory, Path("tmp") + L"/");
#endif
  // Each call creates its file, not just a name. The first file still exists when the second call
  // runs, so the two names must differ.
  const std::wstring first = Tamlib::FileTemporaryName(), second = Tamlib::FileTemporaryName();
  EXPECT_NE(first, second);
  for (const std::wstring& name : {first, second}) {
    // The comparison works because PathGetDirectory keeps the trailing separator, as
    // TemporaryDirectory does.
    EXPECT_EQ(Tamlib::PathGetDirectory(name), directory);
    EXPECT_TRUE(Tamlib::StartsWith(Tamlib::PathGetFileName(name), L"br")) << name;
    EXPECT_TRUE(Tamlib::FileExists(name));
    EXPECT_EQ(Tamlib::FileSize(name), 0u);
    Tamlib::FileDelete(name);
  }
}

// The split is made after the last "\" if there is one, and after the last "/" otherwise:
// "C:\dir/file.txt" gives "C:\" and "dir/file.txt". In each row the two parts joined give the path
// again, so the directory keeps its separator and a path that ends in one has an empty file name.
TEST(Paths, DirectoryAndFileNameParts) {
  struct Case {
    const wchar_t *path, *directory, *file;
  } cases[] = {
      {L"file://C:/dir/setup.msi", L"file://C:/dir/", L"setup.msi"},
      {L"setup.msi", L"", L"setup.msi"},
      {L"C:\\dir/file.txt", L"C:\\", L"dir/file.txt"},
      {L"C:\\dir\\sub\\", L"C:\\dir\\sub\\", L""},
      {L"/usr/lib/x.so", L"/usr/lib/", L"x.so"},
      {L"file://setup.msi", L"file://", L"setup.msi"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Tamlib::PathGetDirectory(c.path), c.directory) << c.path;
    EXPECT_EQ(Tamlib::PathGetFileName(c.path), c.file) << c.path;
  }
}

// Written the Windows way; the Linux build gives the same paths with "/".
TEST(Paths, CombineJoinsAndNormalises) {
  struct Case {
    std::wstring directory, relative, combined;
  } cases[] = {
      {L"C:\\a", L"b.txt", L"C:\\a\\b.txt"},
      {L"C:\\a\\", L"b.txt", L"C:\\a\\b.txt"},
      {L"C:\\a\\b", L"..\\c", L"C:\\a\\c"},
      {L"C:\\a", L".\\b", L"C:\\a\\b"},
      {L"C:\\a", L"D:\\x\\y", L"D:\\x\\y"},
      {L"C:\\a", L"", L"C:\\a"},
      {L"", L"C:\\x", L"C:\\x"},
  };
  // The case is copied, not referenced, because the loop rewrites the expected path on Linux.
  for (Case c : cases) {
#ifndef _WIN32
    for (wchar_t& ch : c.combined)
      if (ch == L'\\') ch = L'/';
#endif
    EXPECT_EQ(Tamlib::DirectoryCombine(c.directory, c.relative), c.combined) << c.directory << L" + " << c.relative;
  }
  // Two empty parts are an error, although either one alone may be empty.
  EXPECT_EQ(ErrorOf([] { Tamlib::DirectoryCombine(L"", L""); }), L"Error combining \"\" and \"\"");
  // The combined path is too long for Windows' MAX_PATH of 260: 3 + 250 characters, a separator
  // and the 10 of "setup1.msi" make 264. The Linux build must refuse it as well.
  const std::wstring deep = L"C:\\" + std::wstring(250, L'd');
  EXPECT_EQ(ErrorOf([&] { Tamlib::DirectoryCombine(deep, L"setup1.msi"); }),
            L"Error combining \"" + deep + L"\" and \"setup1.msi\"");
}

#ifndef _WIN32
TEST(Paths, CombineOnLinuxTakesBothSeparators) {
  struct Case {
    const wchar_t *directory, *relative, *combined;
  } cases[] = {
      {L"/tmp/a", L"/etc/x", L"/etc/x"},
      {L"/tmp/a\\b", L"c/../d", L"/tmp/a/b/d"},
      {L"/tmp/x/", L"", L"/tmp/x/"},
      {L"/", L"../..\\up", L"/up"},
      {L"rel", L"../../x", L"../x"},
      {L"/tmp/x", L"#1\\setup.exe", L"/tmp/x/#1/setup.exe"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Tamlib::DirectoryCombine(c.directory, c.relative), c.combined) << c.directory << L" + " << c.relative;
}
#endif

TEST(Paths, ModuleDirectoryIsTheProgramsFolder) {
  const std::wstring module = Tamlib::ModuleFileName();
  // Only the start of the name is compared, which leaves room for an extension such as ".exe". The
  // test program has to be built under a name that begins with files_test.
  EXPECT_TRUE(Tamlib::StartsWith(Tamlib::PathGetFileName(module), L"files_test")) << module;
  EXPECT_EQ(Tamlib::ModuleDirectory(), Tamlib::PathGetDirectory(module));
  EXPECT_TRUE(Tamlib::FileExists(module));
  EXPECT_TRUE(Tamlib::DirectoryExists(Tamlib::CurrentDirectory()));
}

TEST_F(FilesTest, DirectoryCreateReturnsTheOutermostCreatedLevel) {
  fs::create_directories(folder_.path() / "a");
  // An empty result means that nothing had to be created.
  EXPECT_EQ(Tamlib::DirectoryCreate(Path("a")), L"");
  // "a" exists while "b" and "c" are new, so the result is a\b, in the caller's own spelling with
  // "\".
  EXPECT_EQ(Tamlib::DirectoryCreate(Backslashed("a") + L"\\b\\c"), Backslashed("a") + L"\\b");
  EXPECT_TRUE(fs::is_directory(folder_.path() / "a/b/c"));
  EXPECT_EQ(Tamlib::DirectoryCreate(Path("a/b/c/")), L"");
  EXPECT_EQ(Tamlib::DirectoryCreate(Path("x/y")), Path("x"));

  Write("file", "");
  // A plain file stands where a directory is needed. The error names that level, not the full path
  // asked for, and 0x800700b7 is Win32 error 183, already exists.
  const std::wstring under_file = Path("file") + L"\\sub";
  EXPECT_EQ(WithoutSystemText(ErrorOf([&] { Tamlib::DirectoryCreate(under_file); })),
            L"0x800700b7 - Error in CreateDirectory: " + Path("file"));
}

TEST_F(FilesTest, DirectoryDeleteFollowsItsFlags) {
  // Rebuilds the same tree for each row, so what one set of flags leaves behind cannot affect the
  // next.
  auto tree = [&] {
    fs::remove_all(folder_.path() / "t");
    Write("t/file.txt", "x");
    Write("t/sub/inner.txt", "y");
  };
  using Tamlib::DeleteFiles, Tamlib::DeleteSelf, Tamlib::DeleteSubdirectories;
  struct Case {
    // A true result does not mean that the directory is gone: DeleteFiles with DeleteSelf returns
    // true and still leaves "t", held by its subdirectory. Without DeleteFiles nothing is removed
    // and the result is false, and the file inside "sub" stays even when DeleteSubdirectories is
    // given.
    int flags;
    bool outcome;
    bool file_left, inner_left, sub_left, self_left;
  } cases[] = {
      {DeleteFiles | DeleteSelf | DeleteSubdirectories, true, false, false, false, false},
      {DeleteFiles | DeleteSelf, true, false, true, true, true},  // the subdirectory keeps it alive
      {DeleteFiles, true, false, true, true, true},
      {DeleteSelf | DeleteSubdirectories, false, true, true, true, true},
      {DeleteSelf, false, true, true, true, true},
  };
  for (const Case& c : cases) {
    tree();
    EXPECT_EQ(Tamlib::DirectoryDelete(Path("t"), c.flags), c.outcome) << c.flags;
    EXPECT_EQ(Exists("t/file.txt"), c.file_left) << c.flags;
    EXPECT_EQ(Exists("t/sub/inner.txt"), c.inner_left) << c.flags;
    EXPECT_EQ(Exists("t/sub"), c.sub_left) << c.flags;
    EXPECT_EQ(Exists("t"), c.self_left) << c.flags;
  }
  tree();
  // A trailing separator is accepted, and 7 clears the tree as the row with all three flags does.
  EXPECT_TRUE(Tamlib::DirectoryDelete(Backslashed("t") + L"\\", 7));
  EXPECT_FALSE(Exists("t"));
  // A directory that is already missing counts as deleted. The flags are checked before that, so 0
  // is refused even for a missing directory.
  EXPECT_TRUE(Tamlib::DirectoryDelete(Path("missing"), 7));
  EXPECT_EQ(ErrorOf([&] { Tamlib::DirectoryDelete(Path("missing"), 0); }), L"Missing flags");
}

#ifndef _WIN32
// A link inside the tree is removed, never followed out of it.
TEST_F(FilesTest, DirectoryDeleteDoesNotFollowLinks) {
  Write("outside/keep.txt", "k");
  Write("t/file.txt", "x");
  // Following this link while clearing "t" would delete keep.txt, which lies outside the tree.
  fs::create_directory_symlink(folder_.path() / "outside", folder_.path() / "t/link");
  EXPECT_TRUE(Tamlib::DirectoryDelete(Path("t"), 7));
  EXPECT_FALSE(Exists("t"));
  EXPECT_EQ(Read("outside/keep.txt"), "k");

  // A link at the top goes as a link; with DeleteSelf only, nothing else moves.
  Write("t/file.txt", "x");
  fs::create_directory_symlink(folder_.path() / "outside", folder_.path() / "top");
  EXPECT_TRUE(Tamlib::DirectoryDelete(Path("top"), 7));
  // symlink_status looks at the link itself. fs::exists on the path would also say no if the link
  // were left and its target deleted.
  EXPECT_FALSE(fs::exists(fs::symlink_status(folder_.path() / "top")));
  fs::create_directory_symlink(folder_.path() / "t", folder_.path() / "top");
  // With a trailing "/" the system resolves the link to its target, so the separator has to be
  // dropped before the path is looked at. Otherwise file.txt in "t" would go.
  EXPECT_TRUE(Tamlib::DirectoryDelete(Path("top") + L"/", 7));
  EXPECT_FALSE(fs::exists(fs::symlink_status(folder_.path() / "top")));
  EXPECT_EQ(Read("outside/keep.txt"), "k");
  EXPECT_EQ(Read("t/file.txt"), "x");
}

// Names read back from the file system are entries of the tree, whatever
// they hold: a "\" in a name is no separator here.
TEST_F(FilesTest, DirectoryDeleteTakesNamesAsTheyAre) {
  Write("outside/keep.txt", "k");
  Write("victim.txt", "v");
  // This makes a directory literally named "..\outside" inside "t". If its "\" were taken as a
  // separator, the path would turn into t/../outside and the deletion would hit the neighbouring
  // folder.
  Write("t/..\\outside/inner.txt", "mine");
  Write("t/..\\victim.txt", "mine");
  Write("t/a\\b.txt", "mine");
  EXPECT_TRUE(Tamlib::DirectoryDelete(Path("t"), 7));
  EXPECT_FALSE(Exists("t"));
  EXPECT_EQ(Read("outside/keep.txt"), "k");
  EXPECT_EQ(Read("victim.txt"), "v");
}

// The run's folder: private whatever the umask, and never one that is there.
TEST_F(FilesTest, PrivateDirectoryIsNewAndTheUsersAlone) {
  // With umask 0 nothing is masked out, so the folder is private only if it is created with the
  // narrow mode. The umask belongs to the whole process and is restored before anything else is
  // created.
  const mode_t saved = umask(0);
  Tamlib::DirectoryCreatePrivate(Path("run"));
  umask(saved);
  EXPECT_EQ(fs::status(folder_.path() / "run").permissions(), fs::perms::owner_all);
  // "outside" was not created in this test, so the link dangles. A check that follows links would
  // find the name free, yet the call has to refuse it.
  fs::create_directory_symlink(folder_.path() / "outside", folder_.path() / "planted");
  for (const char* taken : {"run", "planted"})
    EXPECT_EQ(WithoutSystemText(ErrorOf([&] { Tamlib::DirectoryCreatePrivate(Path(taken)); })),
              L"0x800700b7 - Error in CreateDirectory: " + Path(taken))
        << taken;
  // Nothing may have been created through the link either.
  EXPECT_FALSE(Exists("outside/run"));
}
#else
// The run's folder: its own access list, not the parent's, naming the user,
// the administrators and the system account alone; never one that is there.
TEST_F(FilesTest, PrivateDirectoryIsNewAndTheUsersAlone) {
  Tamlib::DirectoryCreatePrivate(Path("run"));
  EXPECT_EQ(WithoutSystemText(ErrorOf([&] { Tamlib::DirectoryCreatePrivate(Path("run")); })),
            L"0x800700b7 - Error in CreateDirectory: " + Path("run"));
  // Wine keeps no access lists on Unix files: it answers one made from the mode.
  if (GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version"))
    GTEST_SKIP() << "Wine does not store the folder's access list";
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  PACL dacl = nullptr;
  // dacl points into the memory of descriptor, so descriptor alone is freed later.
  ASSERT_EQ(GetNamedSecurityInfoW(Path("run").c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                                  nullptr, &dacl, nullptr, &descriptor),
            ERROR_SUCCESS);
  wchar_t* text = nullptr;
  ASSERT_TRUE(ConvertSecurityDescriptorToStringSecurityDescriptorW(descriptor, SDDL_REVISION_1,
                                                                   DACL_SECURITY_INFORMATION, &text, nullptr));
  // Copied before LocalFree releases the buffer that text points to.
  const std::wstring sddl = text;
  LocalFree(text);
  LocalFree(descriptor);
  // In the SDDL text "D:P" marks a protected list, one that takes no entries from the parent
  // folder.
  EXPECT_EQ(sddl.rfind(L"D:P", 0), 0u) << Tamlib::ToAnsi(sddl);
  EXPECT_NE(sddl.find(L";;;BA)"), std::wstring::npos) << Tamlib::ToAnsi(sddl);
  EXPECT_NE(sddl.find(L";;;SY)"), std::wstring::npos) << Tamlib::ToAnsi(sddl);
  // Each entry stands in parentheses. BA is the administrators group and SY the system account, so
  // a count of three leaves room for one more entry, the user's.
  EXPECT_EQ(std::count(sddl.begin(), sddl.end(), L'('), 3) << Tamlib::ToAnsi(sddl);
}
#endif

}  // namespace
