#pragma once

#include <cstdint>

#include "host/contract/vx_image.h"
#include "host/contract/vx_renderer.h"
#include "host/contract/vx_rendition.h"
#include "host/contract/vx_types.h"

#include "host/standin/clip_coverage.h"

// A renderer at the end of a chain that really draws: it owns a framebuffer of either colour
// system (one palette index a pixel in mapped colour, one VX_RGB32 otherwise) and draws the
// image runs it receives through its actions 97 and 101 into it, clipped to the framebuffer
// and to the rendition's clip region with the same triangle coverage as the plug-in's masks.
// It may publish its framebuffer as "Color Buffer" in its current option table.
//
// What arrives is stored as it is: the plug-in in front has already left out transparent
// pixels. A 32-bit pixel with alpha 0 is still left out, and the two kinds of pixel meet the
// other colour system through the owner's "Palette": a 32-bit pixel in mapped colour becomes
// its nearest index, an index in true colour its palette colour. The clip coverage is built
// from the region restricted to the whole window, (0, 0)-(width, height), so that a region
// covering the window draws every pixel of it, just as under the plug-in's masks.
class VX_API VX_Framebuffer_Renderer : public VX_Renderer_Data {
public:
    struct Settings {
        VX_Color_System color_system = VX_True_Color;
        std::int32_t width = 0;
        std::int32_t height = 0;
        bool publish_color_buffer = false;
    };

    // What reached the framebuffer through its actions.
    struct Counters {
        std::int64_t calls_97 = 0;
        std::int64_t calls_101 = 0;
        std::int64_t pixels_received = 0;
        std::int64_t pixels_drawn = 0;
    };

    VX_Framebuffer_Renderer(VX_Owner* owner, const Settings& settings);
    ~VX_Framebuffer_Renderer() override;

    const Settings& settings() const noexcept { return settings_; }
    // index8 in mapped colour, rgb32 otherwise; width x height of the settings.
    const VX_Shared_Image& framebuffer() const noexcept { return framebuffer_; }
    const Counters& counters() const noexcept { return counters_; }
    void reset_counters() noexcept { counters_ = Counters(); }
    // How often the coverage of a clip region was built rather than found.
    std::int64_t coverage_builds() const noexcept { return coverage_.builds(); }

    // Publishes the framebuffer (or not, as the settings say) and answers 0.
    std::int32_t establish() override;

private:
    static void draw_rgb32(VX_Renderer_Data* receiver,
                           const VX_Rendition* rendition,
                           const VX_DCI_Point* start,
                           const VX_DCI_Point* end,
                           std::int32_t row_bytes,
                           const VX_RGB32* pixels,
                           std::int32_t channel_count,
                           const VX_Packing* packing);
    static void draw_index8(VX_Renderer_Data* receiver,
                            const VX_Rendition* rendition,
                            const VX_DCI_Point* start,
                            const VX_DCI_Point* end,
                            std::int32_t row_bytes,
                            const std::uint8_t* pixels);
    bool begin_draw(const VX_Rendition* rendition,
                    const VX_DCI_Point* start,
                    const VX_DCI_Point* end,
                    const void* pixels,
                    const vx_standin::Clip_Coverage::Row_Spans*& coverage);

    Settings settings_;
    VX_Shared_Image framebuffer_;
    Counters counters_;
    vx_standin::Clip_Coverage coverage_;
    // The spans of the clip region last drawn through, when spans_found_, and its id.
    vx_standin::Clip_Coverage::Row_Spans spans_{};
    bool spans_found_ = false;
    std::int32_t spans_region_id_ = 0;
};
