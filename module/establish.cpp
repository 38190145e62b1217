#include "module/image_filter_renderer.h"

std::int32_t Image_Filter_Renderer::establish() {
    return 0;
}
