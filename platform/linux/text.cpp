// Text on Linux: the font fontconfig matches for the style (the closest installed one when the family
// is missing), rasterized in gray levels by FreeType.
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SYNTHESIS_H

#include <algorithm>
#include <map>
#include <string>
#include <tuple>

#include "framework/IGraphicsPlatform.h"

namespace
{
  /// The code points of UTF-8 text; a malformed byte stands for itself.
  std::vector<char32_t> code_points(std::string_view text)
  {
    std::vector<char32_t> points;
    for(size_t i = 0; i < text.size();)
    {
      const auto byte = static_cast<unsigned char>(text[i]);
      // The leading bits give the sequence length. Stray continuation bytes and other invalid lead
      // bytes count as length 1 and stand for themselves.
      const int length = byte < 0x80 ? 1 : (byte >> 5) == 0x6 ? 2 : (byte >> 4) == 0xE ? 3 : (byte >> 3) == 0x1E ? 4 : 1;
      // The mask keeps the payload bits of the lead byte: 0x1F for two bytes, 0x0F for three, 0x07
      // for four. For C3 A9, 0xC3 gives 3, and 3 << 6 | 0x29 is 0xE9.
      char32_t point = length == 1 ? byte : byte & (0x7F >> length);
      // A sequence cut off by the end of the text is invalid from the start, so the loop does not
      // read past the end.
      bool valid = i + static_cast<size_t>(length) <= text.size();
      for(int k = 1; valid && k < length; ++k)
      {
        const auto next = static_cast<unsigned char>(text[i + static_cast<size_t>(k)]);
        valid = (next & 0xC0) == 0x80;
        point = point << 6 | (next & 0x3F);
      }
      points.push_back(valid ? point : byte);
      // After a malformed sequence only one byte is skipped, and decoding resumes at the byte that
      // followed the lead.
      i += valid ? static_cast<size_t>(length) : 1;
    }
    return points;
  }

  // Owns the FreeType library handle and a cache of opened faces, both released in the destructor.
  class FreeTypeRasterizer final : public ITextRasterizer
  {
  public:
    explicit FreeTypeRasterizer(FT_Library library) : library(library) {}
    ~FreeTypeRasterizer() override
    {
      // Faces go before the library, because FT_Done_FreeType destroys the faces still open and
      // would leave these handles dangling.
      for(auto& [key, face] : faces)
      {
        if(face.face != nullptr)
          FT_Done_Face(face.face);
      }
      FT_Done_FreeType(library);
    }

    // Works in two passes: the first renders and places each glyph, the second composes them into
    // one mask. The mask's width is known only once the last glyph is placed. A face that cannot
    // be opened or sized gives an empty mask.
    ITextMask rasterize(const IText& style, std::string_view utf8) override
    {
      ITextMask mask;
      const Face* face = face_for(style);
      if(face == nullptr || FT_Set_Pixel_Sizes(face->face, 0, static_cast<FT_UInt>(std::max(1, style.size))) != 0)
        return mask;
      const FT_Size_Metrics& metrics = face->face->size->metrics;
      // Metrics are in 1/64 pixel and both ends round away from the baseline. An ascender of 928
      // (14.5 px) gives 15 and a descender of -208 (-3.25 px) gives -4, for a height of 19.
      const int ascender = static_cast<int>((metrics.ascender + 63) >> 6);
      const int descender = static_cast<int>(metrics.descender >> 6);  // negative, rounded down
      mask.baseline = ascender;
      mask.height = std::max(1, ascender - descender);

      struct Glyph
      {
        int x;
        int y;
        int width;
        int rows;
        std::vector<uint8_t> gray;
      };
      std::vector<Glyph> glyphs;
      const bool kerning = FT_HAS_KERNING(face->face);
      FT_UInt previous = 0;
      FT_Pos pen = 0;  // 26.6
      int left = 0;
      int right = 0;
      for(char32_t point : code_points(utf8))
      {
        const FT_UInt index = FT_Get_Char_Index(face->face, point);
        // Glyph index 0 is the font's missing glyph, which takes no part in kerning.
        if(kerning && previous != 0 && index != 0)
        {
          FT_Vector delta{};
          if(FT_Get_Kerning(face->face, previous, index, FT_KERNING_DEFAULT, &delta) == 0)
            pen += delta.x;
        }
        previous = index;
        if(FT_Load_Glyph(face->face, index, FT_LOAD_DEFAULT) != 0)
          continue;
        FT_GlyphSlot slot = face->face->glyph;
        // Emboldening also widens the advance, so it has to precede the reading of slot->advance
        // below.
        if(face->embolden)
          FT_GlyphSlot_Embolden(slot);
        if(FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0)
          continue;
        const FT_Bitmap& bitmap = slot->bitmap;
        // The pen is rounded to the nearest pixel: 100/64 gives (100 + 32) >> 6 = 2. Rows count
        // down from the top of the mask, so with an ascender of 15 a bitmap_top of 11 starts at
        // row 4.
        Glyph glyph{static_cast<int>((pen + 32) >> 6) + slot->bitmap_left, ascender - slot->bitmap_top,
                    static_cast<int>(bitmap.width), static_cast<int>(bitmap.rows), {}};
        glyph.gray.resize(static_cast<size_t>(glyph.width) * static_cast<size_t>(glyph.rows));
        // The slot's bitmap is overwritten by the next FT_Load_Glyph, hence the copy. It goes row
        // by row because pitch may exceed the width.
        for(int row = 0; row < glyph.rows; ++row)
          std::copy_n(bitmap.buffer + row * bitmap.pitch, glyph.width,
                      glyph.gray.begin() + static_cast<std::ptrdiff_t>(row * glyph.width));
        pen += slot->advance.x;
        if(glyph.width > 0)
        {
          left = std::min(left, glyph.x);
          right = std::max(right, glyph.x + glyph.width);
        }
        glyphs.push_back(std::move(glyph));
      }
      // Counting the final pen position keeps the width of trailing spaces, which have no pixels.
      // With left at -1 and the pen ending at 30, the mask is 31 wide.
      right = std::max(right, static_cast<int>((pen + 32) >> 6));
      mask.width = right - left;
      if(mask.width <= 0)
        return ITextMask{};
      mask.coverage.assign(static_cast<size_t>(mask.width) * static_cast<size_t>(mask.height), 0);
      for(const Glyph& glyph : glyphs)
      {
        for(int row = 0; row < glyph.rows; ++row)
        {
          const int y = glyph.y + row;
          // Rows above the ascender or below the descender are cut off; the mask keeps the font's
          // line height.
          if(y < 0 || y >= mask.height)
            continue;
          uint8_t* to = mask.coverage.data() + static_cast<size_t>(y) * static_cast<size_t>(mask.width);
          for(int column = 0; column < glyph.width; ++column)
          {
            uint8_t& cell = to[glyph.x - left + column];
            // Neighbouring glyphs may overlap. Taking the larger value keeps both, where plain
            // assignment would let a later glyph's blank pixels erase an earlier one.
            cell = std::max(cell, glyph.gray[static_cast<size_t>(row * glyph.width + column)]);
          }
        }
      }
      return mask;
    }

