/*
 * Turns a handler's separate arguments into the one call that draws an image: the corner pair
 * becomes a rectangle, the raw pointer and row_bytes become a pixel view, and the hatching becomes
 * an optional paint. Control then goes either to forward_image or to write_image, whose template
 * argument is the member function that decides the clip, so that choice costs no test at run time.
 * Nothing is kept between calls. The rendition is dereferenced on the way, so a handler must not
 * pass null.
 */
#pragma once

// The twelve writers, the one way from a handler to the image, inline wherever they are called:
// a handler's call to one costs what a call straight to its plan would. Each names its variant
// (pixel kind, hatching, and for the colour-buffer ones which clip it asks) and passes the
// rest of the call on unchanged.

#include "module/image_call.h"
#include "module/image_filter_renderer.h"

// Index8 runs meant for downstream. The pixel view's type carries the pixel kind on from here, and
// plan_forward plans a delivery only if downstream has a callable Draw_DCI_Index8_Image.
inline void Image_Filter_Renderer::forward_index8_runs(const VX_Rendition* rendition,
                                                       const VX_DCI_Point& start,
                                                       const VX_DCI_Point& end,
                                                       std::int32_t row_bytes,
                                                       const std::uint8_t* pixels) {
    forward_image(*rendition, {start, end}, indexed(pixels, row_bytes), std::nullopt);
}

inline void Image_Filter_Renderer::forward_index8_runs_hatched(const VX_Rendition* rendition,
                                                               const VX_DCI_Point& start,
                                                               const VX_DCI_Point& end,
                                                               std::int32_t row_bytes,
                                                               const std::uint8_t* pixels) {
    // There is no origin parameter, so the hatch is anchored at the image's own start: an image
    // starting at (40, 25) hands over (40, 25). The start is still uncut at this point.
    forward_image(*rendition, {start, end}, indexed(pixels, row_bytes),
                  Hatch_Paint::forwarded_at(start));
}

// The RGB32 counterpart depends on a different downstream action, Draw_DCI_RGB32_Image, so one
// kind may be forwarded while the other is not.
inline void Image_Filter_Renderer::forward_rgb32_runs(const VX_Rendition* rendition,
                                                      const VX_DCI_Point& start,
                                                      const VX_DCI_Point& end,
                                                      std::int32_t row_bytes,
                                                      const VX_RGB32* pixels) {
    // row_bytes goes into the view unscaled, just as for Index8, although an RGB32 pixel takes
    // four bytes. The empty optional means no hatching.
    forward_image(*rendition, {start, end}, Rgb32_Pixels(pixels, row_bytes), std::nullopt);
}

inline void Image_Filter_Renderer::forward_rgb32_runs_hatched(const VX_Rendition* rendition,
                                                              const VX_DCI_Point& start,
                                                              const VX_DCI_Point& end,
                                                              std::int32_t row_bytes,
                                                              const VX_RGB32* pixels) {
    // Uses the same anchor rule as the Index8 version, so the hatch phase doesn't depend on the
    // pixel kind.
    forward_image(*rendition, {start, end}, Rgb32_Pixels(pixels, row_bytes),
                  Hatch_Paint::forwarded_at(start));
}

// Both corners belong to the image, and rows run downwards in y: the store loops take start (10,
// 20) and end (13, 18) as four columns, 10 to 13, and three rows, 20 to 18. Swapped corners would
// leave those loops nothing to walk.
inline void Image_Filter_Renderer::write_rgb32(const VX_Rendition* rendition,
                                               const VX_DCI_Point& start,
                                               const VX_DCI_Point& end,
                                               std::int32_t row_bytes,
                                               const VX_RGB32* pixels) {
    // clip_for_image can settle on no clip, a plain rectangle or a mask. If it can't get a mask it
    // answers hand_on, so a write may still end up downstream instead of in the buffer.
    write_image<&Image_Filter_Renderer::clip_for_image>(
            *rendition, {start, end}, Rgb32_Pixels(pixels, row_bytes), std::nullopt);
}

