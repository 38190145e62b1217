#pragma once

#include <cstdint>
#include <optional>

#include "host/contract/vx_actions.h"
#include "host/contract/vx_contour.h"
#include "host/contract/vx_image.h"
#include "host/contract/vx_renderer.h"
#include "host/contract/vx_rendition.h"

#include "masks/mask_view.h"
#include "module/filter_option_set.h"
#include "pixels/image_plan.h"

class Mask_Cache;
using Mask_Cache_Handle = VX_Handle<Mask_Cache>;

// How an image stored into the colour buffer honours its rendition's clip region.
struct Image_Clip {
    enum class Way {
        none,      // no clip region, or masking is off: the whole image is drawn
        rectangle, // the region's mask would let exactly the pixels of rectangle through
        mask,      // mask is the view of the region's mask, found or built by the cache
        hand_on,   // the region's mask cannot be had: the downstream clips the image itself
    };
    Way way = Way::none;
    Clip_Rect rectangle{};
    std::optional<Mask_View> mask;
};

// The plug-in renderer. It sits in front of its downstream renderer and filters the two raster
// image primitives: it drops transparent pixels, hatches images drawn in a non-plain mode,
// clips them through cached 1-bit masks and either stores into the downstream's colour buffer
// or forwards the surviving pixels downstream as one-row images. Every other action keeps the
// entry the renderer base took from the downstream.
//
// It owns counted references to the colour buffer and the mask cache it uses. Its members are
// used without a lock: renderers sharing one mask cache must not draw or be established at the
// same time. Nothing it does throws into the host: the virtual operations and the action
// handlers end whatever a host call or an allocation throws inside them (module/host_boundary.h)
// and leave the renderer usable.
class Image_Filter_Renderer : public VX_Renderer_Data {
public:
    explicit Image_Filter_Renderer(VX_Renderer_Data* downstream_renderer);
    ~Image_Filter_Renderer() noexcept override;

    std::int32_t auxiliary_query() noexcept override;
    VX_Renderer_Options* active_renderer_options() noexcept override;
    const VX_Renderer_Options* active_renderer_options() const noexcept override;
    VX_Option_Table* active_option_table() noexcept override;
    // Answers 0 on every path. When a host call or an allocation throws, the configuration
    // stays as far as it had come: handlers already routed stay routed, and a cache that could
    // not be bound or published is made again by the next establishment.
    std::int32_t establish() noexcept override;
    void begin_picture(const VX_Document_Info* info) noexcept override;
    void end_picture() noexcept override;
    void update(const VX_Int_Rectangle* area) noexcept override;

    // Entry action of the renderer's own table: function with this renderer as receiver, or,
    // for a null function, the entry marked absent and otherwise left as it was.
    void set_action(std::int32_t action, VX_Action_Function function, std::int32_t user_word);

    // Rebuilds inverse_index from the owner's "Palette".
    void build_inverse_index();

    // How an image clipped to clip_region is stored into the colour buffer. A region whose
    // mask follows from its points alone (a rectangle, or nothing inside the window) is
    // clipped arithmetically, and leaves the cache as it was; in a window without pixels (0 or
    // less either way) every region clips to nothing. Never throws: a mask build that fails or
    // throws answers hand_on, so that no image is drawn outside its clip region for want of a
    // mask.
    // Inline up to the cache: most images have no clip region, and those ask nothing more.
    Image_Clip clip_for_image(const VX_Contour_Set& clip_region) noexcept {
        return clip_of(clip_region, Rectangles::arithmetic);
    }
    // The same, but every region is clipped through its mask, a rectangle too: the clip of the
    // masked writers, which draw what the mask lets through and ask nothing else.
    Image_Clip mask_for_image(const VX_Contour_Set& clip_region) noexcept {
        return clip_of(clip_region, Rectangles::masked);
    }

    // Action handlers; the receiver is always an Image_Filter_Renderer. They allocate nothing
    // of their own except a mask the cache does not hold yet. A clipped image whose mask build
    // fails or throws is handed on (clip_for_image); when the downstream throws, the image ends
    // there, and nothing of it is stored after the throw.
    //
    // A handler checks what the host gave it (image_call_complete) and, by the draw mode, calls
    // one of the writers below; null arguments stop there.
    static void draw_rgb32_forwarded(VX_Renderer_Data* receiver,
                                     const VX_Rendition* rendition,
                                     const VX_DCI_Point* start,
                                     const VX_DCI_Point* end,
                                     std::int32_t row_bytes,
                                     const VX_RGB32* pixels,
                                     std::int32_t channel_count,
                                     const VX_Packing* packing) noexcept;
    static void draw_index8_forwarded(VX_Renderer_Data* receiver,
                                      const VX_Rendition* rendition,
                                      const VX_DCI_Point* start,
                                      const VX_DCI_Point* end,
                                      std::int32_t row_bytes,
                                      const std::uint8_t* pixels) noexcept;
    static void draw_rgb32_buffered(VX_Renderer_Data* receiver,
                                    const VX_Rendition* rendition,
                                    const VX_DCI_Point* start,
                                    const VX_DCI_Point* end,
                                    std::int32_t row_bytes,
                                    const VX_RGB32* pixels,
                                    std::int32_t channel_count,
                                    const VX_Packing* packing) noexcept;
    static void draw_index8_buffered(VX_Renderer_Data* receiver,
                                     const VX_Rendition* rendition,
                                     const VX_DCI_Point* start,
                                     const VX_DCI_Point* end,
                                     std::int32_t row_bytes,
                                     const std::uint8_t* pixels) noexcept;

