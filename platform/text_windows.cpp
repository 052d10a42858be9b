// Text on Windows comes with the Windows editor (GDI); until then value texts are not drawn.
#include "framework/IGraphicsPlatform.h"

std::unique_ptr<ITextRasterizer> IGraphicsPlatform::create_text_rasterizer()
{
  return nullptr;
}
