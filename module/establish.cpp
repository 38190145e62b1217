#include <mutex>

#include "host/contract/vl_standard.h"

#include "masks/mask_cache.h"
#include "module/host_boundary.h"
#include "module/image_filter_renderer.h"

namespace {

namespace A = VX_Actions;

// Every entry establishment sets has the renderer as receiver and 0 as user word.
constexpr std::int32_t no_user_word = 0;

template <std::int32_t Action>
void route(Image_Filter_Renderer& renderer, VX_Action_Function_Of<Action> function) {
    renderer.set_action(Action, vx_action_function<Action>(function), no_user_word);
}

} // namespace

std::int32_t Image_Filter_Renderer::establish() noexcept {
    at_host_boundary([&] { apply_options(); });
    return 0;
}

// Works the whole configuration out again from the options as they stand; whatever it does
// not set keeps what the previous establishment, or construction, left. Each step is one of
// the members below, in the order the host sees their calls.
void Image_Filter_Renderer::apply_options() {
    // An option the factory could not allocate is looked for again, so that the host's value,
    // set since, is read and not the start value.
    option_set.complete(option_table);
    current_option_set.complete(current_option_table);

    // The colour system comes from two places, for two questions: the owner's "Color System"
    // says which colours the picture is drawn in, and so whether the inverse palette is built
    // now; the downstream's settled renderer options say which image kind it draws, and so how
    // the raster images are routed. Both option values below stay retained until
    // establishment returns, on every path.
    const VX_Option_Value_Handle owner_color_system = owner_option(owner, "Color System");
    prepare_inverse_index(owner_color_system && owner_color_system->int_value() == VX_Mapped_Color);
    const bool downstream_in_mapped_color =
            current_renderer_options.color_system() == VX_Mapped_Color;

    const VX_Option_Value_Handle color_buffer_value = published_color_buffer();
    // The downstream publishes the image data its colour buffer refers to, or null.
    auto* const published_buffer = static_cast<VX_Image_Data*>(
            color_buffer_value ? color_buffer_value->pointer_value() : nullptr);

    route_decompositions();
    // Set before the early stop, which keeps the cache and the window size as they were, so
    // that the stop fails closed too: with "Use Mask" on and no cache bound, clipped images are
    // handed on rather than let a colour-buffer writer routed before draw them unclipped.
    const bool use_mask = current_option_set.use_mask();
    hand_on_without_cache = use_mask;
    if (downstream_in_mapped_color && !read_magic_color())
        return;
    route_unbuffered_kind(downstream_in_mapped_color);
    route_buffered_kind(downstream_in_mapped_color, adopt_color_buffer(published_buffer));

    const VX_Int_XY window = current_renderer_options.window_size();
    window_width = window.x;
    window_height = window.y;

    bind_mask_cache(use_mask);
}

void Image_Filter_Renderer::prepare_inverse_index(bool owner_in_mapped_color) {
    if (owner_in_mapped_color)
        build_inverse_index();
    else
        // The owner's palette may have been replaced, or changed in place, since the table was
        // built; telling would need a copy of the palette it was built from. The handlers build
        // it again from the palette in force at their first indexed image, once per
        // establishment, as mapped colour builds it at every establishment.
        inverse_ready = false;
}

VX_Option_Value_Handle Image_Filter_Renderer::published_color_buffer() {
    if (const VX_Option_Table* active = active_option_table()) {
        if (const VX_Option* option = find_option(*active, "Color Buffer"))
            return VX_Option_Value_Handle(option->value());
    }
    return {};
}

