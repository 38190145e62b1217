#include "host/contract/vl_module.h"

#include "module/image_filter_renderer.h"

// A null argument or a null downstream gets no renderer: there would be nothing to draw into.
extern "C" VX_API VX_Renderer_Data* VL_Renderer(VX_Renderer_Data* const* downstream) {
    if (downstream == nullptr || *downstream == nullptr)
        return nullptr;
    return new Image_Filter_Renderer(*downstream);
}
