// What the screen shows of a window, for the Windows editor tests.
#pragma once

#include <windows.h>

#include <cstdint>
#include <vector>

namespace WindowCapture
{
  /// A 32-bit top-down DIB of width x height.
  inline BITMAPINFO top_down_dib(int width, int height)
  {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    return info;
  }

  /// The window's top-left width x height pixels as 0x00RRGGBB, top row first; empty when GDI refuses.
  inline std::vector<uint32_t> capture(HWND window, int width, int height)
  {
    std::vector<uint32_t> image;
    HDC screen = GetDC(window);
    HDC memory = CreateCompatibleDC(screen);
    BITMAPINFO info = top_down_dib(width, height);
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if(bitmap != nullptr)
    {
      HGDIOBJ previous = SelectObject(memory, bitmap);
      if(BitBlt(memory, 0, 0, width, height, screen, 0, 0, SRCCOPY))
      {
        GdiFlush();
        const auto* pixels = static_cast<const uint32_t*>(bits);
        image.assign(pixels, pixels + static_cast<size_t>(width) * static_cast<size_t>(height));
        for(uint32_t& p : image)
          p &= 0xFFFFFF;
      }
      SelectObject(memory, previous);
      DeleteObject(bitmap);
    }
    DeleteDC(memory);
    ReleaseDC(window, screen);
    return image;
  }
}
