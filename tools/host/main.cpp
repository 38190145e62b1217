// A command-line host for the image filter plug-in: loads it with dlopen, puts it in front of a
// framebuffer renderer, draws PNG images (or a built-in showcase) through it and writes the
// framebuffer to a PNG file. Run with --help for the flags.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "arguments.h"
#include "canvas.h"
#include "clip_cost.h"
#include "clip_file.h"
#include "draw_and_write.h"
#include "failure.h"
#include "help_text.h"
#include "output_target.h"
#include "plugin_module.h"
#include "png_files.h"
#include "printable.h"
#include "scene.h"
#include "standard_streams.h"
#include "usable_cores.h"

namespace {

void complain(const std::string& message) {
    std::fprintf(stderr, "image_filter_host: %s\n", printable(message).c_str());
}

std::vector<std::string> input_paths(const Arguments& arguments) {
    std::vector<std::string> paths;
    for (const Image_Request& image : arguments.images)
        paths.push_back(image.path);
    return paths;
}

Png_Settings png_settings(const Arguments& arguments) {
    Png_Settings settings;
    settings.level = arguments.compression.value_or(default_png_level);
    settings.threads = arguments.threads != 0 ? arguments.threads : usable_cores();
    return settings;
}

void flush_standard_output() {
    if (std::fflush(stdout) != 0 || std::ferror(stdout))
        throw Input_Error(std::string("cannot write standard output: ") + std::strerror(errno));
}

int run(int argc, const char* const* argv) {
    Arguments arguments = parse_arguments(argc, argv);
    if (arguments.help) {
        std::fputs(help_text().c_str(), stdout);
        return 0;
    }
    if (arguments.version) {
        std::puts("image_filter_host " IMAGE_FILTER_VERSION);
        return 0;
    }
    take_clip_files(arguments);
    const bool showcase = arguments.images.empty();
    const std::string output = !arguments.output_path.empty() ? arguments.output_path
                               : showcase                     ? "showcase.png"
                                                              : "filtered.png";
    const Output_Target target =
            settle_output(output, input_paths(arguments), arguments.any_output_name);
    if (arguments.statistics && shares_standard_output(target))
        throw Input_Error("--stats and --output - would both write to standard output");
    const Scene scene = showcase ? showcase_scene(arguments) : scene_from_arguments(arguments);
    // Refused before the plug-in is loaded: a region past its budget is never drawn.
    check_clip_cost(arguments.clip, scene.width, scene.height, arguments.clip_budget);
    // The notes are said once the run has succeeded: a run that fails says one line, why.
    std::vector<std::string> notes = canvas_notes(scene);
    if (scene.color_system == VX_True_Color &&
        (arguments.magic_color || arguments.magic_color_from_png))
        notes.push_back("note: \"Magic Color\" acts in mapped colour only; this true-colour run "
                        "drops index 245 of indexed images");

    const Plugin_Module module(arguments.module_path);
    const std::unique_ptr<Written_Output> written =
            draw_and_write(module, scene, target, png_settings(arguments), arguments.statistics);
    if (!arguments.quiet && target.kind != Output_Target::Kind::standard_output)
        std::printf("wrote %s: %d x %d, %s colour\n", printable(output).c_str(), scene.width,
                    scene.height, scene.color_system == VX_True_Color ? "true" : "mapped");
    // Standard output is the last thing that can fail before the file is renamed into place:
    // a run that cannot report what it did leaves the old file as it was.
    flush_standard_output();
    written->put_in_place();
    for (const std::string& note : notes)
        complain(note);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    hold_closed_standard_streams();
    int status = 2;
    try {
        status = run(argc, argv);
    } catch (const std::bad_alloc&) {
        complain("out of memory");
    } catch (const std::exception& error) {
        complain(error.what());
    }
    // What went to standard output counts only once it is really written: a full disk there
    // is a failure like any other. A run that failed has said why in its one line already.
    if (status != 0)
        return status;
    try {
        flush_standard_output();
    } catch (const Input_Error& error) {
        complain(error.what());
        return 2;
    }
    return status;
}
