// SHA-256: known digests of data in one piece, in pieces of any size and from
// a file, and the error for a file that cannot be opened.
#include "tamlib/sha256.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

TEST(Sha256Test, KnownDigestsInAnyPieces) {
  struct Case {
    std::string data;
    const wchar_t* digest;
  } cases[] = {
      {"", L"e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", L"ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      // Lengths around the padding boundary of a 64-byte block.
      {std::string(55, 'a'), L"9f4390f8d30c2dd92ec9f095b65e2b9ae9b0a925a5258e241c9f1e910f734318"},
      {std::string(56, 'a'), L"b35439a4ac6f0948b6d6f9e3c6af0f5f590ce20f1bde7090ef7970686ec6738a"},
      {std::string(64, 'a'), L"ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb"},
      {std::string(1000000, 'a'), L"cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  test_support::ScratchDir dir("sha256");
  for (const Case& c : cases) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(c.data.data());
    EXPECT_EQ(Tamlib::Sha256Hex(bytes, c.data.size()), c.digest) << c.data.size();
    // Pieces of odd sizes meet every buffering path.
    Tamlib::Sha256 hash;
    for (size_t done = 0, step = 1; done < c.data.size(); done += step, step = step * 3 % 97 + 1)
      hash.Update(bytes + done, std::min(step, c.data.size() - done));
    Tamlib::Sha256 whole;
    whole.Update(bytes, c.data.size());
    EXPECT_EQ(hash.Finish(), whole.Finish()) << c.data.size();

    std::ofstream(dir / "f.bin", std::ios::binary) << c.data;
    EXPECT_EQ(Tamlib::Sha256FileHex(dir.PathOf("f.bin")), c.digest) << c.data.size();
  }
  EXPECT_NE(test_support::ThrownMessage([&] { Tamlib::Sha256FileHex(dir.PathOf("absent.bin")); })
                .find("Error opening \""),
            std::string::npos);
}

// The processor's instructions (when this machine has them) against the
// portable code: every length up to a few blocks past the padding boundaries,
// then large odd ones, each fed in uneven pieces.
TEST(Sha256Test, ProcessorInstructionsMatchThePortableCode) {
  if (!Tamlib::Sha256::UsesProcessorInstructions()) GTEST_SKIP() << "no SHA instructions on this processor";
  std::vector<unsigned char> data(300000);
  uint32_t seed = 12345;
  for (unsigned char& byte : data) byte = static_cast<unsigned char>((seed = seed * 1103515245 + 12345) >> 24);
  std::vector<size_t> lengths;
  for (size_t length = 0; length <= 520; ++length) lengths.push_back(length);
  for (size_t length : {4095u, 65536u, 65599u, 299999u, 300000u}) lengths.push_back(length);
  for (size_t length : lengths) {
    Tamlib::Sha256 best, portable(Tamlib::Sha256::Engine::Portable);
    for (size_t done = 0, step = 7; done < length; done += step, step = step * 5 % 1031 + 1) {
      const size_t piece = std::min(step, length - done);
      best.Update(data.data() + done, piece);
      portable.Update(data.data() + done, piece);
    }
    ASSERT_EQ(best.Finish(), portable.Finish()) << length;
  }
}

}  // namespace
