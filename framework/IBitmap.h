// Editor bitmaps: frames stacked vertically, decoded once per process.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <span>

#include "framework/ICanvas.h"

/// A bitmap's pixels: decoded from PNG bytes on first use, or given ready.
class IBitmapPixels
{
public:
  explicit IBitmapPixels(std::span<const uint8_t> png_bytes) : png(png_bytes) {}
  explicit IBitmapPixels(ICanvas ready);

  /// The decoded image; empty when the bytes were no readable PNG.
  const ICanvas& get() const;

private:
  std::span<const uint8_t> png;
  mutable std::once_flag decoded;
  mutable ICanvas canvas;
};

/// A bitmap as the controls use it: size, frame count and the shared pixels.
struct IBitmap
{
  int id = 0;
  int W = 0;
  int H = 0;
  int N = 1;
  std::shared_ptr<const IBitmapPixels> pixels;

  /// The height of one frame: the bitmap's height divided by the frame count, in integers.
  int frame_height() const { return N > 0 ? H / N : H; }
  /// A bitmap made from pixels at hand (generated images, tests).
  static IBitmap from_canvas(ICanvas canvas, int frames, int id = 0);
};

/// The frame a value shows: the integer part of n * (frames - 1) + 0.5, kept within the frames;
/// 0 for a bitmap of fewer than 2 frames.
int frame_for(double normalized, int frames);
/// The first row of frame `frame`: frame * height / frames rounded to the nearest row.
int frame_top(int frame, int height, int frames);
