// How deep a document's elements nest, found before TinyXML sees it: its parser,
// our loaders and the And/Or/Not checks all recurse once per level, so a hostile
// document could otherwise run the main thread's stack out.
#pragma once
#include <cstddef>

namespace Brantlow {

// Well below where either build's stack runs out and far above what a real
// document needs: on the 1 MB main-thread stack of the 32-bit Windows build,
// plain elements crashed the load near 13,000 levels and Not operators near
// 8,100; real documents nest about ten.
inline constexpr int kMaxNestingDepth = 256;

// Where in a text the first start tag lies that opens more than `limit`
// elements; rows and columns count from 1.
struct TooDeep {
  bool found = false;
  int row = 0;
  int column = 0;
};

// Skips comments, CDATA sections, declarations and quoted attribute values as
// the parser does; a text the parser would refuse may be counted loosely.
TooDeep FindTooDeepElement(const char* text, size_t size, int limit = kMaxNestingDepth);

}  // namespace Brantlow
