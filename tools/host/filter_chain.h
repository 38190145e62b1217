#pragma once

#include <optional>

#include "host/contract/vx_image.h"
#include "host/contract/vx_renderer.h"

#include "host/standin/framebuffer_renderer.h"
#include "plugin_module.h"
#include "png_files.h"
#include "scene.h"

// What the chain drew, ready to be written without a copy: rows points into pixels, which
// keeps the framebuffer's memory alive after the chain is gone.
struct Drawn_Picture {
    VX_Shared_Image pixels;
    Picture_Rows rows;
};

// The chain a host builds for one window: an owner with "Color System" and "Palette", a
// framebuffer renderer at the end and the plug-in's renderer in front of it. The plug-in's
// renderer is destroyed first, before the framebuffer and the owner it refers to; the module
// that made it must outlive the chain.
class Filter_Chain {
public:
    Filter_Chain(const Plugin_Module& module, const Scene& scene);
    Filter_Chain(const Filter_Chain&) = delete;
    Filter_Chain& operator=(const Filter_Chain&) = delete;
    ~Filter_Chain();

    // Requests the plug-in's four options and establishes the whole chain.
    void establish(const Scene& scene);
    void fill(VX_RGB32 color);

    VX_Renderer_Data& plugin() const noexcept { return *plugin_; }
    const VX_Framebuffer_Renderer& framebuffer() const noexcept { return *framebuffer_; }

    // The framebuffer as a top-down picture: its top row is device row height - 1. Indexed
    // with the owner's palette in mapped colour.
    Drawn_Picture picture() const;

private:
    VX_Owner owner_;
    std::array<VX_RGB32, 256> palette_;
    std::optional<VX_Framebuffer_Renderer> framebuffer_;
    VX_Renderer_Data* plugin_ = nullptr;
};
