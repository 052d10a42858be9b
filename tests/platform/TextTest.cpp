// The platform's text rasterizer (FreeType on Linux, GDI on Windows) against what the editor layer
// relies on: one line height per style, ink where the text puts it, UTF-8 read as code points, bold
// heavier, a missing family replaced, and the same mask for the same text.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <numeric>
#include <string>

#include "framework/IGraphicsPlatform.h"

namespace
{
  IText style(int size = 10, bool bold = true, const char* font = "Verdana")
  {
    IText text;
    text.font = font;
    text.size = size;
    text.bold = bold;
    return text;
  }

  long ink(const ITextMask& mask)
  {
    return std::accumulate(mask.coverage.begin(), mask.coverage.end(), 0L);
  }

  /// The ink of the rows from `first` to the mask's bottom.
  long ink_from_row(const ITextMask& mask, int first)
  {
    long sum = 0;
    for(int y = std::max(0, first); y < mask.height; ++y)
    {
      for(int x = 0; x < mask.width; ++x)
        sum += mask.coverage[static_cast<size_t>(y * mask.width + x)];
    }
    return sum;
  }

  class PlatformText : public testing::Test
  {
  protected:
    void SetUp() override { ASSERT_NE(rasterizer, nullptr) << "no fonts on this system"; }
    ITextMask mask(const std::string& text, const IText& s = style()) { return rasterizer->rasterize(s, text); }

    std::unique_ptr<ITextRasterizer> rasterizer = IGraphicsPlatform::create_text_rasterizer();
  };
}

TEST_F(PlatformText, EveryTextOfAStyleIsOneLineHigh)
{
  const ITextMask first = mask("1");
  ASSERT_GT(first.height, 0);
  EXPECT_GT(first.baseline, 0);
  EXPECT_LE(first.baseline, first.height);
  for(const char* text : {"10.0 ms", "-24.0 dB", "gjpqy", "\xC3\x81\xC3\x89", "|"})
  {
    SCOPED_TRACE(text);
    const ITextMask m = mask(text);
    EXPECT_EQ(m.height, first.height);
    EXPECT_EQ(m.baseline, first.baseline);
    EXPECT_GT(m.width, 0);
    EXPECT_EQ(m.coverage.size(), static_cast<size_t>(m.width) * static_cast<size_t>(m.height));
    EXPECT_GT(ink(m), 0);
  }
  // A larger size is a taller line, and the same text wider.
  const ITextMask large = mask("10.0 ms", style(20));
  EXPECT_GT(large.height, first.height);
  EXPECT_GT(large.width, mask("10.0 ms").width);
}

TEST_F(PlatformText, EmptyTextIsAnEmptyMask)
{
  const ITextMask m = mask("");
  EXPECT_EQ(m.width, 0);
  EXPECT_TRUE(m.coverage.empty());
}

TEST_F(PlatformText, InkSitsWhereTheGlyphsDo)
{
  // Width grows with the text, and wide letters take more of it than narrow ones.
  EXPECT_GT(mask("10.0 ms").width, mask("1").width);
  EXPECT_GT(mask("WWW").width, mask("iii").width);
  // "x" stands on the baseline; "g" hangs below it (a row of antialiasing allowed).
  const ITextMask x = mask("x");
  const ITextMask g = mask("g");
  EXPECT_EQ(ink_from_row(x, x.baseline + 1), 0);
  EXPECT_GT(ink_from_row(g, g.baseline + 1), 0);
  // A full stop sits low on the line: the upper half stays clear.
  const ITextMask dot = mask(".");
  EXPECT_EQ(ink(dot) - ink_from_row(dot, dot.baseline - dot.height / 2), 0);
}

TEST_F(PlatformText, Utf8IsReadAsCodePoints)
{
  // "é" is one letter, not the two Latin-1 characters its bytes would be.
  const ITextMask e_acute = mask("\xC3\xA9");
  const ITextMask two_letters = mask("\xC3\x83\xC2\xA9");
  EXPECT_GT(ink(e_acute), 0);
  EXPECT_LT(e_acute.width, two_letters.width);
  EXPECT_LE(e_acute.width, mask("e").width + 1);
  // A malformed byte is drawn as something or nothing, and the text after it still is.
  const ITextMask malformed = mask("a\xFF" "b");
  EXPECT_EQ(malformed.height, e_acute.height);
  EXPECT_GE(malformed.width, mask("ab").width);
}

TEST_F(PlatformText, BoldIsHeavierThanRegular)
{
  const ITextMask bold = mask("-24.0 dB", style(10, true));
  const ITextMask regular = mask("-24.0 dB", style(10, false));
  EXPECT_GT(ink(bold), ink(regular));
  EXPECT_GE(bold.width, regular.width);
}

TEST_F(PlatformText, MissingFamilyIsReplacedByAnInstalledFace)
{
  const ITextMask m = mask("10.0 ms", style(10, true, "No Such Family Dravelin"));
  EXPECT_GT(m.width, 0);
  EXPECT_GT(ink(m), 0);
  EXPECT_GT(mask("10.0 ms", style(10, true, nullptr)).width, 0);
}

TEST_F(PlatformText, SameTextGivesTheSameMask)
{
  const ITextMask first = mask("-12.3 dB");
  // Other styles in between, through this rasterizer and through a second one.
  mask("-12.3 dB", style(20, false));
  const ITextMask again = mask("-12.3 dB");
  const ITextMask other = IGraphicsPlatform::create_text_rasterizer()->rasterize(style(), "-12.3 dB");
  for(const ITextMask* m : {&again, &other})
  {
    EXPECT_EQ(m->width, first.width);
    EXPECT_EQ(m->height, first.height);
    EXPECT_EQ(m->baseline, first.baseline);
    EXPECT_EQ(m->coverage, first.coverage);
  }
}
