#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "host/contract/vx_image.h"
#include "host/contract/vx_renderer.h"

#include "host/standin/framebuffer_renderer.h"

// A rectangle of the canvas in picture rows (top-down) and columns, inside the window.
struct Canvas_Area {
    std::int32_t left;
    std::int32_t top;
    std::int32_t width;
    std::int32_t height;
};

// Watches what the filter does while a scene is drawn. It puts counting entries in front of the
// plug-in's actions 97 and 101 (the only state it changes, restored on destruction) and compares
// the framebuffer and its counters before and after every item, in the area that the item may
// change alone: it holds a copy of that area while the item is drawn, never of the canvas (an
// image from a file is drawn a band at a time; textured triangles hold their whole area). Only
// one probe may exist at a time: an action entry has no room for a pointer back to it.
class Filter_Probe {
public:
    Filter_Probe(VX_Renderer_Data& plugin,
                 const VX_Framebuffer_Renderer& framebuffer,
                 bool use_mask);
    Filter_Probe(const Filter_Probe&) = delete;
    Filter_Probe& operator=(const Filter_Probe&) = delete;
    ~Filter_Probe();

    void begin_item(const Canvas_Area& area);
    void end_item();
    // Brackets the drawing calls alone, so that the measuring is not timed.
    void begin_drawing() { started_ = std::chrono::steady_clock::now(); }
    void end_drawing() { drawing_time_ += std::chrono::steady_clock::now() - started_; }

    void print(std::FILE* out) const;

private:
    const std::uint8_t* area_row(const VX_Image_Data& buffer, std::int32_t y) const;

    VX_Renderer_Data& plugin_;
    const VX_Framebuffer_Renderer& framebuffer_;
    Canvas_Area area_{};
    std::vector<std::uint8_t> before_;
    std::int64_t pixels_received_before_ = 0;
    std::int64_t pixels_stored_ = 0;
    std::chrono::steady_clock::time_point started_;
    std::chrono::steady_clock::duration drawing_time_{};
};
