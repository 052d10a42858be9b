/*
 * Holds bitmap pixels that are decoded at the first get(), and does the arithmetic that turns a
 * normalized value into a frame and a frame into its first row.
 */
#include "framework/IBitmap.h"

#include <cmath>

#include "framework/IPNG.h"

IBitmapPixels::IBitmapPixels(ICanvas ready) : canvas(std::move(ready))
{
  // Uses up the flag, so get() never decodes the empty byte span over the given canvas.
  std::call_once(decoded, [] {});
}

const ICanvas& IBitmapPixels::get() const
{
  std::call_once(decoded, [this] { IPNG::decode(png, canvas); });
  return canvas;
}

IBitmap IBitmap::from_canvas(ICanvas canvas, int frames, int id)
{
  IBitmap bitmap;
  bitmap.id = id;
  bitmap.W = canvas.width();
  bitmap.H = canvas.height();
  bitmap.N = frames;
  bitmap.pixels = std::make_shared<const IBitmapPixels>(std::move(canvas));
  return bitmap;
}

int frame_for(double normalized, int frames)
{
  if(frames < 2 || !(normalized > 0))  // NaN shows the first frame too
    return 0;
  const double position = normalized * (frames - 1) + 0.5;
  // Tested before the cast, which an overlarge double would make undefined. With 5 frames, 0.9
  // gives 4.1 and so frame 4.
  if(position >= frames - 1)
    return frames - 1;
  return static_cast<int>(position);
}

int frame_top(int frame, int height, int frames)
{
  if(frames < 2)
    return 0;
  // Rounded half up: (2 * k * H + N) / (2 * N).
  const int64_t twice = 2 * static_cast<int64_t>(frame) * height;
  // Frame 1 of 4 in 10 rows: (20 + 4) / 8 = 3, from 2.5.
  return static_cast<int>((twice + frames) / (2 * static_cast<int64_t>(frames)));
}
