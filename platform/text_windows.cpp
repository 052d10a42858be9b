// Text on Windows: GDI draws the line in the style's font (Windows substitutes the closest one when the
// family is missing) into a gray-level bitmap, which becomes the coverage mask.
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
    // MultiByteToWideChar treats a zero input length as an error, so empty text is answered
    // beforehand.
    if(utf8.empty())
      return {};
    // The first call only measures. The input length is explicit, so the count includes no
    // terminating zero.
    const int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring text(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), text.data(), length);
    return text;
  }

  // Keeps one memory DC for its lifetime and creates each font once per family, size and weight.
  class GdiRasterizer final : public ITextRasterizer
  {
  public:
    GdiRasterizer() : dc(CreateCompatibleDC(nullptr)) {}
    ~GdiRasterizer() override
    {
      // rasterize() puts the previous font back before it returns, so none of these is still
      // selected in the DC when it is deleted.
      for(auto& [key, font] : fonts)
        DeleteObject(font);
      if(dc != nullptr)
        DeleteDC(dc);
    }
    bool usable() const { return dc != nullptr; }

    // Measures the line, draws it into a temporary bitmap and copies one channel out as coverage.
    // Without a font or a bitmap the returned mask is empty; empty text still gets a blank mask of
    // the font's line height.
    ITextMask rasterize(const IText& style, std::string_view utf8) override
    {
      ITextMask mask;
      HFONT font = font_for(style);
      if(font == nullptr)
        return mask;
      const HGDIOBJ previous_font = SelectObject(dc, font);
      TEXTMETRICW metrics{};
      GetTextMetricsW(dc, &metrics);
      const std::wstring text = wide(utf8);
      SIZE extent{};
      GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &extent);
      // Italic overhang and antialiased edges may reach past the advance width.
      const int width = std::max(1, static_cast<int>(extent.cx) + 2 + static_cast<int>(metrics.tmOverhang));
      const int height = std::max(1, static_cast<int>(metrics.tmHeight));

      BITMAPINFO info{};
      info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
      info.bmiHeader.biWidth = width;
      info.bmiHeader.biHeight = -height;  // rows top down
      info.bmiHeader.biPlanes = 1;
      info.bmiHeader.biBitCount = 32;
      info.bmiHeader.biCompression = BI_RGB;
      void* bits = nullptr;
      HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
      if(bitmap != nullptr && bits != nullptr)
      {
        const HGDIOBJ previous_bitmap = SelectObject(dc, bitmap);
        // TRANSPARENT mode draws the glyphs alone, so the black behind them has to be there first.
        std::fill_n(static_cast<uint32_t*>(bits), static_cast<size_t>(width) * static_cast<size_t>(height), 0u);
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, RGB(255, 255, 255));
        TextOutW(dc, 0, 0, text.c_str(), static_cast<int>(text.size()));
        // GDI may batch drawing calls; the flush makes sure the text is in the bitmap before its
        // memory is read directly.
        GdiFlush();
        mask.width = width;
        mask.height = height;
        mask.baseline = static_cast<int>(metrics.tmAscent);
        mask.coverage.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
        const auto* pixels = static_cast<const uint32_t*>(bits);
        // At 32 bits per pixel the rows have no padding, so one index serves both arrays. A
        // half-covered pixel 0x808080 gives 0x80.
        for(size_t i = 0; i < mask.coverage.size(); ++i)
          mask.coverage[i] = static_cast<uint8_t>((pixels[i] >> 8) & 0xFF);  // green: white text on black
        // A bitmap cannot be deleted while it is selected into a DC, so the previous one returns
        // first.
        SelectObject(dc, previous_bitmap);
      }
      if(bitmap != nullptr)
        DeleteObject(bitmap);
      SelectObject(dc, previous_font);
      return mask;
    }

  private:
    // The key copies the family name and so outlives the caller's string. The result of
    // CreateFontW is stored even when null, which means a failed creation is not repeated.
    HFONT font_for(const IText& style)
    {
      const auto key = std::make_tuple(std::string(style.font != nullptr ? style.font : ""), style.size, style.bold);
      const auto found = fonts.find(key);
      if(found != fonts.end())
        return found->second;
      // A negative height asks for the em size in pixels, as FreeType's pixel size does on Linux.
      HFONT font = CreateFontW(-std::max(1, style.size), 0, 0, 0, style.bold ? FW_BOLD : FW_NORMAL, FALSE, FALSE,
                               FALSE, DEFAULT_CHARSET, OUT_TT_PRECIS, CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY,
                               DEFAULT_PITCH | FF_SWISS, wide(std::get<0>(key)).c_str());
      fonts.emplace(key, font);
      return font;
    }

    HDC dc;
    std::map<std::tuple<std::string, int, bool>, HFONT> fonts;
  };
}

std::unique_ptr<ITextRasterizer> IGraphicsPlatform::create_text_rasterizer()
{
  // Without a device context nothing can be measured or drawn, so the caller gets null instead of
  // a rasterizer.
  auto rasterizer = std::make_unique<GdiRasterizer>();
  if(!rasterizer->usable())
    return nullptr;
  return rasterizer;
}
