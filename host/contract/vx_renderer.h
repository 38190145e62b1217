#pragma once

#include <cstdint>

#include "host/contract/vx_object.h"
#include "host/contract/vx_option.h"
#include "host/contract/vx_types.h"

class VX_Renderer_Data;

// The renderer settings that a renderer requests and the host settles.
class VX_API VX_Renderer_Options {
public:
    VX_Color_System color_system() const noexcept { return color_system_; }
    // x is the width, y the height of the window.
    VX_Int_XY window_size() const noexcept { return window_size_; }
    bool alpha_blending() const noexcept { return alpha_blending_; }
    std::int32_t buffer_depth() const noexcept { return buffer_depth_; }

    void set_color_system(VX_Color_System system) noexcept { color_system_ = system; }
    void set_window_size(VX_Int_XY size) noexcept { window_size_ = size; }
    void set_alpha_blending(bool on) noexcept { alpha_blending_ = on; }
    void set_buffer_depth(std::int32_t depth) noexcept { buffer_depth_ = depth; }

private:
    VX_Color_System color_system_ = VX_True_Color;
    VX_Int_XY window_size_ = {0, 0};
    bool alpha_blending_ = false;
    std::int32_t buffer_depth_ = 0;
};

// The host object that owns a chain of renderers: its option table holds "Color System" (int)
// and "Palette" (a VX_Palette_Data as counted object).
class VX_API VX_Owner : public VX_Object {
public:
    VX_Option_Table option_table;
};

// Any action function; VX_Action_Signature in vx_actions.h gives each action its own type.
using VX_Action_Function = void (*)();

// Action n of a renderer is called through its entry n, with the entry's receiver first.
struct VX_Action_Entry {
    VX_Renderer_Data* receiver = nullptr;
    VX_Action_Function function = nullptr;
    std::int32_t user_word = 0;
    std::int32_t present = 0;
};

inline constexpr std::int32_t VX_Action_Count = 128;

// The renderer base. A renderer built on a downstream one starts with the downstream's
// action table, so every action it does not set itself reaches the downstream unchanged; it
// shares the downstream's owner, inherits the inherited options of the downstream's tables
// and starts from its current renderer options.
class VX_API VX_Renderer_Data : public VX_Object {
public:
    explicit VX_Renderer_Data(VX_Renderer_Data* downstream);
    // A renderer at the end of a chain.
    VX_Renderer_Data(VX_Owner* owner, const VX_Renderer_Options& options);
    VX_Renderer_Data(const VX_Renderer_Data&) = delete;
    VX_Renderer_Data& operator=(const VX_Renderer_Data&) = delete;

    ~VX_Renderer_Data() override;
    virtual std::int32_t auxiliary_query();
    virtual VX_Renderer_Options* active_renderer_options();
    virtual const VX_Renderer_Options* active_renderer_options() const;
    // Makes the requested options current (as update_current_options does).
    virtual void optimize_current_options();
    // Takes the colour system and the window size from the active options of source.
    virtual void optimize_current_renderer_options(VX_Renderer_Data* source);
    virtual VX_Option_Table* active_option_table();
    virtual std::int32_t establish();
    // Establishes the downstream chain first, settles this renderer's current options from
    // it, then establishes this renderer; answers what establish answers.
    virtual std::int32_t establish_all();
    virtual void begin_picture(const VX_Document_Info* info);
    virtual void begin_picture_all(const VX_Document_Info* info);
    virtual void end_picture();
    virtual void end_picture_all();
    virtual void update(const VX_Int_Rectangle* area);
    virtual void update_all(const VX_Int_Rectangle* area);

    // Gives the current option table every value of the requested one.
    void update_current_options();

    VX_Renderer_Data* downstream = nullptr;
    VX_Owner* owner = nullptr;
    VX_Option_Table option_table;
    VX_Option_Table current_option_table;
    VX_Renderer_Options renderer_options;
    VX_Renderer_Options current_renderer_options;
    VX_Action_Entry action_table[VX_Action_Count];
};
