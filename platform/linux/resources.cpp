// The editor's bitmaps, linked into the module: the PNG files are assembled into read-only data.
#include <cstddef>

#include "framework/IGraphicsPlatform.h"

// Defines a pair of labels around the file's bytes, so that end minus begin is the file size. The
// path is built by joining string literals, so DRAVELIN_IMAGE_DIR must be one: "/a/img" with
// "metal.png" includes /a/img/metal.png. Hidden visibility keeps the labels inside this module,
// .previous returns the assembler to the section it was in, and extern "C" keeps the C++ names
// equal to the labels.
#define DRAVELIN_EMBED(symbol, file)                                                                       \
  __asm__(".section .rodata\n"                                                                             \
          ".balign 16\n"                                                                                   \
          ".hidden " #symbol "\n"                                                                          \
          ".global " #symbol "\n" #symbol ":\n"                                                            \
          ".incbin \"" DRAVELIN_IMAGE_DIR "/" file "\"\n"                                                  \
          ".hidden " #symbol "_end\n"                                                                      \
          ".global " #symbol "_end\n" #symbol "_end:\n"                                                    \
          ".previous\n");                                                                                  \
  extern "C" const unsigned char symbol[];                                                                 \
  extern "C" const unsigned char symbol##_end[];

DRAVELIN_EMBED(dravelin_metal_png, "metal.png")
DRAVELIN_EMBED(dravelin_uni_small_png, "uni-small.png")
DRAVELIN_EMBED(dravelin_bi_small_png, "bi-small.png")
DRAVELIN_EMBED(dravelin_switch2_small_png, "switch2-small.png")

namespace
{
  // The bytes are the half-open range from begin to end.
  struct Resource
  {
    int id;
    const char* name;
    const unsigned char* begin;
    const unsigned char* end;
  };

  // Ids must be unique, because the lookup returns the first match.
  const Resource resources[] = {
    {101, "resources/img/metal.png", dravelin_metal_png, dravelin_metal_png_end},
    {102, "resources/img/uni-small.png", dravelin_uni_small_png, dravelin_uni_small_png_end},
    {103, "resources/img/bi-small.png", dravelin_bi_small_png, dravelin_bi_small_png_end},
    {104, "resources/img/switch2-small.png", dravelin_switch2_small_png, dravelin_switch2_small_png_end},
  };
}

// Found by id, as Windows finds its PNG resources.
std::span<const uint8_t> IGraphicsPlatform::find_resource(void*, int id, const char*)
{
  for(const Resource& resource : resources)
  {
    // The span points into the module's read-only data: the caller frees nothing and must not use
    // it after the module is unloaded.
    if(resource.id == id)
      return {resource.begin, static_cast<std::size_t>(resource.end - resource.begin)};
  }
  // An unknown id gives an empty span.
  return {};
}
