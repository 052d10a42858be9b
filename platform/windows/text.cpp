// Text on Windows: GDI draws the line white on black into a 32-bit DIB section with gray-level
// antialiasing; the gray is the coverage. GDI's font mapper picks the closest installed face when the
// family is missing.
#include <windows.h>

#include <algorithm>
#include <map>
#include <string>
#include <tuple>

#include "framework/IGraphicsPlatform.h"

namespace
{
  std::wstring wide(std::string_view utf8)
  {
    if(utf8.empty())
      return {};
    const int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    // A failed conversion reports length 0 and so ends as empty text, which rasterize() answers
    // with an empty mask.
    std::wstring text(static_cast<size_t>(std::max(0, length)), L'\0');
    if(length > 0)
      MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), text.data(), length);
    return text;
  }

  // Takes ownership of the DC it is given. The font last used stays selected between calls, and
  // the DC's own font is remembered for the destructor.
  class GdiRasterizer final : public ITextRasterizer
  {
  public:
    explicit GdiRasterizer(HDC dc) : dc(dc) {}
    ~GdiRasterizer() override
    {
      // GDI does not delete a font that is selected into a DC, so the original goes back in before
      // the fonts are deleted.
      SelectObject(dc, original_font);
      for(auto& [key, font] : fonts)
      {
        if(font != nullptr)
          DeleteObject(font);
      }
      DeleteDC(dc);
    }

    // Draws the line into a bitmap wider than needed, finds the columns that hold ink, and copies
    // just that span into the mask. Missing fonts, empty text and failed measurements all return
    // an empty mask.
    ITextMask rasterize(const IText& style, std::string_view utf8) override
    {
      ITextMask mask;
      HFONT font = font_for(style);
      const std::wstring text = wide(utf8);
      if(font == nullptr || text.empty())
        return mask;
      HGDIOBJ previous = SelectObject(dc, font);
      // Only the first selection returns the DC's own font; later ones return a font from the
      // cache.
      if(original_font == nullptr)
        original_font = previous;
      TEXTMETRICW metrics{};
      SIZE extent{};
      if(!GetTextMetricsW(dc, &metrics)
         || !GetTextExtentPoint32W(dc, text.data(), static_cast<int>(text.size()), &extent) || extent.cx <= 0)
        return mask;
      mask.baseline = metrics.tmAscent;
      mask.height = std::max(1, static_cast<int>(metrics.tmHeight));

      // Glyphs may reach past the advance on either side (overhangs): drawn with room around them.
      const int pad = mask.height;
      // For an advance of 50 and a height of 20 the bitmap is 90 wide, with the text starting at x
      // = 20.
      const int width = static_cast<int>(extent.cx) + 2 * pad;
      BITMAPINFO info{};
      info.bmiHeader.biSize = sizeof(info.bmiHeader);
      info.bmiHeader.biWidth = width;
      info.bmiHeader.biHeight = -mask.height;  // top down
      info.bmiHeader.biPlanes = 1;
      info.bmiHeader.biBitCount = 32;
      info.bmiHeader.biCompression = BI_RGB;
      void* bits = nullptr;
      HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
      if(bitmap == nullptr || bits == nullptr)
      {
        if(bitmap != nullptr)
          DeleteObject(bitmap);
        // A fresh mask is returned because baseline and height are already set in the other one.
        return ITextMask{};
      }
      HGDIOBJ previous_bitmap = SelectObject(dc, bitmap);
      SetTextColor(dc, RGB(255, 255, 255));
      SetBkColor(dc, RGB(0, 0, 0));
      // OPAQUE mode and ETO_OPAQUE paint the whole rectangle black along with the text, so the
      // bitmap needs no separate clearing.
      SetBkMode(dc, OPAQUE);
      SetTextAlign(dc, TA_LEFT | TA_TOP | TA_NOUPDATECP);
      const RECT all{0, 0, width, mask.height};
      ExtTextOutW(dc, pad, 0, ETO_OPAQUE, &all, text.data(), static_cast<UINT>(text.size()), nullptr);
      // The pixels are read straight from memory below, so any batched drawing has to be finished
      // first.
      GdiFlush();

      // The mask spans the advance and whatever was drawn beyond it.
      const auto* pixels = static_cast<const uint32_t*>(bits);
      const auto gray = [&](int x, int y) {
        const uint32_t p = pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
        // The brightest of the three colour channels counts as the coverage.
        return static_cast<uint8_t>(std::max({p & 0xFF, (p >> 8) & 0xFF, (p >> 16) & 0xFF}));
      };
      // The span starts as the advance box and can only grow, so leading and trailing spaces keep
      // their width. In the example above it runs from 20 to 70; ink at column 18 moves left to 18
      // and makes the mask 52 wide.
      int left = pad;
      int right = pad + static_cast<int>(extent.cx);
      for(int y = 0; y < mask.height; ++y)
      {
        for(int x = 0; x < width; ++x)
        {
          if(gray(x, y) != 0)
          {
            left = std::min(left, x);
            right = std::max(right, x + 1);
          }
        }
      }
      mask.width = right - left;
      mask.coverage.resize(static_cast<size_t>(mask.width) * static_cast<size_t>(mask.height));
      for(int y = 0; y < mask.height; ++y)
      {
        for(int x = 0; x < mask.width; ++x)
          mask.coverage[static_cast<size_t>(y) * static_cast<size_t>(mask.width) + static_cast<size_t>(x)] =
              gray(left + x, y);
      }
      // Deselecting comes first, as a bitmap still selected into the DC cannot be deleted.
      SelectObject(dc, previous_bitmap);
      DeleteObject(bitmap);
      return mask;
    }

  private:
    // Looks the font up by family, size and weight and creates it on first use. A null result is
    // cached as well, so the destructor tests for it.
    HFONT font_for(const IText& style)
    {
      const auto key = std::make_tuple(std::string(style.font != nullptr ? style.font : ""), style.size, style.bold);
      auto found = fonts.find(key);
      if(found == fonts.end())
      {
        // A negative height asks for the em size in pixels, as FreeType's pixel size does. Gray levels,
        // not ClearType: the coverage must be one value per pixel.
        const std::wstring family = wide(style.font != nullptr ? style.font : "");
        HFONT font = CreateFontW(-std::max(1, style.size), 0, 0, 0, style.bold ? FW_BOLD : FW_NORMAL, FALSE, FALSE,
                                 FALSE, DEFAULT_CHARSET, OUT_TT_PRECIS, CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY,
                                 DEFAULT_PITCH | FF_SWISS, family.c_str());
        found = fonts.emplace(key, font).first;
      }
      return found->second;
    }

    HDC dc;
    HGDIOBJ original_font = nullptr;
    std::map<std::tuple<std::string, int, bool>, HFONT> fonts;
  };
}

std::unique_ptr<ITextRasterizer> IGraphicsPlatform::create_text_rasterizer()
{
  HDC dc = CreateCompatibleDC(nullptr);
  if(dc == nullptr)
    return nullptr;
  // From here on the rasterizer owns the DC and deletes it in its destructor.
  return std::make_unique<GdiRasterizer>(dc);
}
