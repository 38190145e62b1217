#include "drawing.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "host/contract/vx_actions.h"
#include "host/contract/vx_contour.h"
#include "host/contract/vx_image.h"
#include "host/contract/vx_rendition.h"

#include "failure.h"

namespace {

// Picture rows grow downwards, device rows upwards. Pixel rows map row to row, picture row y onto
// device row height - 1 - y; corners of clip polygons and triangles lie on pixel edges, and the
// edge above picture row y is the edge above device row height - 1 - y, at height - y.
float device_edge_y(const Scene& scene, float picture_y) {
    return static_cast<float>(scene.height) - picture_y;
}

std::int32_t device_y(const Scene& scene, std::int32_t picture_y) {
    return scene.height - 1 - picture_y;
}

// The part of the picture that lies inside the window, and where it goes; null when none does.
struct Cut {
    std::shared_ptr<const Picture> picture;
    VX_Int_XY at;
};

Cut cut_to_window(const Scene& scene, const Draw_Item& item) {
    const Picture& whole = *item.picture;
    const std::int32_t left = std::max(item.at.x, 0);
    const std::int32_t top = std::max(item.at.y, 0);
    const std::int32_t right = std::min(item.at.x + whole.width, scene.width);
    const std::int32_t bottom = std::min(item.at.y + whole.height, scene.height);
    if (left >= right || top >= bottom)
        return {nullptr, {0, 0}};
    if (left == item.at.x && top == item.at.y && right - left == whole.width &&
        bottom - top == whole.height)
        return {item.picture, item.at};
    auto part = std::make_shared<Picture>(whole);
    part->width = right - left;
    part->height = bottom - top;
    const std::size_t pixel_size = whole.kind == Picture::Kind::indexed ? 1 : 4;
    const std::size_t row_size = static_cast<std::size_t>(part->width) * pixel_size;
    part->pixels.resize(row_size * static_cast<std::size_t>(part->height));
    for (std::int32_t y = 0; y < part->height; ++y)
        std::memcpy(&part->pixels[static_cast<std::size_t>(y) * row_size],
                    &whole.pixels[(static_cast<std::size_t>(top - item.at.y + y) *
                                           static_cast<std::size_t>(whole.width) +
                                   static_cast<std::size_t>(left - item.at.x)) *
                                  pixel_size],
                    row_size);
    return {std::move(part), {left, top}};
}

VX_Shared_Image host_image(const Picture& picture) {
    const VX_Image_Format format =
            picture.kind == Picture::Kind::indexed ? VX_Image_Format_Index8 : VX_Image_Format_RGB32;
    VX_Shared_Image image(picture.width, picture.height, format, 0, picture.pixels.data(), false);
    if (!image || image->width != picture.width || image->height != picture.height)
        throw Input_Error("the host ran out of memory for a " + std::to_string(picture.width) +
                          " x " + std::to_string(picture.height) + " image");
    return image;
}

VX_Contour_Set clip_region(const Scene& scene, const std::vector<Contour>& contours) {
    std::vector<std::int32_t> counts;
    std::vector<VX_Point> points;
    for (const Contour& contour : contours) {
        counts.push_back(static_cast<std::int32_t>(contour.size()));
        for (const VX_Point& corner : contour)
            points.push_back({corner.x, device_edge_y(scene, corner.y), 0.0f});
    }
    auto* data = new VX_Contour_Set_Data(static_cast<std::int32_t>(counts.size()), counts.data(),
                                         points.data());
    if (data == nullptr)
        throw Input_Error("the host ran out of memory for the clip region");
    return VX_Contour_Set(data);
}

bool same_contours(const std::vector<Contour>& a, const std::vector<Contour>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const Contour& p, const Contour& q) {
                          return std::equal(p.begin(), p.end(), q.begin(), q.end(),
                                            [](const VX_Point& m, const VX_Point& n) {
                                                return m.x == n.x && m.y == n.y;
                                            });
                      });
}

void draw_image(const Filter_Chain& chain,
                const Scene& scene,
                const VX_Rendition& rendition,
                const VX_Shared_Image& image,
                const Cut& cut) {
    // The image's top-left pixel: its row 0 lies on the device row of the picture's row at.y.
    const VX_DCI_Point position = {cut.at.x, device_y(scene, cut.at.y), 0.0f};
    vx_call_action<VX_Actions::Draw_DCI_Image>(chain.plugin(), &rendition, &position, &image);
}