void Image_Filter_Renderer::route_decompositions() {
    route<A::Draw_2D_Image>(*this, &VL_Standard_Draw_2D_Image);
    route<A::Draw_2DI_Image>(*this, &VL_Standard_Draw_2DI_Image);
    route<A::Draw_DC_Image>(*this, &VL_Standard_Draw_DC_Image);
    route<A::Draw_DCI_Image>(*this, &VL_Standard_Draw_DCI_Image);
    route<A::Draw_DC_Index8_Image>(*this, &VL_Standard_Draw_DC_Index8_Image);
    route<A::Draw_DC_RGB32_Image>(*this, &VL_Standard_Draw_DC_RGB32_Image);
    // Switched off again, the option leaves these routes as they are.
    if (current_option_set.intercept_textures()) {
        route<A::Draw_2D_Textured_Polytriangle>(*this, &VL_Standard_Draw_2D_Textured_Polytriangle);
        route<A::Draw_2DI_Textured_Polytriangle>(*this,
                                                 &VL_Standard_Draw_2DI_Textured_Polytriangle);
        route<A::Draw_DC_Textured_Polytriangle>(*this, &VL_Standard_Draw_DC_Textured_Polytriangle);
        route<A::Draw_DCI_Textured_Polytriangle>(*this,
                                                 &VL_Standard_Draw_DCI_Textured_Polytriangle);
    }
}

bool Image_Filter_Renderer::read_magic_color() {
    magic_color_index = current_option_set.magic_color();
    // Out of range the establishment ends here, after the standard routes are in place and
    // with magic_color_index already holding the value: hosts rely on both.
    return magic_color_index >= 0 && magic_color_index <= 255;
}

void Image_Filter_Renderer::route_unbuffered_kind(bool mapped_color) {
    if (mapped_color)
        // In mapped colour 32-bit images become indexed ones on their way to action 101.
        route<A::Draw_DCI_RGB32_Image>(*this, &VL_Standard_Draw_DCI_RGB32_Image);
    else
        // In true colour indexed images are always forwarded, never written into the buffer.
        route<A::Draw_DCI_Index8_Image>(*this, &draw_index8_forwarded);
}

void Image_Filter_Renderer::route_buffered_kind(bool mapped_color, bool buffer_adopted) {
    if (mapped_color) {
        if (buffer_adopted)
            route<A::Draw_DCI_Index8_Image>(*this, &draw_index8_buffered);
        else
            route<A::Draw_DCI_Index8_Image>(*this, &draw_index8_forwarded);
    } else {
        if (buffer_adopted)
            route<A::Draw_DCI_RGB32_Image>(*this, &draw_rgb32_buffered);
        else
            route<A::Draw_DCI_RGB32_Image>(*this, &draw_rgb32_forwarded);
    }
}

// The option carries a plain pointer. An image that no handle holds (its owner keeps it by a
// plain pointer), or that only this renderer still holds, is no one's colour buffer: taking a
// count of it and releasing that count later would delete it under its owner. It counts as
// not published, and color_buffer keeps what it held. The count is read and taken under
// object_lock, so no release can come between.
bool Image_Filter_Renderer::adopt_color_buffer(VX_Image_Data* published_buffer) {
    if (published_buffer == nullptr)
        return false;
    std::lock_guard<VX_Recursive_Lock> hold(VEXEL.object_lock);
    const std::int32_t own_count = published_buffer == color_buffer.get() ? 1 : 0;
    if (published_buffer->reference_count <= own_count)
        return false;
    color_buffer = published_buffer;
    return true;
}

void Image_Filter_Renderer::bind_mask_cache(bool use_mask) {
    if (!use_mask) {
        mask_cache.release();
        return;
    }
    // The option names a cache without holding it, so the cache may be gone and its address
    // taken by another: only the published cache itself, still alive, is adopted, and
    // otherwise this renderer makes and publishes its own.
    if (Mask_Cache_Handle published =
                Mask_Cache::adopt_published(current_option_set.mask_cache_value())) {
        mask_cache = published.get();
    } else {
        mask_cache = Mask_Cache::create().get();
        // Without memory for a cache, clipped images are handed on until an establishment that
        // has it.
        if (!mask_cache)
            return;
        option_set.set_mask_cache(mask_cache.get());
        mask_cache->note_publication(option_set.mask_cache_value());
        update_current_options();
    }
    // Binding empties the cache for every renderer that shares it.
    mask_cache->clear();
}
