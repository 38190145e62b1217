// Images stored straight into the downstream's colour buffer, masked or not. Each writer plans
// the call once (plan_store) and delivers the plan: stored, or handed on when the clip
// region's mask cannot be had.
#include <optional>

#include "host/contract/vx_image.h"
#include "host/contract/vx_rendition.h"

#include "module/host_boundary.h"
#include "module/image_call.h"
#include "module/image_filter_renderer.h"

namespace {

// The hatch phase of an image stored in rendition's mode from start: none in the plain mode.
std::optional<Hatch_Paint> stored_hatch(const VX_Rendition& rendition,
                                        const VX_DCI_Point& start) noexcept {
    // Plain is the only mode tested for, so every other draw_mode value takes the hatch path
    // below. An empty result is the same std::nullopt that the unhatched writers further down pass
    // to write_image.
    if (rendition.draw_mode == VX_Rendition::plain_draw_mode)
        return std::nullopt;
    // The phase is anchored at the image's own start corner, because a handler is given no
    // separate origin. The hatched writers take theirs from the caller instead.
    return Hatch_Paint::stored_at(start);
}

} // namespace

// The handlers take the writers' path themselves (write_image), not through a writer: a
// writer is a call of its own that the compiler keeps out of line.
//
// Null arguments (no rendition, no corner points or no pixels) draw nothing. A mask build that
// fails or throws hands the image on before any pixel is stored.
void Image_Filter_Renderer::draw_rgb32_buffered(VX_Renderer_Data* receiver,
                                                const VX_Rendition* rendition,
                                                const VX_DCI_Point* start,
                                                const VX_DCI_Point* end,
                                                std::int32_t row_bytes,
                                                const VX_RGB32* pixels,
                                                std::int32_t,
                                                const VX_Packing*) noexcept {
    // Has to come before everything below: the cast dereferences receiver, and the lambda
    // dereferences rendition, start and end. Returning here also skips at_host_boundary
    // altogether.
    if (!image_call_complete(receiver, rendition, start, end, pixels))
        return;
    // An unchecked downcast: receiver must really be the base part of an Image_Filter_Renderer,
    // since static_cast does not test it and any other object would be undefined behaviour.
    auto& renderer = static_cast<Image_Filter_Renderer&>(*receiver);
    // This handler is noexcept, so an exception that got out of it would end the program through
    // std::terminate; the work that may throw therefore belongs inside the lambda. The lambda
    // captures by reference, so it must run before the handler returns.
    at_host_boundary([&] {
        // The hatch is chosen here from the rendition's draw mode, whereas for the writers the
        // caller chooses it by picking a function. The two unnamed parameters play no part in the
        // result.
        renderer.write_image(rendition, {*start, *end}, Rgb32_Pixels(pixels, row_bytes),
                             stored_hatch(*rendition, *start), Rectangle_Clip::arithmetic);
    });
}

// Follows the same steps as draw_rgb32_buffered, with one more: the inverse index table has to be
// ready before the image is written.
void Image_Filter_Renderer::draw_index8_buffered(VX_Renderer_Data* receiver,
                                                 const VX_Rendition* rendition,
                                                 const VX_DCI_Point* start,
                                                 const VX_DCI_Point* end,
                                                 std::int32_t row_bytes,
                                                 const std::uint8_t* pixels) noexcept {
    // Tested before the table is looked at, so an incomplete call does not set off a build.
    if (!image_call_complete(receiver, rendition, start, end, pixels))
        return;
    auto& renderer = static_cast<Image_Filter_Renderer&>(*receiver);
    // The table is built inside the lambda, not ahead of it, so a failure in the build meets the
    // same boundary as one in the write. Later calls skip the build once inverse_ready is set.
    at_host_boundary([&] {
        // Before the draw mode is looked at: a plain image builds the table too.
        if (!renderer.inverse_ready)
            renderer.build_inverse_index();
        // The pixel source comes from the renderer through indexed, after the table step above,
        // while the 32-bit handler needs only the pointer and the row stride. Keep this order if
        // the lambda is rearranged.
        renderer.write_image(rendition, {*start, *end}, renderer.indexed(pixels, row_bytes),
                             stored_hatch(*rendition, *start), Rectangle_Clip::arithmetic);
    });
}