// Two triangles, top-left/top-right/bottom-right and top-left/bottom-right/bottom-left of the
// texture, onto the given corners (in that order). A pixel is drawn when its centre is inside.
// Texture coordinates
// run from 0 to 1 across the texture, v = 0 at its top row.
void draw_triangles(const Filter_Chain& chain,
                    const Scene& scene,
                    const VX_Rendition& rendition,
                    const std::vector<VX_Point>& corners) {
    const VX_Parameter texels[4] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    constexpr std::int32_t order[6] = {0, 1, 2, 0, 2, 3};
    VX_DCI_Point points[6];
    VX_Parameter parameters[6];
    VX_RGB32 colors[6];
    float alphas[6];
    VX_Vector normals[6];
    for (std::int32_t i = 0; i < 6; ++i) {
        const VX_Point& corner = corners[static_cast<std::size_t>(order[i])];
        points[i] = {static_cast<std::int32_t>(std::lround(corner.x)),
                     static_cast<std::int32_t>(std::lround(device_edge_y(scene, corner.y))), 0.0f};
        parameters[i] = texels[order[i]];
        colors[i] = {255, 255, 255, 255};
        alphas[i] = 1.0f;
        normals[i] = {0.0f, 0.0f, 1.0f};
    }
    vx_call_action<VX_Actions::Draw_DCI_Textured_Polytriangle>(
            chain.plugin(), &rendition, 6, points, colors, parameters, 0, alphas, normals);
}

// Textures are 32-bit: an indexed picture is coloured through the owner's palette, its pixels
// of the transparent index getting alpha 0 so that the filter drops them as it would have.
std::shared_ptr<const Picture> texture_of(const Picture& picture, const Scene& scene) {
    auto texture = std::make_shared<Picture>(picture);
    if (picture.kind == Picture::Kind::rgba)
        return texture;
    texture->kind = Picture::Kind::rgba;
    texture->pixels.clear();
    const std::int32_t magic = scene.magic_color.value_or(default_magic_color);
    for (const std::uint8_t index : picture.pixels) {
        const VX_RGB32 color = scene.palette[index];
        texture->pixels.insert(texture->pixels.end(),
                               {color.red, color.green, color.blue,
                                static_cast<std::uint8_t>(index == magic ? 0 : 255)});
    }
    return texture;
}

bool inside_window(const Scene& scene, const std::vector<VX_Point>& corners) {
    return std::all_of(corners.begin(), corners.end(), [&](const VX_Point& corner) {
        return corner.x >= 0 && corner.y >= 0 && corner.x <= static_cast<float>(scene.width) &&
               corner.y <= static_cast<float>(scene.height);
    });
}

} // namespace

void draw_scene(const Filter_Chain& chain, const Scene& scene, Filter_Probe* probe) {
    VX_Contour_Set region;
    std::vector<Contour> region_contours;
    for (const Draw_Item& item : scene.items) {
        VX_Rendition rendition;
        rendition.draw_mode = item.draw_mode;
        if (!item.clip.empty()) {
            // One host object for a run of items with the same region, as a host keeps its
            // clip region while it lasts: the mask cache knows a region by its object's id.
            if (!same_contours(item.clip, region_contours)) {
                region = clip_region(scene, item.clip);
                region_contours = item.clip;
            }
            rendition.clip_region = region;
        }

        // Triangles with corners of their own are drawn only when they fit: nothing cuts them.
        Cut cut;
        std::vector<VX_Point> corners = item.corners;
        if (!corners.empty()) {
            if (!inside_window(scene, corners))
                continue;
            cut = {item.picture, item.at};
        } else {
            cut = cut_to_window(scene, item);
            if (!cut.picture)
                continue;
            const auto x0 = static_cast<float>(cut.at.x);
            const auto y0 = static_cast<float>(cut.at.y);
            const auto x1 = static_cast<float>(cut.at.x + cut.picture->width);
            const auto y1 = static_cast<float>(cut.at.y + cut.picture->height);
            corners = {{x0, y0, 0}, {x1, y0, 0}, {x1, y1, 0}, {x0, y1, 0}};
        }

        const VX_Shared_Image image =
                host_image(item.as_triangles ? *texture_of(*cut.picture, scene) : *cut.picture);
        if (item.as_triangles)
            rendition.texture = image;

        if (probe != nullptr) {
            probe->begin_item();
            probe->begin_drawing();
        }
        if (item.as_triangles)
            draw_triangles(chain, scene, rendition, corners);
        else
            draw_image(chain, scene, rendition, image, cut);
        if (probe != nullptr) {
            probe->end_drawing();
            probe->end_item();
        }
    }
}
