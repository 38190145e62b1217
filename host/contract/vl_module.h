#pragma once

#include "host/contract/vx_renderer.h"

// The one symbol a renderer plug-in exports. The host passes the address of a location that
// holds the downstream renderer and places the answer in front of it; null means no renderer
// could be made. Nothing is thrown across it: the host may be written in C.
extern "C" {
VX_API VX_Renderer_Data* VL_Renderer(VX_Renderer_Data* const* downstream) noexcept;
}

using VL_Renderer_Factory = VX_Renderer_Data* (*)(VX_Renderer_Data* const* downstream);
inline constexpr const char* VL_Renderer_Symbol = "VL_Renderer";
