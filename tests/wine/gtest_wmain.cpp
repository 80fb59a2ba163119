// The Windows build links every program with -municode, whose start-up code
// calls wmain; GoogleTest's own main is narrow, so test programs enter here.
#include <gtest/gtest.h>

int wmain(int argc, wchar_t** argv) {
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
