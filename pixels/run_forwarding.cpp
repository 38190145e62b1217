#include "pixels/run_forwarding.h"

#include "host/contract/vx_actions.h"

#include "pixels/image_walk.h"

namespace {

template <class Pixel>
constexpr std::int32_t forward_action = VX_Actions::Draw_DCI_Index8_Image;
template <>
constexpr std::int32_t forward_action<VX_RGB32> = VX_Actions::Draw_DCI_RGB32_Image;

template <class Pixels>
void forward(const VX_Renderer_Data* downstream,
             const VX_Rendition* rendition,
             const Image_Rect& image,
             const Pixels& pixels,
             Run_Paint paint) {
    using Pixel = typename Pixels::Pixel;
    if (downstream == nullptr ||
        !vx_action_callable<forward_action<Pixel>>(downstream->action_table[forward_action<Pixel>]))
        return;
    const Format_Row_Loops<Pixels>& loops = row_loops().of<Pixels>();
    No_Mask clip;
    if (paint == Run_Paint::plain) {
        walk_image(
                image, pixels, Plain_Paint{}, clip,
                Run_Target<Pixels, false>(*downstream, rendition, image.start.x, nullptr, loops));
        return;
    }
    Pixel scratch[scratch_row_pixels];
    walk_image(image, pixels, Hatch_Paint(static_cast<std::uint32_t>(image.start.x) - 1u), clip,
               Run_Target<Pixels, true>(*downstream, rendition, image.start.x, scratch, loops));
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
