#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "host/contract/vx_image.h"
#include "host/contract/vx_rendition.h"
#include "host/contract/vx_types.h"

#include "host/standin/framebuffer_renderer.h"
#include "module/image_filter_renderer.h"

struct Window_Settings {
    VX_Color_System system = VX_True_Color;
    std::int32_t width = 0;
    std::int32_t height = 0;
    // The framebuffer publishes "Color Buffer", so the plug-in writes into it; otherwise the
    // plug-in forwards runs, and the framebuffer clips them to its bounds and the region.
    bool publish_color_buffer = true;
    // The owner's "Palette", copied; none when null. Needed only while the chain is built.
    const VX_Palette_Data* palette = nullptr;
};

// One window as a host builds it: an owner with "Color System" and "Palette", a framebuffer
// renderer at the end and, once made, the plug-in's renderer in front of it. The tests, the
// fuzz bodies and the benchmarks all draw through this, so that what a host does before the
// first image is written once.
class Window_Chain {
public:
    // The owner and the framebuffer; the plug-in is made by make_plugin.
    explicit Window_Chain(const Window_Settings& settings);
    // Ready to draw: the plug-in made, asked for masking and magic_color, and established.
    Window_Chain(const Window_Settings& settings, std::int32_t magic_color);
    Window_Chain(const Window_Chain&) = delete;
    Window_Chain& operator=(const Window_Chain&) = delete;
    // The plug-in refers to the framebuffer and both to the owner: torn down front to back.
    ~Window_Chain();

    // Makes the plug-in through the module's factory, as a host does; false when the factory
    // answers null (an allocation failed), which leaves the chain without one.
    bool make_plugin();
    // What a host sets on a renderer it has just made.
    void ask_for(bool use_mask, std::int32_t magic_color) const;
    // Destroys the plug-in alone; the framebuffer stays readable.
    void destroy_plugin();

    Image_Filter_Renderer& plugin() const { return *plugin_; }
    bool has_plugin() const { return plugin_ != nullptr; }
    VX_Framebuffer_Renderer& framebuffer() const { return *framebuffer_; }
    const VX_Image_Data& pixels() const { return *framebuffer_->framebuffer(); }
    // The framebuffer's pixels, row by row.
    std::vector<std::uint8_t> framebuffer_bytes() const;

    // One image through the plug-in's own action table, as the host sends it: rgb32 ones with
    // the channel count and packing of runs.
    void draw(const VX_Rendition& rendition,
              const VX_DCI_Point& start,
              const VX_DCI_Point& end,
              std::int32_t row_bytes,
              const std::uint8_t* pixels,
              bool rgb32) const;

private:
    VX_Owner owner_;
    mutable std::optional<VX_Framebuffer_Renderer> framebuffer_;
    std::unique_ptr<Image_Filter_Renderer> plugin_;
};