  private:
    struct Face
    {
      FT_Face face = nullptr;
      bool embolden = false;
    };

    // The key holds its own copy of the family name, so it does not depend on the style's pointer
    // staying valid. A failed open is cached too and is not searched for again. The returned
    // pointer survives later insertions, since std::map does not move its elements.
    const Face* face_for(const IText& style)
    {
      const auto key = std::make_tuple(std::string(style.font != nullptr ? style.font : ""), style.size, style.bold);
      auto found = faces.find(key);
      if(found == faces.end())
        found = faces.emplace(key, open_face(style)).first;
      return found->second.face != nullptr ? &found->second : nullptr;
    }

    Face open_face(const IText& style)
    {
      Face result;
      FcPattern* pattern = FcPatternCreate();
      if(pattern == nullptr)
        return result;
      FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(style.font != nullptr ? style.font : "sans"));
      FcPatternAddInteger(pattern, FC_WEIGHT, style.bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
      FcPatternAddInteger(pattern, FC_SLANT, FC_SLANT_ROMAN);
      FcPatternAddDouble(pattern, FC_PIXEL_SIZE, style.size);
      FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
      // fontconfig expects both substitutions before FcFontMatch: the first applies the configured
      // rules, the second fills in what the pattern left unset.
      FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
      FcDefaultSubstitute(pattern);
      FcResult outcome = FcResultNoMatch;
      FcPattern* match = FcFontMatch(nullptr, pattern, &outcome);
      FcPatternDestroy(pattern);
      if(match == nullptr)
        return result;
      FcChar8* file = nullptr;
      int index = 0;
      int weight = FC_WEIGHT_REGULAR;
      if(FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch)
      {
        // A font file may hold several faces, and the index picks the matched one. If the match
        // states no weight, the regular default stays in place.
        FcPatternGetInteger(match, FC_INDEX, 0, &index);
        FcPatternGetInteger(match, FC_WEIGHT, 0, &weight);
        if(FT_New_Face(library, reinterpret_cast<const char*>(file), index, &result.face) != 0)
          result.face = nullptr;
        // A family without a bold face is made bold by FreeType.
        result.embolden = style.bold && weight < FC_WEIGHT_DEMIBOLD;
      }
      // The file string belongs to match, so the pattern may be destroyed only after FT_New_Face
      // has used it.
      FcPatternDestroy(match);
      return result;
    }

    FT_Library library;
    std::map<std::tuple<std::string, int, bool>, Face> faces;
  };
}

std::unique_ptr<ITextRasterizer> IGraphicsPlatform::create_text_rasterizer()
{
  FT_Library library = nullptr;
  if(FT_Init_FreeType(&library) != 0)
    return nullptr;
  // The rasterizer takes over the library handle and closes it in its destructor.
  return std::make_unique<FreeTypeRasterizer>(library);
}
