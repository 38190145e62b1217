#pragma once

#include <cstdint>
#include <utility>

#include "host/contract/vx_image.h"
#include "host/contract/vx_renderer.h"
#include "host/contract/vx_rendition.h"
#include "host/contract/vx_types.h"

// Action numbers of the primitives that image work touches.
namespace VX_Actions {
inline constexpr std::int32_t Draw_2D_Textured_Polytriangle = 30;
inline constexpr std::int32_t Draw_DC_Textured_Polytriangle = 31;
inline constexpr std::int32_t Draw_2DI_Textured_Polytriangle = 32;
inline constexpr std::int32_t Draw_DCI_Textured_Polytriangle = 33;
inline constexpr std::int32_t Draw_2D_Image = 88;
inline constexpr std::int32_t Draw_DC_Image = 89;
inline constexpr std::int32_t Draw_2DI_Image = 90;
inline constexpr std::int32_t Draw_DCI_Image = 91;
inline constexpr std::int32_t Draw_DC_RGB32_Image = 96;
inline constexpr std::int32_t Draw_DCI_RGB32_Image = 97;
inline constexpr std::int32_t Draw_DC_Index8_Image = 100;
inline constexpr std::int32_t Draw_DCI_Index8_Image = 101;
} // namespace VX_Actions

// The function type of each action. Images cover columns start.x..end.x and rows start.y down
// to end.y; pixel row k begins k x row_bytes bytes into the pixels.
template <std::int32_t Action>
struct VX_Action_Signature;

template <class Point>
using VX_Textured_Polytriangle_Function = void (*)(VX_Renderer_Data* receiver,
                                                   const VX_Rendition* rendition,
                                                   std::int32_t vertex_count,
                                                   const Point* points,
                                                   const VX_RGB32* colors,
                                                   const VX_Parameter* texture_coordinates,
                                                   std::int32_t flags,
                                                   const float* alphas,
                                                   const VX_Vector* normals);

template <>
struct VX_Action_Signature<VX_Actions::Draw_2D_Textured_Polytriangle> {
    using Function = VX_Textured_Polytriangle_Function<VX_Point>;
};
template <>
struct VX_Action_Signature<VX_Actions::Draw_DC_Textured_Polytriangle> {
    using Function = VX_Textured_Polytriangle_Function<VX_Point>;
};
template <>
struct VX_Action_Signature<VX_Actions::Draw_2DI_Textured_Polytriangle> {
    using Function = VX_Textured_Polytriangle_Function<VX_DCI_Point>;
};
template <>
struct VX_Action_Signature<VX_Actions::Draw_DCI_Textured_Polytriangle> {
    using Function = VX_Textured_Polytriangle_Function<VX_DCI_Point>;
};

template <class Point>
using VX_Image_Function = void (*)(VX_Renderer_Data* receiver,
                                   const VX_Rendition* rendition,
                                   const Point* position,
                                   const VX_Shared_Image* image);

template <>
struct VX_Action_Signature<VX_Actions::Draw_2D_Image> {
    using Function = VX_Image_Function<VX_Point>;
};
template <>
struct VX_Action_Signature<VX_Actions::Draw_DC_Image> {
    using Function = VX_Image_Function<VX_Point>;
};
template <>
struct VX_Action_Signature<VX_Actions::Draw_2DI_Image> {
    using Function = VX_Image_Function<VX_DCI_Point>;
};
template <>
struct VX_Action_Signature<VX_Actions::Draw_DCI_Image> {
    using Function = VX_Image_Function<VX_DCI_Point>;
};

template <class Point>
using VX_RGB32_Image_Function = void (*)(VX_Renderer_Data* receiver,
                                         const VX_Rendition* rendition,
                                         const Point* start,
                                         const Point* end,
                                         std::int32_t row_bytes,
                                         const VX_RGB32* pixels,
                                         std::int32_t channel_count,
                                         const VX_Packing* packing);

// What every 32-bit run made by the host or a renderer itself carries: the channel count and
// the packing, bytes 03 00 01 02 in memory order. Readers take the pixels as VX_RGB32 whatever
// the packing says.
inline constexpr std::int32_t VX_Run_Channel_Count = 256;
inline constexpr VX_Packing VX_Run_Packing = 0x02010003;

template <>
struct VX_Action_Signature<VX_Actions::Draw_DC_RGB32_Image> {
    using Function = VX_RGB32_Image_Function<VX_Point>;
};
template <>
struct VX_Action_Signature<VX_Actions::Draw_DCI_RGB32_Image> {
    using Function = VX_RGB32_Image_Function<VX_DCI_Point>;
};

template <class Point>
using VX_Index8_Image_Function = void (*)(VX_Renderer_Data* receiver,
                                          const VX_Rendition* rendition,
                                          const Point* start,
                                          const Point* end,
                                          std::int32_t row_bytes,
                                          const std::uint8_t* pixels);

template <>
struct VX_Action_Signature<VX_Actions::Draw_DC_Index8_Image> {
    using Function = VX_Index8_Image_Function<VX_Point>;
};
template <>
struct VX_Action_Signature<VX_Actions::Draw_DCI_Index8_Image> {
    using Function = VX_Index8_Image_Function<VX_DCI_Point>;
};

template <std::int32_t Action>
using VX_Action_Function_Of = typename VX_Action_Signature<Action>::Function;

// The only places where an action's own type meets the table's untyped slot: storing a
// function checks its type against the action number, and calling recovers that type.
template <std::int32_t Action>
VX_Action_Function vx_action_function(VX_Action_Function_Of<Action> function) noexcept {
    return reinterpret_cast<VX_Action_Function>(function);
}

template <std::int32_t Action>
VX_Action_Function_Of<Action> vx_typed_function(const VX_Action_Entry& entry) noexcept {
    return reinterpret_cast<VX_Action_Function_Of<Action>>(entry.function);
}

template <std::int32_t Action>
bool vx_action_callable(const VX_Action_Entry& entry) noexcept {
    return entry.present != 0 && entry.function != nullptr;
}

// Calls action Action of the renderer that entries belongs to. An absent action (not present,
// or no function) is not called; the answer says whether it was.
template <std::int32_t Action, class... Arguments>
bool vx_call_action(const VX_Action_Entry* entries, Arguments&&... arguments) {
    static_assert(Action >= 0 && Action < VX_Action_Count);
    const VX_Action_Entry& entry = entries[Action];
    if (!vx_action_callable<Action>(entry))
        return false;
    vx_typed_function<Action>(entry)(entry.receiver, std::forward<Arguments>(arguments)...);
    return true;
}

template <std::int32_t Action, class... Arguments>
bool vx_call_action(const VX_Renderer_Data& renderer, Arguments&&... arguments) {
    return vx_call_action<Action>(renderer.action_table, std::forward<Arguments>(arguments)...);
}
