# 32-bit Windows (the product's own target), cross-built with mingw-w64.
set(DRAVELIN_MINGW_TRIPLE i686-w64-mingw32)
set(CMAKE_SYSTEM_PROCESSOR x86)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
# Scalar SSE2 maths as on x86-64 (x87 rounds through 80-bit registers and gives other bits). Windows
# callers keep the stack 4-byte aligned only, so functions that spill SSE registers realign it.
set(CMAKE_C_FLAGS_INIT "-msse2 -mfpmath=sse -mstackrealign")
set(CMAKE_CXX_FLAGS_INIT "-msse2 -mfpmath=sse -mstackrealign")
