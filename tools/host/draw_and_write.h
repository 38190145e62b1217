#pragma once

#include <memory>

#include "output_target.h"
#include "plugin_module.h"
#include "png_writer.h"
#include "scene.h"

// Builds the chain for the scene, draws it and writes the canvas to the target, printing the
// probe's figures to standard output when statistics are asked for. The drawing stays on this
// thread, as the plug-in's host contract wants. A file being replaced is compressed while the
// drawing goes on, each band of rows once no item left can change it: the file only comes into
// place after everything has succeeded, so a run that fails half-way leaves nothing. Standard
// output, devices, FIFOs and sockets are written only once all is drawn, so that a run that
// fails writes nothing there. Throws Input_Error when the drawing or the writing fails; the
// drawing's failure wins when both do.
std::unique_ptr<Written_Output> draw_and_write(const Plugin_Module& module,
                                               const Scene& scene,
                                               const Output_Target& target,
                                               const Png_Settings& settings,
                                               bool statistics);
