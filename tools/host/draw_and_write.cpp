#include "draw_and_write.h"

#include <exception>
#include <optional>
#include <thread>

#include "drawing.h"
#include "filter_chain.h"
#include "row_progress.h"
#include "statistics.h"

std::unique_ptr<Written_Output> draw_and_write(const Plugin_Module& module,
                                               const Scene& scene,
                                               const Output_Target& target,
                                               const Png_Settings& settings,
                                               bool statistics) {
    const bool overlap = target.kind == Output_Target::Kind::replace_file;
    // The framebuffer outlives the chain: the plug-in and what it holds are gone before the
    // writing ends, and the picture is written from where it was drawn.
    Drawn_Picture result;
    Row_Progress progress(scene.height);
    // Made before the writer's thread starts: see Written_Output.
    auto written = std::make_unique<Written_Output>(target);
    std::exception_ptr write_failure;
    const auto write = [&] {
        try {
            written->write(result.rows, settings, progress);
        } catch (...) {
            write_failure = std::current_exception();
        }
    };
    // Declared last, so that it is joined before anything it uses goes.
    std::jthread writer;
    try {
        Filter_Chain chain(module, scene);
        chain.establish(scene);
        chain.fill(scene.background);
        result = chain.picture();
        if (overlap)
            writer = std::jthread(write);
        std::optional<Filter_Probe> probe;
        if (statistics)
            probe.emplace(chain.plugin(), chain.framebuffer(), scene.use_mask);
        draw_scene(chain, scene, probe ? &*probe : nullptr, &progress);
        progress.advance(scene.height);
        if (probe)
            probe->print(stdout);
    } catch (...) {
        progress.abandon();
        throw;
    }
    if (overlap)
        writer.join();
    else
        write();
    if (write_failure)
        std::rethrow_exception(write_failure);
    return written;
}