inline void Image_Filter_Renderer::write_rgb32_hatched(const VX_Rendition* rendition,
                                                       const VX_DCI_Point& start,
                                                       const VX_DCI_Point& end,
                                                       std::int32_t row_bytes,
                                                       const VX_RGB32* pixels,
                                                       const VX_DCI_Point& origin) {
    // The anchor is the caller's origin, not start, so pieces of one figure can share a phase.
    // Pieces starting at x = 10 and x = 14 with origin x = 8 both hand over 8; anchored at start
    // they would hand over 10 and 14.
    write_image<&Image_Filter_Renderer::clip_for_image>(*rendition, {start, end},
                                                        Rgb32_Pixels(pixels, row_bytes),
                                                        Hatch_Paint::stored_at(origin));
}

// Fits only a colour buffer of Index8 format: plan_store compares the format with the pixel kind
// and returns before asking for a clip if they differ.
inline void Image_Filter_Renderer::write_index8(const VX_Rendition* rendition,
                                                const VX_DCI_Point& start,
                                                const VX_DCI_Point& end,
                                                std::int32_t row_bytes,
                                                const std::uint8_t* pixels) {
    // With an empty optional, store_image falls back to Plain_Paint.
    write_image<&Image_Filter_Renderer::clip_for_image>(*rendition, {start, end},
                                                        indexed(pixels, row_bytes), std::nullopt);
}

inline void Image_Filter_Renderer::write_index8_hatched(const VX_Rendition* rendition,
                                                        const VX_DCI_Point& start,
                                                        const VX_DCI_Point& end,
                                                        std::int32_t row_bytes,
                                                        const std::uint8_t* pixels,
                                                        const VX_DCI_Point& origin) {
    // Pass origin here, never start: both are a VX_DCI_Point, so the compiler would accept a
    // mix-up that shifts the pattern.
    write_image<&Image_Filter_Renderer::clip_for_image>(
            *rendition, {start, end}, indexed(pixels, row_bytes), Hatch_Paint::stored_at(origin));
}

// Takes the same arguments as write_rgb32 and differs only in the clip function, so a change to
// the rectangle or pixel view belongs in both.
inline void Image_Filter_Renderer::write_rgb32_masked(const VX_Rendition* rendition,
                                                      const VX_DCI_Point& start,
                                                      const VX_DCI_Point& end,
                                                      std::int32_t row_bytes,
                                                      const VX_RGB32* pixels) {
    write_image<&Image_Filter_Renderer::mask_for_image>(
            *rendition, {start, end}, Rgb32_Pixels(pixels, row_bytes), std::nullopt);
}

inline void Image_Filter_Renderer::write_rgb32_masked_hatched(const VX_Rendition* rendition,
                                                              const VX_DCI_Point& start,
                                                              const VX_DCI_Point& end,
                                                              std::int32_t row_bytes,
                                                              const VX_RGB32* pixels,
                                                              const VX_DCI_Point& origin) {
    // The clip choice and the hatch are independent: the anchor is still the caller's origin,
    // whichever clip function is named.
    write_image<&Image_Filter_Renderer::mask_for_image>(*rendition, {start, end},
                                                        Rgb32_Pixels(pixels, row_bytes),
                                                        Hatch_Paint::stored_at(origin));
}

inline void Image_Filter_Renderer::write_index8_masked(const VX_Rendition* rendition,
                                                       const VX_DCI_Point& start,
                                                       const VX_DCI_Point& end,
                                                       std::int32_t row_bytes,
                                                       const std::uint8_t* pixels) {
    // The clip function is a template argument, so this is a separate instantiation of write_image
    // from the one write_index8 uses.
    write_image<&Image_Filter_Renderer::mask_for_image>(*rendition, {start, end},
                                                        indexed(pixels, row_bytes), std::nullopt);
}

inline void Image_Filter_Renderer::write_index8_masked_hatched(const VX_Rendition* rendition,
                                                               const VX_DCI_Point& start,
                                                               const VX_DCI_Point& end,
                                                               std::int32_t row_bytes,
                                                               const std::uint8_t* pixels,
                                                               const VX_DCI_Point& origin) {
    // A handler that moves between this and write_index8_hatched keeps its hatch phase, since both
    // build the paint from origin alone.
    write_image<&Image_Filter_Renderer::mask_for_image>(
            *rendition, {start, end}, indexed(pixels, row_bytes), Hatch_Paint::stored_at(origin));
}