    // The twelve writers, the one way from a handler to the image. Each is the thin end of one
    // path: it plans the call once (plan_store or plan_forward: the visible part, the clip, the
    // hatch phase, the delivery) and hands the plan with its pixels to the one function of that
    // delivery. They are defined inline in module/image_writers.h, so that a handler's call
    // costs no more than one made straight to the plan; rendition and pixels are never null,
    // as the handlers see to.
    //
    // Writers that forward surviving pixels downstream as one-row runs; the hatched ones put
    // device column x on pattern column x - 1 (forwarded_column_offset).
    void forward_index8_runs(const VX_Rendition* rendition,
                             const VX_DCI_Point& start,
                             const VX_DCI_Point& end,
                             std::int32_t row_bytes,
                             const std::uint8_t* pixels);
    void forward_index8_runs_hatched(const VX_Rendition* rendition,
                                     const VX_DCI_Point& start,
                                     const VX_DCI_Point& end,
                                     std::int32_t row_bytes,
                                     const std::uint8_t* pixels);
    void forward_rgb32_runs(const VX_Rendition* rendition,
                            const VX_DCI_Point& start,
                            const VX_DCI_Point& end,
                            std::int32_t row_bytes,
                            const VX_RGB32* pixels);
    void forward_rgb32_runs_hatched(const VX_Rendition* rendition,
                                    const VX_DCI_Point& start,
                                    const VX_DCI_Point& end,
                                    std::int32_t row_bytes,
                                    const VX_RGB32* pixels);

    // Writers that store into the colour buffer, clipped as clip_for_image says; the hatched
    // ones take the pattern origin, the point whose pattern column and row are its own x and y.
    void write_rgb32(const VX_Rendition* rendition,
                     const VX_DCI_Point& start,
                     const VX_DCI_Point& end,
                     std::int32_t row_bytes,
                     const VX_RGB32* pixels);
    void write_rgb32_hatched(const VX_Rendition* rendition,
                             const VX_DCI_Point& start,
                             const VX_DCI_Point& end,
                             std::int32_t row_bytes,
                             const VX_RGB32* pixels,
                             const VX_DCI_Point& origin);
    void write_index8(const VX_Rendition* rendition,
                      const VX_DCI_Point& start,
                      const VX_DCI_Point& end,
                      std::int32_t row_bytes,
                      const std::uint8_t* pixels);
    void write_index8_hatched(const VX_Rendition* rendition,
                              const VX_DCI_Point& start,
                              const VX_DCI_Point& end,
                              std::int32_t row_bytes,
                              const std::uint8_t* pixels,
                              const VX_DCI_Point& origin);

    // Their masked twins: the same, but a rectangle region is clipped through its mask too
    // (mask_for_image).
    void write_rgb32_masked(const VX_Rendition* rendition,
                            const VX_DCI_Point& start,
                            const VX_DCI_Point& end,
                            std::int32_t row_bytes,
                            const VX_RGB32* pixels);
    void write_rgb32_masked_hatched(const VX_Rendition* rendition,
                                    const VX_DCI_Point& start,
                                    const VX_DCI_Point& end,
                                    std::int32_t row_bytes,
                                    const VX_RGB32* pixels,
                                    const VX_DCI_Point& origin);
    void write_index8_masked(const VX_Rendition* rendition,
                             const VX_DCI_Point& start,
                             const VX_DCI_Point& end,
                             std::int32_t row_bytes,
                             const std::uint8_t* pixels);
    void write_index8_masked_hatched(const VX_Rendition* rendition,
                                     const VX_DCI_Point& start,
                                     const VX_DCI_Point& end,
                                     std::int32_t row_bytes,
                                     const std::uint8_t* pixels,
                                     const VX_DCI_Point& origin);

private:
    // Tests reach the state below through this alone (tests/support/renderer_state.h).
    friend struct Image_Filter_Renderer_Test_Access;

