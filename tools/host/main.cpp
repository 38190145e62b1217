// A command-line host for the image filter plug-in: loads it with dlopen, puts it in front of a
// framebuffer renderer, draws PNG images (or a built-in showcase) through it and writes the
// framebuffer to a PNG file. Run with --help for the flags.
#include <cstdio>
#include <exception>
#include <new>
#include <optional>

#include "arguments.h"
#include "drawing.h"
#include "failure.h"
#include "filter_chain.h"
#include "plugin_module.h"
#include "png_files.h"
#include "scene.h"
#include "statistics.h"

namespace {

int run(int argc, const char* const* argv) {
    const Arguments arguments = parse_arguments(argc, argv);
    if (arguments.help) {
        std::fputs(help_text(), stdout);
        return 0;
    }
    const bool showcase = arguments.images.empty();
    const Scene scene = showcase ? showcase_scene(arguments) : scene_from_arguments(arguments);
    const std::string output = !arguments.output_path.empty() ? arguments.output_path
                               : showcase                     ? "showcase.png"
                                                              : "filtered.png";

    const Plugin_Module module(arguments.module_path);
    Picture result;
    {
        Filter_Chain chain(module, scene);
        chain.establish(scene);
        chain.fill(scene.background);
        std::optional<Filter_Probe> probe;
        if (arguments.statistics)
            probe.emplace(chain.plugin(), chain.framebuffer(), scene.use_mask);
        draw_scene(chain, scene, probe ? &*probe : nullptr);
        if (probe)
            probe->print(stdout);
        probe.reset();
        result = chain.picture();
    }
    write_png(output, result);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    try {
        return run(argc, argv);
    } catch (const Input_Error& error) {
        std::fprintf(stderr, "image_filter_host: %s\n", error.what());
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "image_filter_host: out of memory\n");
    } catch (const std::exception& error) {
        std::fprintf(stderr, "image_filter_host: %s\n", error.what());
    }
    return 2;
}
