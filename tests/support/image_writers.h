#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "host/contract/vx_renderer.h"
#include "host/contract/vx_rendition.h"
#include "host/contract/vx_types.h"

#include "module/image_filter_renderer.h"
#include "module/image_writers.h"

// The renderer's twelve image writers and its four image handlers as tables, so that a test or
// a benchmark runs each of them by one loop and names it in its report.

// One call's arguments; pixels are of the writer's kind, as bytes.
struct Image_Call {
    const VX_Rendition* rendition;
    VX_DCI_Point start;
    VX_DCI_Point end;
    std::int32_t row_bytes;
    const std::uint8_t* pixels;
    // The hatched colour-buffer writers' pattern origin; the others ignore it.
    VX_DCI_Point origin;
};

struct Writer_Traits {
    bool forwarded = false;
    bool rgb32 = false;
    bool hatched = false;
    bool masked = false;
    friend bool operator==(const Writer_Traits&, const Writer_Traits&) = default;
};

struct Image_Writer {
    const char* name;
    Writer_Traits traits;
    void (*write)(Image_Filter_Renderer& renderer, const Image_Call& call);
};

// write_rgb32 .. write_index8_masked_hatched.
extern const std::array<Image_Writer, 8> buffer_writers;
// forward_index8_runs .. forward_rgb32_runs_hatched.
extern const std::array<Image_Writer, 4> run_writers;

// The writer with those traits (every combination names one, forwarded ones unmasked).
const Image_Writer& image_writer(Writer_Traits traits);

// For a random test that takes the four colour-buffer writers of one masking in turn, the one
// case n draws with: 32-bit for even n, hatched where n % 4 is 2 or 3.
inline const Image_Writer& buffer_writer_of_case(std::uint32_t n, bool masked) {
    return image_writer({false, n % 2 == 0, n % 4 >= 2, masked});
}

// draw_rgb32_forwarded .. draw_index8_buffered: the draw mode of the call's rendition chooses
// hatching, and the buffered ones mask by its clip region. rgb32 ones pass 256 channels and the
// run packing.
struct Image_Handler {
    const char* name;
    bool forwarded;
    bool rgb32;
    void (*draw)(Image_Filter_Renderer& renderer, const Image_Call& call);
};
extern const std::array<Image_Handler, 4> image_handlers;

// The twelve writers and the four handlers in one list, for tests that draw every way there is.
struct Image_Entry_Point {
    const char* name;
    bool handler;
    bool forwarded;
    bool rgb32;
    // Writers only: a handler hatches by the draw mode, and masks when the rendition's clip
    // region has a mask at hand, as an unmasked writer does.
    bool hatched;
    bool masked;
    void (*call)(Image_Filter_Renderer& renderer, const Image_Call& call);
};
std::vector<Image_Entry_Point> image_entry_points();
