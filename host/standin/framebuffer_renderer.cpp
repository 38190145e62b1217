#include "host/standin/framebuffer_renderer.h"

#include <algorithm>
#include <cstring>

#include "host/contract/vx_actions.h"
#include "host/contract/vx_option.h"
#include "host/contract/vx_rendition.h"

#include "host/standin/palette_match.h"
#include "host/standin/run_stores.h"

namespace {

// A negative size is an empty window: nothing to draw into, nothing to clip against.
VX_Framebuffer_Renderer::Settings normalised(VX_Framebuffer_Renderer::Settings settings) {
    settings.width = std::max(settings.width, 0);
    settings.height = std::max(settings.height, 0);
    return settings;
}

VX_Renderer_Options settled_options(const VX_Framebuffer_Renderer::Settings& settings) {
    VX_Renderer_Options options;
    options.set_color_system(settings.color_system);
    options.set_window_size({settings.width, settings.height});
    return options;
}

VX_Image_Format framebuffer_format(VX_Color_System color_system) {
    return color_system == VX_Mapped_Color ? VX_Image_Format_Index8 : VX_Image_Format_RGB32;
}

// Walks the part of the image rectangle that lies in the framebuffer and, when the rendition
// is clipped, in the coverage's spans of each row; store(target, source, count) writes count
// pixels in a row and answers how many it drew. Rows and columns outside the framebuffer or
// the coverage are never read from the source.
template <class Store>
std::int64_t draw_clipped(const VX_Image_Data& framebuffer,
                          const vx_standin::Clip_Coverage::Row_Spans* coverage,
                          const VX_DCI_Point& start,
                          const VX_DCI_Point& end,
                          std::int32_t row_bytes,
                          const std::uint8_t* pixels,
                          std::int32_t source_bytes,
                          std::int32_t target_bytes,
                          Store store) {
    using Span = vx_standin::Clip_Coverage::Span;
    const std::int64_t width = framebuffer.width;
    const std::int64_t x_from = std::max<std::int64_t>(start.x, 0);
    const std::int64_t x_to = std::min<std::int64_t>(end.x, width - 1);
    const std::int64_t y_from =
            std::min<std::int64_t>(start.y, std::int64_t{framebuffer.height} - 1);
    const std::int64_t y_to = std::max<std::int64_t>(end.y, 0);
    std::int64_t drawn = 0;
    if (x_from > x_to)
        return 0;
    const auto stretch = [&](const std::uint8_t* source, std::uint8_t* target, std::int64_t first,
                             std::int64_t last) {
        drawn += store(target + first * target_bytes, source + (first - start.x) * source_bytes,
                       last - first + 1);
    };
    for (std::int64_t y = y_from; y >= y_to; --y) {
        const std::uint8_t* source =
                pixels + static_cast<std::ptrdiff_t>((start.y - y) * row_bytes);
        std::uint8_t* target = framebuffer.rows[y];
        if (coverage == nullptr) {
            stretch(source, target, x_from, x_to);
            continue;
        }
        const Span* span = coverage->spans + coverage->row_starts[y];
        const Span* const row_end = coverage->spans + coverage->row_starts[y + 1];
        span = std::partition_point(span, row_end, [&](const Span& s) { return s.stop <= x_from; });
        for (; span != row_end && span->first <= x_to; ++span)
            stretch(source, target, std::max<std::int64_t>(span->first, x_from),
                    std::min<std::int64_t>(span->stop - 1, x_to));
    }
    return drawn;
}

} // namespace

VX_Framebuffer_Renderer::VX_Framebuffer_Renderer(VX_Owner* chain_owner, const Settings& settings)
    : VX_Renderer_Data(chain_owner, settled_options(normalised(settings))),
      settings_(normalised(settings)), framebuffer_(settings_.width,
                                                    settings_.height,
                                                    framebuffer_format(settings_.color_system),
                                                    0,
                                                    nullptr,
                                                    false) {
    action_table[VX_Actions::Draw_DCI_RGB32_Image] = {
            this, vx_action_function<VX_Actions::Draw_DCI_RGB32_Image>(&draw_rgb32), 0, 1};
    action_table[VX_Actions::Draw_DCI_Index8_Image] = {
            this, vx_action_function<VX_Actions::Draw_DCI_Index8_Image>(&draw_index8), 0, 1};
    establish();
}

VX_Framebuffer_Renderer::~VX_Framebuffer_Renderer() = default;

// Published again at every establishment: a chain's establishment first gives the current
// table the requested values, and the framebuffer is published in the current table only.
// "Color Buffer" is a plain pointer; whoever draws into the framebuffer takes its own count.
std::int32_t VX_Framebuffer_Renderer::establish() {
    if (settings_.publish_color_buffer && framebuffer_)
        current_option_table.add(VX_Option("Color Buffer", VX_Option_Enum::local,
                                           static_cast<void*>(framebuffer_.get())));
    return 0;
}

