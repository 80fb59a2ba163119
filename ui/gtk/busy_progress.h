// The block-style busy indicator of the progress windows, drawn with cairo: a row
// of blocks of which one moves back and forth (or wraps), or which fill up to a
// point (a second fill type, and the progress mode). The animation is a GLib
// timer on the GTK thread, so current and direction are only ever touched there.
#pragma once
#include <gtk/gtk.h>

#include <cstdint>
#include <vector>

namespace Brantlow::Gtk {

struct Rgb {
  uint8_t red = 0, green = 0, blue = 0;
  bool operator==(const Rgb&) const = default;
};

class BusyProgress {
 public:
  enum Mode { Busy = 1, Progress = 2 };
  enum BusyType { BackAndForth = 1, ForwardWrap = 2, BackwardWrap = 4 };
  enum FillType { OneBlock = 1, FillUp = 2 };

  BusyProgress();
  ~BusyProgress();
  BusyProgress(const BusyProgress&) = delete;
  BusyProgress& operator=(const BusyProgress&) = delete;

  GtkWidget* Widget() const { return widget_; }

  void SetBlockCount(int count);
  void SetCurrent(int current);
  void SetGap(int gap);
  void SetInterval(int milliseconds) { interval_ = milliseconds; }
  void SetRange(int lower, int upper);
  void SetMode(int mode);
  void Start();  // busy mode only
  void Stop();
  void Step();
  void SetBusyType(int type);
  void SetFillType(int type);
  void SetGranularity(int granularity);
  void SetBackground(Rgb colour);
  void SetBlockFill(Rgb colour);
  void SetBlockBorder(Rgb colour);
  void SetHighlightFill(Rgb colour);
  void SetHighlightBorder(Rgb colour);
  void Recompute();
  void Reset();
  void UseSystemColour(bool use);

  int Current() const { return current_; }
  int Direction() const { return direction_; }
  bool Running() const { return timer_ != 0; }

  // What a paint draws, left to right: each block's pixel columns, whether it is
  // highlighted, and the width of the highlight strip inside it (0: none).
  struct Block {
    int left, right;
    bool highlighted;
    int strip;
  };
  std::vector<Block> Layout() const;

 private:
  static gboolean OnDraw(GtkWidget* widget, cairo_t* cr, gpointer self);
  static void OnSizeAllocate(GtkWidget* widget, GdkRectangle* allocation, gpointer self);
  void Draw(cairo_t* cr) const;
  void Repaint();
  bool HighlightsUpTo() const { return mode_ == Progress || fill_type_ == FillUp; }

  GtkWidget* widget_;
  int block_count_ = 10;
  int direction_ = 1;
  int current_ = 0;
  int width_ = 0, height_ = 0;  // the bounds; 0 until read
  int gap_ = 1;
  double block_height_ = 0;
  double block_width_ = 0;
  guint timer_ = 0;
  int interval_ = 100;
  int mode_ = Busy;
  int lower_ = 0, upper_ = 100;
  bool use_system_colour_ = true;
  int busy_type_ = BackAndForth;
  int fill_type_ = OneBlock;
  int granularity_ = 5;
  int fill_extent_ = 50;
  Rgb background_{240, 240, 240};
  Rgb block_fill_{160, 190, 220};
  Rgb block_border_{50, 90, 135};
  Rgb highlight_fill_{190, 220, 255};
  Rgb highlight_border_{50, 90, 135};
};

}  // namespace Brantlow::Gtk
