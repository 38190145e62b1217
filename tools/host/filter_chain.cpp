/*
 * Builds the chain of owner, framebuffer renderer and plug-in renderer for one scene, and gives
 * access to the pixels at its end. The constructor links them from the back, each renderer
 * receiving a pointer to what lies behind it. After that, establish sets the plug-in's options,
 * while fill and picture work straight on the framebuffer's rows. Both use the palette copied at
 * construction, so indexed pixels and the colours reported for them agree.
 */
#include "filter_chain.h"

#include <cstring>

#include "host/contract/vx_image.h"
#include "host/contract/vx_option.h"

#include "failure.h"

namespace {

std::uint8_t nearest_index(const std::array<VX_RGB32, 256>& palette, VX_RGB32 color) {
    std::int32_t best = 0;
    // This is above the largest possible distance, 3 * 255 * 255 = 195075, so entry 0 is always
    // accepted first. The strict comparison below then keeps the lowest index among equally near
    // entries. Alpha plays no part.
    std::int32_t best_distance = 1 << 30;
    for (std::int32_t i = 0; i < 256; ++i) {
        const VX_RGB32 entry = palette[static_cast<std::size_t>(i)];
        const std::int32_t dr = entry.red - color.red;
        const std::int32_t dg = entry.green - color.green;
        const std::int32_t db = entry.blue - color.blue;
        const std::int32_t distance = dr * dr + dg * dg + db * db;
        if (distance < best_distance) {
            best = i;
            best_distance = distance;
        }
    }
    return static_cast<std::uint8_t>(best);
}

void add_option(VX_Option_Table& table, const VX_Option& option) {
    if (table.add(option) == nullptr)
        throw Input_Error("the host ran out of memory for option " +
                          std::string(option.name().view()));
}

} // namespace

// The plug-in's renderer is made last: if an earlier step throws, the destructor does not run, but
// plugin_ owns nothing yet and the other members clean up after themselves.
Filter_Chain::Filter_Chain(const Plugin_Module& module, const Scene& scene)
    : palette_(scene.palette) {
    add_option(owner_.option_table,
               VX_Option("Color System", VX_Option_Enum::local, scene.color_system));
    auto* palette = new VX_Palette_Data();
    if (palette == nullptr)
        throw Input_Error("the host ran out of memory for the palette");
    for (std::size_t i = 0; i < palette_.size(); ++i)
        palette->entries[i].color = palette_[i];
    // The option's value takes the only reference, so a failed add must not strand the palette.
    const VX_Palette keep(palette);
    add_option(owner_.option_table, VX_Option("Palette", VX_Option_Enum::local,
                                              static_cast<VX_Counted_Object*>(palette)));

    VX_Framebuffer_Renderer::Settings settings;
    settings.color_system = scene.color_system;
    settings.width = scene.width;
    settings.height = scene.height;
    settings.publish_color_buffer = scene.publish_color_buffer;
    framebuffer_.emplace(&owner_, settings);
    const VX_Shared_Image& buffer = framebuffer_->framebuffer();
    if (!buffer || buffer->width != scene.width || buffer->height != scene.height)
        throw Input_Error("the host ran out of memory for a " + std::to_string(scene.width) +
                          " x " + std::to_string(scene.height) + " framebuffer");
    plugin_ = module.make_renderer(&*framebuffer_);
}

Filter_Chain::~Filter_Chain() {
    delete plugin_;
    // The owner outlives both renderers because owner_ is the first member declared and so the
    // last destroyed, after this body.
    framebuffer_.reset();
}

void Filter_Chain::establish(const Scene& scene) {
    VX_Option_Table& options = plugin_->option_table;
    add_option(options, VX_Option("Use Mask", VX_Option_Enum::local, scene.use_mask));
    add_option(options,
               VX_Option("Intercept Textures", VX_Option_Enum::local, scene.intercept_textures));
    // Without a magic colour the option is not requested at all; texture_of in drawing.cpp then
    // falls back on default_magic_color.
    if (scene.magic_color)
        add_option(options, VX_Option("Magic Color", VX_Option_Enum::local, *scene.magic_color));
    // Empty, so that the plug-in makes a cache of its own and publishes it.
    add_option(options,
               VX_Option("Mask Cache", VX_Option_Enum::inherited, static_cast<void*>(nullptr)));
    plugin_->establish_all();
}

void Filter_Chain::fill(VX_RGB32 color) {
    const VX_Image_Data& buffer = *framebuffer_->framebuffer();
    // Indexed buffers hold one byte a pixel, so they get the closest palette entry; other formats
    // take the colour's four bytes unchanged, alpha included.
    const std::uint8_t index = nearest_index(palette_, color);
    for (std::int32_t y = 0; y < buffer.height; ++y) {
        std::uint8_t* row = buffer.rows[y];
        for (std::int32_t x = 0; x < buffer.width; ++x) {
            if (buffer.format == VX_Image_Format_Index8)
                row[x] = index;
            else
                std::memcpy(row + 4 * x, &color, 4);
        }
    }
}

Drawn_Picture Filter_Chain::picture() const {
    Drawn_Picture picture;
    picture.pixels = framebuffer_->framebuffer();
    const VX_Image_Data& buffer = *picture.pixels;
    Picture_Rows& rows = picture.rows;
    rows.width = buffer.width;
    if (buffer.format == VX_Image_Format_Index8) {
        rows.kind = Picture::Kind::indexed;
        rows.palette = palette_;
    }
    rows.rows.resize(static_cast<std::size_t>(buffer.height));
    // Only row pointers are reversed, no pixels move: with height 3, picture rows 0, 1, 2 point at
    // device rows 2, 1, 0.
    for (std::int32_t row = 0; row < buffer.height; ++row)
        rows.rows[static_cast<std::size_t>(row)] = buffer.rows[buffer.height - 1 - row];
    return picture;
}
