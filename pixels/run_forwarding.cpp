#include "pixels/run_forwarding.h"

#include "host/contract/vx_actions.h"

#include "pixels/image_walk.h"

namespace {

template <class Pixel>
constexpr std::int32_t forward_action = VX_Actions::Draw_DCI_Index8_Image;
template <>
constexpr std::int32_t forward_action<VX_RGB32> = VX_Actions::Draw_DCI_RGB32_Image;

template <class Pixel>
bool takes_runs(const VX_Renderer_Data* downstream) {
    return downstream != nullptr && vx_action_callable<forward_action<Pixel>>(
                                            downstream->action_table[forward_action<Pixel>]);
}

template <class Pixels>
void forward_plain(const VX_Renderer_Data& downstream,
                   const VX_Rendition* rendition,
                   const Image_Rect& image,
                   const Pixels& pixels) {
    No_Mask clip;
    walk_image(image, pixels, Plain_Paint{}, clip,
               Run_Target<Pixels, false>(downstream, rendition, image.start.x, nullptr,
                                         row_loops().of<Pixels>()));
}

template <class Pixels>
void forward_hatched(const VX_Renderer_Data& downstream,
                     const VX_Rendition* rendition,
                     const Image_Rect& image,
                     const Pixels& pixels,
                     const Hatch_Paint& paint) {
    using Pixel = typename Pixels::Pixel;
    No_Mask clip;
    Pixel scratch[scratch_row_pixels];
    walk_image(image, pixels, paint, clip,
               Run_Target<Pixels, true>(downstream, rendition, image.start.x, scratch,
                                        row_loops().of<Pixels>()));
}

template <class Pixels>
void forward(const VX_Renderer_Data* downstream,
             const VX_Rendition* rendition,
             const Image_Rect& image,
             const Pixels& pixels,
             Run_Paint paint) {
    if (!takes_runs<typename Pixels::Pixel>(downstream))
        return;
    if (paint == Run_Paint::plain)
        forward_plain(*downstream, rendition, image, pixels);
    else
        forward_hatched(*downstream, rendition, image, pixels,
                        Hatch_Paint(static_cast<std::uint32_t>(image.start.x) - 1u));
}

template <class Pixels>
void forward_as_buffered(const VX_Renderer_Data* downstream,
                         const VX_Rendition* rendition,
                         const Image_Rect& image,
                         const Pixels& pixels,
                         const VX_DCI_Point* hatch_origin) {
    if (!takes_runs<typename Pixels::Pixel>(downstream))
        return;
    if (hatch_origin == nullptr)
        forward_plain(*downstream, rendition, image, pixels);
    else
        forward_hatched(*downstream, rendition, image, pixels,
                        Hatch_Paint(static_cast<std::uint32_t>(hatch_origin->x),
                                    static_cast<std::uint32_t>(hatch_origin->y) -
                                            static_cast<std::uint32_t>(image.start.y)));
}

} // namespace

void forward_runs(const VX_Renderer_Data* downstream,
                  const VX_Rendition* rendition,
                  const Image_Rect& image,
                  const Index8_Pixels& pixels,
                  Run_Paint paint) {
    forward(downstream, rendition, image, pixels, paint);
}

void forward_runs(const VX_Renderer_Data* downstream,
                  const VX_Rendition* rendition,
                  const Image_Rect& image,
                  const Rgb32_Pixels& pixels,
                  Run_Paint paint) {
    forward(downstream, rendition, image, pixels, paint);
}

void forward_runs_as_buffered(const VX_Renderer_Data* downstream,
                              const VX_Rendition* rendition,
                              const Image_Rect& image,
                              const Index8_Pixels& pixels,
                              const VX_DCI_Point* hatch_origin) {
    forward_as_buffered(downstream, rendition, image, pixels, hatch_origin);
}

void forward_runs_as_buffered(const VX_Renderer_Data* downstream,
                              const VX_Rendition* rendition,
                              const Image_Rect& image,
                              const Rgb32_Pixels& pixels,
                              const VX_DCI_Point* hatch_origin) {
    forward_as_buffered(downstream, rendition, image, pixels, hatch_origin);
}