// Passes no hatch whatever rendition's draw_mode says, so the caller must already have decided
// that the image is plain. Unlike the handlers, it neither checks its pointers nor enters
// at_host_boundary: arguments must be complete, and an exception from write_image reaches the
// caller.
void Image_Filter_Renderer::write_rgb32(const VX_Rendition* rendition,
                                        const VX_DCI_Point& start,
                                        const VX_DCI_Point& end,
                                        std::int32_t row_bytes,
                                        const VX_RGB32* pixels) {
    write_image(rendition, {start, end}, Rgb32_Pixels(pixels, row_bytes), std::nullopt,
                Rectangle_Clip::arithmetic);
}

// The phase depends on origin, not on start: two calls with different corners but one origin pass
// the same phase. With origin equal to start it is the phase draw_rgb32_buffered uses for a mode
// that is not plain.
void Image_Filter_Renderer::write_rgb32_hatched(const VX_Rendition* rendition,
                                                const VX_DCI_Point& start,
                                                const VX_DCI_Point& end,
                                                std::int32_t row_bytes,
                                                const VX_RGB32* pixels,
                                                const VX_DCI_Point& origin) {
    write_image(rendition, {start, end}, Rgb32_Pixels(pixels, row_bytes),
                Hatch_Paint::stored_at(origin), Rectangle_Clip::arithmetic);
}

// Does not test inverse_ready or build the table as draw_index8_buffered does, so a caller that
// needs the table must have had it built first. The same holds for the other three index8 writers.
void Image_Filter_Renderer::write_index8(const VX_Rendition* rendition,
                                         const VX_DCI_Point& start,
                                         const VX_DCI_Point& end,
                                         std::int32_t row_bytes,
                                         const std::uint8_t* pixels) {
    write_image(rendition, {start, end}, indexed(pixels, row_bytes), std::nullopt,
                Rectangle_Clip::arithmetic);
}

void Image_Filter_Renderer::write_index8_hatched(const VX_Rendition* rendition,
                                                 const VX_DCI_Point& start,
                                                 const VX_DCI_Point& end,
                                                 std::int32_t row_bytes,
                                                 const std::uint8_t* pixels,
                                                 const VX_DCI_Point& origin) {
    write_image(rendition, {start, end}, indexed(pixels, row_bytes), Hatch_Paint::stored_at(origin),
                Rectangle_Clip::arithmetic);
}

// Differs from write_rgb32 only in passing through_mask where that one passes arithmetic; pixels,
// corners and the absent hatch are the same.
void Image_Filter_Renderer::write_rgb32_masked(const VX_Rendition* rendition,
                                               const VX_DCI_Point& start,
                                               const VX_DCI_Point& end,
                                               std::int32_t row_bytes,
                                               const VX_RGB32* pixels) {
    write_image(rendition, {start, end}, Rgb32_Pixels(pixels, row_bytes), std::nullopt,
                Rectangle_Clip::through_mask);
}

void Image_Filter_Renderer::write_rgb32_masked_hatched(const VX_Rendition* rendition,
                                                       const VX_DCI_Point& start,
                                                       const VX_DCI_Point& end,
                                                       std::int32_t row_bytes,
                                                       const VX_RGB32* pixels,
                                                       const VX_DCI_Point& origin) {
    write_image(rendition, {start, end}, Rgb32_Pixels(pixels, row_bytes),
                Hatch_Paint::stored_at(origin), Rectangle_Clip::through_mask);
}

void Image_Filter_Renderer::write_index8_masked(const VX_Rendition* rendition,
                                                const VX_DCI_Point& start,
                                                const VX_DCI_Point& end,
                                                std::int32_t row_bytes,
                                                const std::uint8_t* pixels) {
    write_image(rendition, {start, end}, indexed(pixels, row_bytes), std::nullopt,
                Rectangle_Clip::through_mask);
}

// Combines all three choices the eight writers are made of: indexed pixels, a phase from the
// caller's origin, and through_mask. A change to how one writer calls write_image usually has to
// be weighed for its siblings too.
void Image_Filter_Renderer::write_index8_masked_hatched(const VX_Rendition* rendition,
                                                        const VX_DCI_Point& start,
                                                        const VX_DCI_Point& end,
                                                        std::int32_t row_bytes,
                                                        const std::uint8_t* pixels,
                                                        const VX_DCI_Point& origin) {
    write_image(rendition, {start, end}, indexed(pixels, row_bytes), Hatch_Paint::stored_at(origin),
                Rectangle_Clip::through_mask);
}
