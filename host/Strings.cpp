/*
 * Converts text between UTF-8 and UTF-16 one code point at a time, and copies byte strings into
 * fixed arrays. The to_utf16 that fills a buffer first runs the allocating overload and then cuts
 * its result, so it can throw when memory runs out. The functions that fill a caller's array leave
 * it untouched if it is null or has no capacity, and otherwise terminate it.
 */
#include "host/Strings.h"

#include <algorithm>
#include <cstring>

std::u16string Strings::to_utf16(const std::string& utf8)
{
  std::u16string out;
  size_t i = 0;
  while(i < utf8.size())
  {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    // The high bits of the lead byte give the number of continuation bytes, or -1 for a byte that
    // cannot start a sequence. For 0xC3 0xA9, 0xC3 >> 5 is 6, so one byte follows.
    int extra = lead < 0x80 ? 0 : (lead >> 5) == 0x6 ? 1 : (lead >> 4) == 0xE ? 2 : (lead >> 3) == 0x1E ? 3 : -1;
    if(extra < 0 || i + static_cast<size_t>(extra) >= utf8.size())
    {
      // Not UTF-8: stand in with the replacement character and resynchronise.
      out.push_back(u'\uFFFD');
      ++i;
      continue;
    }
    // The mask keeps the lead's payload: 0x1F, 0x0F or 0x07 for one, two or three further bytes.
    // 0xC3 0xA9 gives 3, then (3 << 6) | 0x29 = 0xE9.
    char32_t code = extra == 0 ? lead : lead & (0x3F >> extra);
    for(int k = 1; k <= extra; ++k)
      code = (code << 6) | (static_cast<unsigned char>(utf8[i + static_cast<size_t>(k)]) & 0x3F);
    i += static_cast<size_t>(extra) + 1;
    if(code >= 0x10000)
    {
      // U+1F600 leaves 0xF600, which splits into 0xD83D and 0xDE00.
      code -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (code >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (code & 0x3FF)));
    }
    else
      out.push_back(static_cast<char16_t>(code));
  }
  return out;
}

void Strings::to_utf16(const std::string& utf8, Steinberg::Vst::TChar* dest, int capacity)
{
  if(dest == nullptr || capacity <= 0)
    return;
  const std::u16string wide = to_utf16(utf8);
  // One unit stays reserved for the terminator, so a capacity of 4 takes at most 3 units.
  size_t count = std::min(wide.size(), static_cast<size_t>(capacity - 1));
  // Never leave half a surrogate pair at the cut.
  if(count > 0 && count < wide.size() && wide[count - 1] >= 0xD800 && wide[count - 1] < 0xDC00)
    --count;
  for(size_t k = 0; k < count; ++k)
    dest[k] = static_cast<Steinberg::Vst::TChar>(wide[k]);
  dest[count] = 0;
}

std::string Strings::to_utf8(const Steinberg::Vst::TChar* text, int capacity)
{
  std::string out;
  if(text == nullptr)
    return out;
  for(int k = 0; k < capacity && text[k] != 0; ++k)
  {
    char32_t code = static_cast<char16_t>(text[k]);
    // k + 1 is checked first, so that the pair's second half is not read beyond capacity.
    if(code >= 0xD800 && code < 0xDC00 && k + 1 < capacity && text[k + 1] >= 0xDC00 && text[k + 1] < 0xE000)
    {
      code = 0x10000 + ((code - 0xD800) << 10) + (static_cast<char16_t>(text[k + 1]) - 0xDC00);
      ++k;
    }
    if(code < 0x80)
      out.push_back(static_cast<char>(code));
    else if(code < 0x800)
    {
      out.push_back(static_cast<char>(0xC0 | (code >> 6)));
      out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
    else if(code < 0x10000)
    {
      out.push_back(static_cast<char>(0xE0 | (code >> 12)));
      out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
    else
    {
      out.push_back(static_cast<char>(0xF0 | (code >> 18)));
      out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
  }
  return out;
}

void Strings::copy(const char* text, char* dest, int capacity)
{
  if(dest == nullptr || capacity <= 0)
    return;
  const size_t length = text == nullptr ? 0 : std::min(std::strlen(text), static_cast<size_t>(capacity - 1));
  if(length > 0)
    std::memcpy(dest, text, length);
  dest[length] = 0;
}