    // The requested options (in option_table) and the current ones (in current_option_table).
    Filter_Option_Set option_set;
    Filter_Option_Set current_option_set;
    // Indexed pixels of this value are transparent; may hold a value outside 0..255.
    std::int32_t magic_color_index;
    VX_Shared_Image color_buffer;
    // The palette index drawn in place of index k on a hatch pixel; valid once inverse_ready.
    std::uint8_t inverse_index[VX_Palette_Data::entry_count];
    bool inverse_ready;
    Mask_Cache_Handle mask_cache;
    // Whether a clipped image meets no mask_cache and is handed on rather than drawn
    // unclipped: "Use Mask" on with no cache bound, because none could be made or because
    // establishment stopped early. Set in one place, apply_options, before its early stop.
    bool hand_on_without_cache;
    std::int32_t window_width;
    std::int32_t window_height;

    // Everything establish does; may throw where the host does.
    void apply_options();

    // How a region that is one rectangle is clipped: arithmetically, or through its mask like
    // every other region.
    enum class Rectangles { arithmetic, masked };
    // clip_for_image and mask_for_image.
    Image_Clip clip_of(const VX_Contour_Set& clip_region, Rectangles rectangles) noexcept {
        if (!clip_region || (!mask_cache && !hand_on_without_cache))
            return {};
        // Nothing is inside a window without pixels, whatever the region: nothing is drawn,
        // and nothing handed on, as the mask of a 0 x N window lets nothing through.
        if (window_width <= 0 || window_height <= 0)
            return {Image_Clip::Way::rectangle, {}, {}};
        if (!mask_cache)
            return {Image_Clip::Way::hand_on, {}, {}};
        return clip_through_cache(clip_region, rectangles);
    }
    // The same for a region and a cache: the cache is asked once, and the region's points are
    // read for a rectangle only when the cache holds no mask of it.
    Image_Clip clip_through_cache(const VX_Contour_Set& clip_region,
                                  Rectangles rectangles) noexcept;
    // The clip a writer asks for: clip_for_image, or mask_for_image for the masked twins. It
    // is a property of the writer, given as a template argument, so that no call carries it.
    using Clip_Question = Image_Clip (Image_Filter_Renderer::*)(const VX_Contour_Set&) noexcept;

    // The steps of apply_options, in its order.
    // The inverse palette built now when the owner draws in mapped colour, and otherwise left
    // to the first indexed image.
    void prepare_inverse_index(bool owner_in_mapped_color);
    // The value of the downstream's "Color Buffer", or null when it has none.
    VX_Option_Value_Handle published_color_buffer();
    // The standard decompositions, and the textured polytriangles when "Intercept Textures"
    // is on, routed through this renderer.
    void route_decompositions();
    // "Magic Color" made magic_color_index; false when it lies outside 0..255, where
    // establishment in mapped colour stops with neither action 97 nor 101 routed.
    bool read_magic_color();
    // The raster image of the kind no colour buffer of the colour system holds: action 97 to
    // the standard conversion in mapped colour, action 101 forwarded in true colour.
    void route_unbuffered_kind(bool mapped_color);
    // The raster image of the colour system's own kind (101 in mapped colour, 97 in true
    // colour): stored into the colour buffer when one was adopted, and forwarded otherwise.
    void route_buffered_kind(bool mapped_color, bool buffer_adopted);
    // Whether published_buffer is a colour buffer to write into, made color_buffer when it is.
    bool adopt_color_buffer(VX_Image_Data* published_buffer);
    // mask_cache bound (adopted or made and published) or released, as "Use Mask" says.
    void bind_mask_cache(bool use_mask);

    // Indexed pixels as this renderer reads them: its magic index, its inverse palette.
    Index8_Pixels indexed(const std::uint8_t* pixels, std::int32_t row_bytes) const noexcept {
        return {pixels, row_bytes, magic_color_index, inverse_index};
    }
    // What every writer does: plan the call, then deliver the plan. Defined inline in
    // module/image_call.h, like the writers, so that the path from a handler to the delivery
    // is one function.
    template <Clip_Question clip_question, class Pixels>
    void write_image(const VX_Rendition& rendition,
                     const Image_Rect& image,
                     const Pixels& pixels,
                     std::optional<Hatch_Paint> hatch);
    template <class Pixels>
    void forward_image(const VX_Rendition& rendition,
                       const Image_Rect& image,
                       const Pixels& pixels,
                       std::optional<Hatch_Paint> hatch) const;

    // The plan of an image of Pixels stored into buffer, the colour buffer, clipped as
    // clip_question answers: nothing without a colour buffer of that kind, and then no mask is
    // asked for. Both plans are defined in module/image_call.h, for Rgb32_Pixels and
    // Index8_Pixels.
    template <Clip_Question clip_question, class Pixels>
    Image_Plan plan_store(const VX_Image_Data* buffer,
                          const VX_Rendition& rendition,
                          const Image_Rect& image,
                          std::optional<Hatch_Paint> hatch);
    // The plan of an image of Pixels forwarded whole as runs: nothing without a downstream that
    // has their host action.
    template <class Pixels>
    Image_Plan plan_forward(const VX_Rendition& rendition,
                            const Image_Rect& image,
                            std::optional<Hatch_Paint> hatch) const;
};