// Counts what arrived and finds the clip coverage. False when there is nothing to draw: an
// argument missing, an empty rectangle, no framebuffer, or a window the region cannot cover.
// Inline, so that the once-a-run call stays in this library rather than going through its
// exported symbol.
inline bool
VX_Framebuffer_Renderer::begin_draw(const VX_Rendition* rendition,
                                    const VX_DCI_Point* start,
                                    const VX_DCI_Point* end,
                                    const void* pixels,
                                    const vx_standin::Clip_Coverage::Row_Spans*& coverage) {
    if (start == nullptr || end == nullptr || pixels == nullptr)
        return false;
    const std::int64_t width = std::int64_t{end->x} - start->x + 1;
    const std::int64_t height = std::int64_t{start->y} - end->y + 1;
    if (width <= 0 || height <= 0)
        return false;
    counters_.pixels_received += width * height;
    if (!framebuffer_ || framebuffer_->rows == nullptr)
        return false;
    coverage = nullptr;
    if (rendition != nullptr && rendition->clip_region) {
        // The runs of an image arrive one after another through the same region, so its spans
        // are looked up when the region changes, not for every run; an id comes round again
        // only after 2^32 - 1 others, so the id last drawn through is still that region.
        const VX_Contour_Set_Data& region = *rendition->clip_region;
        if (!spans_found_ || spans_region_id_ != region.id) {
            spans_found_ = false;
            if (!coverage_.row_spans(region, framebuffer_->width, framebuffer_->height, spans_))
                return false;
            spans_found_ = true;
            spans_region_id_ = region.id;
        }
        coverage = &spans_;
    }
    return true;
}

// In mapped colour each pixel with alpha other than 0 becomes the nearest index of the owner's
// "Palette" (none: nothing is drawn); in true colour it is stored with all four bytes.
// Pixels with alpha 0 are left out in both.
void VX_Framebuffer_Renderer::draw_rgb32(VX_Renderer_Data* receiver,
                                         const VX_Rendition* rendition,
                                         const VX_DCI_Point* start,
                                         const VX_DCI_Point* end,
                                         std::int32_t row_bytes,
                                         const VX_RGB32* pixels,
                                         std::int32_t,
                                         const VX_Packing*) {
    if (receiver == nullptr)
        return;
    auto& self = *static_cast<VX_Framebuffer_Renderer*>(receiver);
    ++self.counters_.calls_97;
    const vx_standin::Clip_Coverage::Row_Spans* coverage = nullptr;
    if (!self.begin_draw(rendition, start, end, pixels, coverage))
        return;
    const auto* source = reinterpret_cast<const std::uint8_t*>(pixels);
    if (self.settings_.color_system != VX_Mapped_Color) {
        self.counters_.pixels_drawn += draw_clipped(
                *self.framebuffer_, coverage, *start, *end, row_bytes, source, 4, 4,
                [](std::uint8_t* target, const std::uint8_t* colors, std::int64_t count) {
                    return vx_standin::store_visible_rgb32(target, colors, count);
                });
        return;
    }
    const VX_Palette_Data* palette = vx_standin::owner_palette(self.owner);
    if (palette == nullptr)
        return;
    vx_standin::Palette_Matcher matcher(*palette);
    self.counters_.pixels_drawn += draw_clipped(
            *self.framebuffer_, coverage, *start, *end, row_bytes, source, 4, 1,
            [&matcher](std::uint8_t* target, const std::uint8_t* colors, std::int64_t count) {
                // Mapped a piece at a time, transparent pixels too: matching many colours at
                // once is what makes it fast, and a transparent one's index is simply not
                // stored.
                constexpr std::int64_t piece = 256;
                VX_RGB32 piece_colors[piece];
                std::uint8_t piece_indices[piece];
                std::int64_t drawn = 0;
                for (std::int64_t done = 0; done < count; done += piece) {
                    const std::int64_t n = std::min(piece, count - done);
                    std::memcpy(piece_colors, colors + 4 * done, static_cast<std::size_t>(4 * n));
                    matcher.map(piece_colors, piece_indices, static_cast<std::size_t>(n));
                    for (std::int64_t i = 0; i < n; ++i) {
                        if (piece_colors[i].alpha == 0)
                            continue;
                        target[done + i] = piece_indices[i];
                        ++drawn;
                    }
                }
                return drawn;
            });
}

// In mapped colour every index is stored as it comes: the plug-in in front has already left
// out the transparent ones. In true colour an index stands for its colour in the owner's
// "Palette", stored opaque (no palette: nothing is drawn).
void VX_Framebuffer_Renderer::draw_index8(VX_Renderer_Data* receiver,
                                          const VX_Rendition* rendition,
                                          const VX_DCI_Point* start,
                                          const VX_DCI_Point* end,
                                          std::int32_t row_bytes,
                                          const std::uint8_t* pixels) {
    if (receiver == nullptr)
        return;
    auto& self = *static_cast<VX_Framebuffer_Renderer*>(receiver);
    ++self.counters_.calls_101;
    const vx_standin::Clip_Coverage::Row_Spans* coverage = nullptr;
    if (!self.begin_draw(rendition, start, end, pixels, coverage))
        return;
    if (self.settings_.color_system == VX_Mapped_Color) {
        self.counters_.pixels_drawn += draw_clipped(
                *self.framebuffer_, coverage, *start, *end, row_bytes, pixels, 1, 1,
                [](std::uint8_t* target, const std::uint8_t* indices, std::int64_t count) {
                    vx_standin::copy_run_bytes(target, indices, count);
                    return count;
                });
        return;
    }
    const VX_Palette_Data* palette = vx_standin::owner_palette(self.owner);
    if (palette == nullptr)
        return;
    self.counters_.pixels_drawn += draw_clipped(
            *self.framebuffer_, coverage, *start, *end, row_bytes, pixels, 1, 4,
            [palette](std::uint8_t* target, const std::uint8_t* indices, std::int64_t count) {
                for (std::int64_t i = 0; i < count; ++i) {
                    VX_RGB32 color = palette->entries[indices[i]].color;
                    color.alpha = 255;
                    std::memcpy(target + 4 * i, &color, 4);
                }
                return count;
            });
}
