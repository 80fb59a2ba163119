// A scan of the raw text, not a parse: TinyXML has no depth limit of its own,
// and by the time it recursed too far the process is gone.
#include "config/nesting_depth.h"

#include <cstring>

namespace Brantlow {

namespace {

class Scanner {
 public:
  Scanner(const char* text, size_t size) : text_(text), size_(size) {}

  bool AtEnd() const { return at_ >= size_; }
  bool LooksAt(const char* what) const {
    size_t length = std::strlen(what);
    return size_ - at_ >= length && std::memcmp(text_ + at_, what, length) == 0;
  }
  void Advance() {
    if (text_[at_] == '\n') {
      ++row_;
      column_ = 1;
    } else {
      ++column_;
    }
    ++at_;
  }
  void SkipPast(const char* end) {
    while (!AtEnd() && !LooksAt(end)) Advance();
    for (size_t i = std::strlen(end); i > 0 && !AtEnd(); --i) Advance();
  }
  // At "<" of a start tag: past its ">"; true when it closes itself ("/>").
  bool SkipStartTag() {
    char quote = 0;
    char last = 0;
    Advance();
    while (!AtEnd()) {
      char c = text_[at_];
      Advance();
      if (quote) {
        if (c == quote) quote = 0;
      } else if (c == '"' || c == '\'') {
        quote = c;
      } else if (c == '>') {
        return last == '/';
      }
      last = c;
    }
    return false;
  }
  char Current() const { return text_[at_]; }
  int Row() const { return row_; }
  int Column() const { return column_; }

 private:
  const char* text_;
  size_t size_;
  size_t at_ = 0;
  int row_ = 1;
  int column_ = 1;
};

}  // namespace

TooDeep FindTooDeepElement(const char* text, size_t size, int limit) {
  Scanner scan(text, size);
  int depth = 0;
  while (!scan.AtEnd()) {
    if (scan.Current() != '<') {
      scan.Advance();
    } else if (scan.LooksAt("<!--")) {
      scan.SkipPast("-->");
    } else if (scan.LooksAt("<![CDATA[")) {
      scan.SkipPast("]]>");
    } else if (scan.LooksAt("<?")) {
      scan.SkipPast("?>");
    } else if (scan.LooksAt("<!")) {
      scan.SkipPast(">");
    } else if (scan.LooksAt("</")) {
      if (depth > 0) --depth;
      scan.SkipPast(">");
    } else {
      const int row = scan.Row(), column = scan.Column();
      if (!scan.SkipStartTag() && ++depth > limit) return {true, row, column};
    }
  }
  return {};
}

}  // namespace Brantlow
