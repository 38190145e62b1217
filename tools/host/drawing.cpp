#include "drawing.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "host/contract/vx_actions.h"
#include "host/contract/vx_contour.h"
#include "host/contract/vx_image.h"
#include "host/contract/vx_rendition.h"

#include "clip_region.h"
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

// The part of a picture that lies inside the window, and where it goes.
struct Cut {
    std::shared_ptr<const Picture> picture; // null: none of it does
    VX_Int_XY from = {0, 0};                // its top-left pixel within the picture
    std::int32_t width = 0;
    std::int32_t height = 0;
    VX_Int_XY at = {0, 0}; // where that pixel goes, in picture coordinates
};

Cut whole(std::shared_ptr<const Picture> picture, VX_Int_XY at) {
    const std::int32_t width = picture->width;
    const std::int32_t height = picture->height;
    return {std::move(picture), {0, 0}, width, height, at};
}

Cut cut_to_window(const Scene& scene, std::shared_ptr<const Picture> picture, VX_Int_XY at) {
    const std::int32_t left = std::max(at.x, 0);
    const std::int32_t top = std::max(at.y, 0);
    const std::int32_t right = std::min(at.x + picture->width, scene.width);
    const std::int32_t bottom = std::min(at.y + picture->height, scene.height);
    if (left >= right || top >= bottom)
        return {};
    return {std::move(picture), {left - at.x, top - at.y}, right - left, bottom - top, {left, top}};
}

std::size_t pixel_size(const Picture& picture) {
    return picture.kind == Picture::Kind::indexed ? 1 : 4;
}

// A host image over the pixels of a cut where they lie in its picture, so that drawing a
// picture, or the part of it inside the window, copies none of it. It holds the picture for as
// long as anyone holds the image. Nothing writes to an image it is given to draw, so the
// picture's pixels stay as they are although the image's rows are not const.
class Picture_Image : public VX_Image_Data {
public:
    explicit Picture_Image(const Cut& cut)
        : picture_(cut.picture), row_table_(static_cast<std::size_t>(cut.height)) {
        const std::size_t size = pixel_size(*picture_);
        const std::size_t stride = size * static_cast<std::size_t>(picture_->width);
        auto* pixels = const_cast<std::uint8_t*>(picture_->pixels.data());
        for (std::size_t y = 0; y < row_table_.size(); ++y)
            row_table_[y] = pixels + (static_cast<std::size_t>(cut.from.y) + y) * stride +
                            static_cast<std::size_t>(cut.from.x) * size;
        rows = row_table_.data();
        width = cut.width;
        height = cut.height;
        // The picture's own row step: the rows lie that far apart, so a reader may take them
        // as one block.
        row_bytes = static_cast<std::int32_t>(stride);
        format = picture_->kind == Picture::Kind::indexed ? VX_Image_Format_Index8
                                                          : VX_Image_Format_RGB32;
    }

private:
    std::shared_ptr<const Picture> picture_;
    std::vector<std::uint8_t*> row_table_;
};

