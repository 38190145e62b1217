#pragma once

#include <cstdint>

// A point in 2D or device coordinates; z is carried along and ignored by raster work.
struct VX_Point {
    float x;
    float y;
    float z;
};

// A point in integer device coordinates.
struct VX_DCI_Point {
    std::int32_t x;
    std::int32_t y;
    float z;
};

// A 32-bit pixel: bytes 0 to 2 are colour, byte 3 is alpha.
struct VX_RGB32 {
    std::uint8_t red;
    std::uint8_t green;
    std::uint8_t blue;
    std::uint8_t alpha;
};
static_assert(sizeof(VX_RGB32) == 4);

// Byte layout of 32-bit pixels handed to an image action, one byte per channel position.
using VX_Packing = std::uint32_t;

// Texture coordinates or any other per-vertex parameter.
struct VX_Parameter {
    float u;
    float v;
    float w;
};

struct VX_Vector {
    float x;
    float y;
    float z;
};

struct VX_Int_XY {
    std::int32_t x;
    std::int32_t y;
};

struct VX_Int_Rectangle {
    std::int32_t x0;
    std::int32_t y0;
    std::int32_t x1;
    std::int32_t y1;
};

// 0 is mapped colour (one palette index a pixel); every other value is true colour.
using VX_Color_System = std::int32_t;
inline constexpr VX_Color_System VX_Mapped_Color = 0;
inline constexpr VX_Color_System VX_True_Color = 1;

struct VX_Document_Info {
    const char* title;
};
