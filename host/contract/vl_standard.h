#pragma once

#include <type_traits>

#include "host/contract/vx_actions.h"

// The host's standard decompositions. Each breaks its primitive into lower actions of the
// same receiver, so that images end at actions 97 (32-bit) and 101 (indexed). A primitive a
// routine cannot decompose draws nothing. Declared through the action's own function type, so
// a routine cannot drift from the signature of the action it serves.
template <std::int32_t Action>
using VL_Standard_Routine = std::remove_pointer_t<VX_Action_Function_Of<Action>>;

VX_API VL_Standard_Routine<VX_Actions::Draw_2D_Textured_Polytriangle>
        VL_Standard_Draw_2D_Textured_Polytriangle;
VX_API VL_Standard_Routine<VX_Actions::Draw_DC_Textured_Polytriangle>
        VL_Standard_Draw_DC_Textured_Polytriangle;
VX_API VL_Standard_Routine<VX_Actions::Draw_2DI_Textured_Polytriangle>
        VL_Standard_Draw_2DI_Textured_Polytriangle;
VX_API VL_Standard_Routine<VX_Actions::Draw_DCI_Textured_Polytriangle>
        VL_Standard_Draw_DCI_Textured_Polytriangle;
VX_API VL_Standard_Routine<VX_Actions::Draw_2D_Image> VL_Standard_Draw_2D_Image;
VX_API VL_Standard_Routine<VX_Actions::Draw_DC_Image> VL_Standard_Draw_DC_Image;
VX_API VL_Standard_Routine<VX_Actions::Draw_2DI_Image> VL_Standard_Draw_2DI_Image;
VX_API VL_Standard_Routine<VX_Actions::Draw_DCI_Image> VL_Standard_Draw_DCI_Image;
VX_API VL_Standard_Routine<VX_Actions::Draw_DC_RGB32_Image> VL_Standard_Draw_DC_RGB32_Image;
VX_API VL_Standard_Routine<VX_Actions::Draw_DCI_RGB32_Image> VL_Standard_Draw_DCI_RGB32_Image;
VX_API VL_Standard_Routine<VX_Actions::Draw_DC_Index8_Image> VL_Standard_Draw_DC_Index8_Image;