VX_Shared_Image host_image(const Cut& cut) {
    auto* image = new Picture_Image(cut);
    if (image == nullptr)
        throw Input_Error("the host ran out of memory for a " + std::to_string(cut.width) + " x " +
                          std::to_string(cut.height) + " image");
    return VX_Shared_Image(image);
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

// Textures are 32-bit: an indexed cut is coloured through the owner's palette, its pixels of
// the transparent index getting alpha 0 so that the filter drops them as it would have. A
// 32-bit cut is its own texture.
Cut texture_of(const Cut& cut, const Scene& scene) {
    if (cut.picture->kind == Picture::Kind::rgba)
        return cut;
    auto texture = std::make_shared<Picture>();
    texture->kind = Picture::Kind::rgba;
    texture->width = cut.width;
    texture->height = cut.height;
    texture->pixels.reserve(4 * static_cast<std::size_t>(cut.width) *
                            static_cast<std::size_t>(cut.height));
    const std::int32_t magic = scene.magic_color.value_or(default_magic_color);
    for (std::int32_t y = 0; y < cut.height; ++y) {
        const std::uint8_t* row = cut.picture->pixels.data() +
                                  static_cast<std::size_t>(cut.from.y + y) *
                                          static_cast<std::size_t>(cut.picture->width) +
                                  static_cast<std::size_t>(cut.from.x);
        for (std::int32_t x = 0; x < cut.width; ++x) {
            const VX_RGB32 color = scene.palette[row[x]];
            texture->pixels.insert(texture->pixels.end(),
                                   {color.red, color.green, color.blue,
                                    static_cast<std::uint8_t>(row[x] == magic ? 0 : 255)});
        }
    }
    return whole(std::move(texture), cut.at);
}

bool inside_window(const Scene& scene, const std::vector<VX_Point>& corners) {
    return std::all_of(corners.begin(), corners.end(), [&](const VX_Point& corner) {
        return corner.x >= 0 && corner.y >= 0 && corner.x <= static_cast<float>(scene.width) &&
               corner.y <= static_cast<float>(scene.height);
    });
}

// The picture rows an image is decoded and drawn in at a time: a few MiB of pixels, however
// large the image, so that a run holds the canvas and little more.
std::int32_t band_rows(const Cut& cut) {
    constexpr std::int64_t band_pixels = std::int64_t{1} << 20;
    return static_cast<std::int32_t>(std::max<std::int64_t>(1, band_pixels / cut.width));
}

// The picture row from which on an item may change the canvas: its top, or its triangles'
// topmost corner, as if nothing cut it (an upper bound on nothing, a lower bound on what it
// draws).
std::int32_t first_row(const Scene& scene, const Draw_Item& item) {
    float top = static_cast<float>(item.at.y);
    for (const VX_Point& corner : item.corners)
        top = std::min(top, corner.y);
    return static_cast<std::int32_t>(
            std::clamp(std::floor(top) - 1.0f, 0.0f, static_cast<float>(scene.height)));
}

// For each item, the first row that it or any item after it may change; the scene's height
// after the last.
std::vector<std::int32_t> rows_still_open(const Scene& scene) {
    std::vector<std::int32_t> open(scene.items.size() + 1, scene.height);
    for (std::size_t i = scene.items.size(); i-- > 0;)
        open[i] = std::min(open[i + 1], first_row(scene, scene.items[i]));
    return open;
}

// The rectangle, in picture rows and columns within the window, that an item may change.
Canvas_Area area_of(const Scene& scene, const Cut& cut, const std::vector<VX_Point>& corners) {
    float left = static_cast<float>(cut.at.x);
    float top = static_cast<float>(cut.at.y);
    float right = static_cast<float>(cut.at.x + cut.width);
    float bottom = static_cast<float>(cut.at.y + cut.height);
    for (const VX_Point& corner : corners) {
        left = std::min(left, corner.x);
        top = std::min(top, corner.y);
        right = std::max(right, corner.x);
        bottom = std::max(bottom, corner.y);
    }
    const auto clamp = [](float value, std::int32_t high) {
        return static_cast<std::int32_t>(std::clamp(value, 0.0f, static_cast<float>(high)));
    };
    const std::int32_t x0 = clamp(std::floor(left) - 1, scene.width);
    const std::int32_t y0 = clamp(std::floor(top) - 1, scene.height);
    return {x0, y0, clamp(std::ceil(right) + 1, scene.width) - x0,
            clamp(std::ceil(bottom) + 1, scene.height) - y0};
}

void draw_measured(const Filter_Chain& chain,
                   const Scene& scene,
                   const VX_Rendition& rendition,
                   const Draw_Item& item,
                   const Cut& cut,
                   const std::vector<VX_Point>& corners,
                   Filter_Probe* probe) {
    const VX_Shared_Image image = host_image(item.as_triangles ? texture_of(cut, scene) : cut);
    VX_Rendition call_rendition = rendition;
    if (item.as_triangles)
        call_rendition.texture = image;
    if (probe != nullptr) {
        probe->begin_item(
                area_of(scene, cut, item.as_triangles ? corners : std::vector<VX_Point>{}));
        probe->begin_drawing();
    }
    if (item.as_triangles)
        draw_triangles(chain, scene, call_rendition, corners);
    else
        draw_image(chain, scene, call_rendition, image, cut);
    if (probe != nullptr) {
        probe->end_drawing();
        probe->end_item();
    }
}

} // namespace

void draw_scene(const Filter_Chain& chain,
                const Scene& scene,
                Filter_Probe* probe,
                Row_Progress* progress) {
    const std::vector<std::int32_t> open = rows_still_open(scene);
    const auto advance = [&](std::int32_t rows) {
        if (progress != nullptr)
            progress->advance(rows);
    };
    advance(open[0]);
    VX_Contour_Set region;
    std::vector<Contour> region_contours;
    for (const Draw_Item& item : scene.items) {
        VX_Rendition rendition;
        rendition.draw_mode = item.draw_mode;
        if (!item.clip.empty()) {
            // One host object for a run of items with the same region, as a host keeps its
            // clip region while it lasts: the mask cache knows a region by its object's id.
            if (!same_contours(item.clip, region_contours)) {
                region = device_clip_region(scene.height, item.clip);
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
            cut = whole(item.picture, item.at);
        } else {
            cut = cut_to_window(scene, item.picture, item.at);
            if (!cut.picture)
                continue;
            const auto x0 = static_cast<float>(cut.at.x);
            const auto y0 = static_cast<float>(cut.at.y);
            const auto x1 = static_cast<float>(cut.at.x + cut.width);
            const auto y1 = static_cast<float>(cut.at.y + cut.height);
            corners = {{x0, y0, 0}, {x1, y0, 0}, {x1, y1, 0}, {x0, y1, 0}};
        }
        // A picture read from a file is decoded only now, and only the part that is drawn, a
        // band of rows at a time, each let go once drawn: a run holds no more than one band's
        // pixels at a time. Triangles need all of their texture in one call.
        const std::size_t index = static_cast<std::size_t>(&item - scene.items.data());
        if (item.source && !item.as_triangles) {
            item.source->begin({cut.from.x, cut.from.y, cut.width, cut.height});
            const std::int32_t rows = band_rows(cut);
            for (std::int32_t done = 0; done < cut.height; done += rows) {
                Cut band = cut;
                band.picture = std::make_shared<const Picture>(item.source->next_rows(rows));
                band.from = {0, 0};
                band.height = band.picture->height;
                band.at.y = cut.at.y + done;
                draw_measured(chain, scene, rendition, item, band, corners, probe);
                advance(std::min(band.at.y + band.height, open[index + 1]));
            }
        } else {
            if (item.source) {
                cut.picture = std::make_shared<const Picture>(
                        item.source->decode({cut.from.x, cut.from.y, cut.width, cut.height}));
                cut.from = {0, 0};
            }
            draw_measured(chain, scene, rendition, item, cut, corners, probe);
        }
        advance(open[index + 1]);
    }
}
