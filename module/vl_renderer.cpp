#include "host/contract/vl_module.h"

#include "module/host_boundary.h"
#include "module/image_filter_renderer.h"

// A null argument or a null downstream gets no renderer: there would be nothing to draw into.
// Nor does a renderer whose construction throws (an option table or a name that the host cannot
// allocate): the new-expression destroys what was built and gives the block back.
extern "C" VX_API VX_Renderer_Data* VL_Renderer(VX_Renderer_Data* const* downstream) noexcept {
    if (downstream == nullptr || *downstream == nullptr)
        return nullptr;
    return at_host_boundary<VX_Renderer_Data*>(
            nullptr, [&] { return new Image_Filter_Renderer(*downstream); });
}
