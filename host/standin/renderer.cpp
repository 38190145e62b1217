/*
 * Renderers form a chain through downstream, and the calls ending in _all carry one request along
 * it by recursion. Setup and the start of a picture reach the far end first and work back, while
 * the end of a picture and updates start at the renderer called. A renderer built on another
 * starts from its settled options and actions, then picks up the colour system and window size
 * again at each establish_all.
 */
#include <atomic>

#include "host/contract/vx_renderer.h"

#include "host/standin/standin.h"

namespace {
// One count for all renderers, atomic so that renderers on different threads can add to it without
// a data race.
std::atomic<std::int64_t> update_calls{0};
} // namespace

std::int64_t vx_standin::update_current_options_calls() {
    return update_calls.load();
}

VX_Renderer_Data::VX_Renderer_Data(VX_Renderer_Data* downstream_renderer)
    : downstream(downstream_renderer) {
    if (downstream == nullptr)
        return;
    owner = downstream->owner;
    option_table.inherit(downstream->option_table);
    current_option_table.inherit(downstream->current_option_table);
    if (const VX_Renderer_Options* settled = downstream->active_renderer_options()) {
        renderer_options = *settled;
        current_renderer_options = *settled;
    }
    // Copied entry by entry, so an action later replaced in the downstream table does not change
    // this one.
    for (std::int32_t action = 0; action < VX_Action_Count; ++action)
        action_table[action] = downstream->action_table[action];
}

VX_Renderer_Data::VX_Renderer_Data(VX_Owner* owner_object, const VX_Renderer_Options& options)
    : owner(owner_object), renderer_options(options), current_renderer_options(options) {}

VX_Renderer_Data::~VX_Renderer_Data() = default;

std::int32_t VX_Renderer_Data::auxiliary_query() {
    return 0;
}

VX_Renderer_Options* VX_Renderer_Data::active_renderer_options() {
    return &current_renderer_options;
}

const VX_Renderer_Options* VX_Renderer_Data::active_renderer_options() const {
    return &current_renderer_options;
}

void VX_Renderer_Data::optimize_current_options() {
    update_current_options();
}

void VX_Renderer_Data::optimize_current_renderer_options(VX_Renderer_Data* source) {
    if (source == nullptr)
        return;
    // Only these two settings follow the source; the other current options keep their values.
    if (const VX_Renderer_Options* settled = source->active_renderer_options()) {
        current_renderer_options.set_color_system(settled->color_system());
        current_renderer_options.set_window_size(settled->window_size());
    }
}

VX_Option_Table* VX_Renderer_Data::active_option_table() {
    return &current_option_table;
}

std::int32_t VX_Renderer_Data::establish() {
    return 0;
}

std::int32_t VX_Renderer_Data::establish_all() {
    if (downstream != nullptr)
        downstream->establish_all();
    // Downstream has settled by now, so its final colour system and window size are taken before
    // establish runs. A null downstream changes nothing.
    optimize_current_renderer_options(downstream);
    optimize_current_options();
    return establish();
}

void VX_Renderer_Data::begin_picture(const VX_Document_Info*) {}

void VX_Renderer_Data::begin_picture_all(const VX_Document_Info* info) {
    if (downstream != nullptr)
        downstream->begin_picture_all(info);
    begin_picture(info);
}

void VX_Renderer_Data::end_picture() {}

void VX_Renderer_Data::end_picture_all() {
    end_picture();
    if (downstream != nullptr)
        downstream->end_picture_all();
}

void VX_Renderer_Data::update(const VX_Int_Rectangle*) {}

void VX_Renderer_Data::update_all(const VX_Int_Rectangle* area) {
    update(area);
    if (downstream != nullptr)
        downstream->update_all(area);
}

void VX_Renderer_Data::update_current_options() {
    ++update_calls;
    current_option_table.take_values(option_table);
}
