// The smallest host of the image filter plug-in: loads the module, puts its renderer in front of
// the stand-in host's framebuffer renderer, draws one 4 x 4 32-bit image with a transparent
// corner through it and reports how many framebuffer pixels it changed (15 of 16).
// Usage: minimal_host MODULE
#include <cstdio>
#include <dlfcn.h>

#include "host/contract/vl_module.h"
#include "host/contract/vx_actions.h"
#include "host/contract/vx_image.h"
#include "host/contract/vx_rendition.h"

#include "host/standin/framebuffer_renderer.h"
#include "host/standin/owner_options.h"

namespace {

// The framebuffer starts black; the image is red.
int changed_pixels(const VX_Image_Data& framebuffer) {
    int changed = 0;
    for (std::int32_t y = 0; y < framebuffer.height; ++y)
        for (std::int32_t x = 0; x < framebuffer.width; ++x)
            changed += framebuffer.rows[y][4 * x] != 0;
    return changed;
}

int draw_through(VL_Renderer_Factory factory) {
    VX_Owner owner;
    vx_standin::set_owner_colors(owner, VX_True_Color, nullptr);
    VX_Framebuffer_Renderer framebuffer(&owner, {VX_True_Color, 8, 8, true});
    VX_Renderer_Data* const downstream = &framebuffer;
    VX_Renderer_Data* renderer = factory(&downstream);
    if (renderer == nullptr)
        return -1;
    renderer->establish_all();

    VX_RGB32 pixels[16];
    for (VX_RGB32& pixel : pixels)
        pixel = {200, 40, 40, 255};
    pixels[0].alpha = 0; // dropped by the filter
    const VX_Shared_Image image(4, 4, VX_Image_Format_RGB32, 0, pixels, false);
    const VX_Rendition rendition;
    const VX_DCI_Point top_left = {2, 5, 0.0f}; // device rows grow upwards
    vx_call_action<VX_Actions::Draw_DCI_Image>(*renderer, &rendition, &top_left, &image);
    const int changed = changed_pixels(*framebuffer.framebuffer());
    delete renderer; // before the framebuffer and the owner it refers to
    return changed;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: minimal_host MODULE\n", stderr);
        return 2;
    }
    void* module = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) {
        std::fprintf(stderr, "minimal_host: %s\n", dlerror());
        return 1;
    }
    auto factory = reinterpret_cast<VL_Renderer_Factory>(dlsym(module, VL_Renderer_Symbol));
    const int changed = factory != nullptr ? draw_through(factory) : -1;
    dlclose(module);
    std::printf("minimal_host: the image changed %d framebuffer pixels\n", changed);
    return changed == 15 ? 0 : 1;
}
