#pragma once

#include <string>
#include <vector>

#include "scene.h"

// Makes the window just large enough for every image at its place, from the top-left corner
// (a window has no negative coordinates), each side 1 to max_window_side.
void fit_canvas(Scene& scene);

// One note for each named image that the window cuts or leaves out, so that no part of a
// picture goes missing without a word.
std::vector<std::string> canvas_notes(const Scene& scene);
