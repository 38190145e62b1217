#pragma once

#include "filter_chain.h"
#include "row_progress.h"
#include "scene.h"
#include "statistics.h"

// Draws every item of the scene through the plug-in's renderer, as an image (action 91) or as
// textured triangles (action 33). Items are first cut to the window, because the host promises
// the plug-in images that lie inside its colour buffer. With a probe, each item is measured.
// An image read from a file is decoded and drawn a band of rows at a time; progress, if
// given, hears of every picture row that no item left to draw can change.
void draw_scene(const Filter_Chain& chain,
                const Scene& scene,
                Filter_Probe* probe,
                Row_Progress* progress = nullptr);
