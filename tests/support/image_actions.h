#pragma once

#include <cstdint>

#include "host/contract/vx_actions.h"
#include "host/contract/vx_renderer.h"
#include "host/contract/vx_rendition.h"
#include "host/contract/vx_types.h"

// Actions 97 and 101 in one shape, so that whatever stands in a chain to receive images (a
// recorder, a hash, a counter, a fault) is written once for both pixel kinds.

// One call of either action, its pixels as bytes. Only what the call was given: the points and
// pixels stay the caller's, valid for the call alone.
struct Image_Action_Call {
    std::int32_t action;
    const VX_Rendition* rendition;
    const VX_DCI_Point* start;
    const VX_DCI_Point* end;
    std::int32_t row_bytes;
    const std::uint8_t* pixels;
    // Action 97 only: 0 and null for 101.
    std::int32_t channel_count;
    const VX_Packing* packing;

    bool rgb32() const { return action == VX_Actions::Draw_DCI_RGB32_Image; }
    std::int32_t pixel_size() const { return rgb32() ? 4 : 1; }
};

// Makes the call through entry, as a host calls an action; an absent entry is not called, and
// the answer says whether it was.
inline bool call_image_action(const VX_Action_Entry& entry, const Image_Action_Call& call) {
    namespace A = VX_Actions;
    if (call.rgb32()) {
        if (!vx_action_callable<A::Draw_DCI_RGB32_Image>(entry))
            return false;
        vx_typed_function<A::Draw_DCI_RGB32_Image>(entry)(
                entry.receiver, call.rendition, call.start, call.end, call.row_bytes,
                reinterpret_cast<const VX_RGB32*>(call.pixels), call.channel_count, call.packing);
        return true;
    }
    if (!vx_action_callable<A::Draw_DCI_Index8_Image>(entry))
        return false;
    vx_typed_function<A::Draw_DCI_Index8_Image>(entry)(entry.receiver, call.rendition, call.start,
                                                       call.end, call.row_bytes, call.pixels);
    return true;
}

// The typed functions of actions 97 and 101 that hand every call to Receive.
template <void (*Receive)(VX_Renderer_Data* receiver, const Image_Action_Call& call)>
struct Image_Action_Functions {
    static void rgb32(VX_Renderer_Data* receiver,
                      const VX_Rendition* rendition,
                      const VX_DCI_Point* start,
                      const VX_DCI_Point* end,
                      std::int32_t row_bytes,
                      const VX_RGB32* pixels,
                      std::int32_t channel_count,
                      const VX_Packing* packing) {
        Receive(receiver, {VX_Actions::Draw_DCI_RGB32_Image, rendition, start, end, row_bytes,
                           reinterpret_cast<const std::uint8_t*>(pixels), channel_count, packing});
    }
    static void index8(VX_Renderer_Data* receiver,
                       const VX_Rendition* rendition,
                       const VX_DCI_Point* start,
                       const VX_DCI_Point* end,
                       std::int32_t row_bytes,
                       const std::uint8_t* pixels) {
        Receive(receiver, {VX_Actions::Draw_DCI_Index8_Image, rendition, start, end, row_bytes,
                           pixels, 0, nullptr});
    }

    // Both entries present, called with receiver.
    static void install(VX_Action_Entry* table, VX_Renderer_Data* receiver) {
        table[VX_Actions::Draw_DCI_RGB32_Image] = {
                receiver, vx_action_function<VX_Actions::Draw_DCI_RGB32_Image>(&rgb32), 0, 1};
        table[VX_Actions::Draw_DCI_Index8_Image] = {
                receiver, vx_action_function<VX_Actions::Draw_DCI_Index8_Image>(&index8), 0, 1};
    }
    // Only the functions: each entry keeps its receiver and whether it is present, as a wrapper
    // put in front of a renderer's own actions needs.
    static void replace(VX_Action_Entry* table) {
        table[VX_Actions::Draw_DCI_RGB32_Image].function =
                vx_action_function<VX_Actions::Draw_DCI_RGB32_Image>(&rgb32);
        table[VX_Actions::Draw_DCI_Index8_Image].function =
                vx_action_function<VX_Actions::Draw_DCI_Index8_Image>(&index8);
    }
};

// A renderer at the end of a chain whose actions 97 and 101 go to Derived::receive(call).
template <class Derived>
class Image_Action_Receiver : public VX_Renderer_Data {
public:
    Image_Action_Receiver(VX_Owner* renderer_owner, const VX_Renderer_Options& options)
        : VX_Renderer_Data(renderer_owner, options) {
        Image_Action_Functions<&dispatch>::install(action_table, this);
    }

private:
    static void dispatch(VX_Renderer_Data* receiver, const Image_Action_Call& call) {
        static_cast<Derived*>(receiver)->receive(call);
    }
};
