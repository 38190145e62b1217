/*
 * Gives every image-drawing member of the renderer one common call shape, so a caller can pick or
 * loop over them as data. Captureless lambdas unpack an Image_Call into each member's own argument
 * list, and constant tables pair them with a name and traits. Lookup by traits scans the two
 * writer tables, while image_entry_points flattens those and the handler table into one list. A
 * caller must supply pixels of the kind that the chosen row's rgb32 trait states, since nothing
 * here checks it.
 */
#include "tests/support/image_writers.h"

#include <cstdlib>

#include "host/contract/vx_actions.h"

namespace {

// Only the pointer's type changes: the bytes must already be laid out as VX_RGB32, and row_bytes
// still counts bytes, not pixels.
const VX_RGB32* rgb32(const Image_Call& c) {
    return reinterpret_cast<const VX_RGB32*>(c.pixels);
}

} // namespace

// clang-format off
constinit const std::array<Image_Writer, 8> buffer_writers = {{
    {"write_rgb32", {false, true, false, false}, [](Image_Filter_Renderer& r, const Image_Call& c) {
        // The four flags of a row are positional, in the order forwarded, rgb32, hatched, masked.
        // A swapped pair still compiles and makes the lookup return the wrong writer.
        r.write_rgb32(c.rendition, c.start, c.end, c.row_bytes, rgb32(c)); }},
    {"write_rgb32_hatched", {false, true, true, false}, [](Image_Filter_Renderer& r, const Image_Call& c) {
        r.write_rgb32_hatched(c.rendition, c.start, c.end, c.row_bytes, rgb32(c), c.origin); }},
    {"write_index8", {false, false, false, false}, [](Image_Filter_Renderer& r, const Image_Call& c) {
        r.write_index8(c.rendition, c.start, c.end, c.row_bytes, c.pixels); }},
    {"write_index8_hatched", {false, false, true, false}, [](Image_Filter_Renderer& r, const Image_Call& c) {
        r.write_index8_hatched(c.rendition, c.start, c.end, c.row_bytes, c.pixels, c.origin); }},
    {"write_rgb32_masked", {false, true, false, true}, [](Image_Filter_Renderer& r, const Image_Call& c) {
        r.write_rgb32_masked(c.rendition, c.start, c.end, c.row_bytes, rgb32(c)); }},
    {"write_rgb32_masked_hatched", {false, true, true, true}, [](Image_Filter_Renderer& r, const Image_Call& c) {
        r.write_rgb32_masked_hatched(c.rendition, c.start, c.end, c.row_bytes, rgb32(c), c.origin); }},
    {"write_index8_masked", {false, false, false, true}, [](Image_Filter_Renderer& r, const Image_Call& c) {
        r.write_index8_masked(c.rendition, c.start, c.end, c.row_bytes, c.pixels); }},
    {"write_index8_masked_hatched", {false, false, true, true}, [](Image_Filter_Renderer& r, const Image_Call& c) {
        r.write_index8_masked_hatched(c.rendition, c.start, c.end, c.row_bytes, c.pixels, c.origin); }},
}};

// The hatched rows here do not pass c.origin, unlike those of buffer_writers. No row is both
// forwarded and masked, so a lookup with both flags set finds nothing.
constinit const std::array<Image_Writer, 4> run_writers = {{
    {"forward_index8_runs", {true, false, false, false}, [](Image_Filter_Renderer& r, const Image_Call& c) {
        r.forward_index8_runs(c.rendition, c.start, c.end, c.row_bytes, c.pixels); }},
    {"forward_index8_runs_hatched", {true, false, true, false}, [](Image_Filter_Renderer& r, const Image_Call& c) {
        r.forward_index8_runs_hatched(c.rendition, c.start, c.end, c.row_bytes, c.pixels); }},
    {"forward_rgb32_runs", {true, true, false, false}, [](Image_Filter_Renderer& r, const Image_Call& c) {
        r.forward_rgb32_runs(c.rendition, c.start, c.end, c.row_bytes, rgb32(c)); }},
    {"forward_rgb32_runs_hatched", {true, true, true, false}, [](Image_Filter_Renderer& r, const Image_Call& c) {
        r.forward_rgb32_runs_hatched(c.rendition, c.start, c.end, c.row_bytes, rgb32(c)); }},
}};

// Handlers have the shape of an action: the renderer goes in as the receiver and the points go by
// address, pointing into the caller's Image_Call. The two flags are forwarded and rgb32.
constinit const std::array<Image_Handler, 4> image_handlers = {{
    {"draw_rgb32_forwarded", true, true, [](Image_Filter_Renderer& r, const Image_Call& c) {
        Image_Filter_Renderer::draw_rgb32_forwarded(&r, c.rendition, &c.start, &c.end, c.row_bytes, rgb32(c), VX_Run_Channel_Count, &VX_Run_Packing); }},
    {"draw_index8_forwarded", true, false, [](Image_Filter_Renderer& r, const Image_Call& c) {
        Image_Filter_Renderer::draw_index8_forwarded(&r, c.rendition, &c.start, &c.end, c.row_bytes, c.pixels); }},
    {"draw_rgb32_buffered", false, true, [](Image_Filter_Renderer& r, const Image_Call& c) {
        Image_Filter_Renderer::draw_rgb32_buffered(&r, c.rendition, &c.start, &c.end, c.row_bytes, rgb32(c), VX_Run_Channel_Count, &VX_Run_Packing); }},
    {"draw_index8_buffered", false, false, [](Image_Filter_Renderer& r, const Image_Call& c) {
        Image_Filter_Renderer::draw_index8_buffered(&r, c.rendition, &c.start, &c.end, c.row_bytes, c.pixels); }},
}};
// clang-format on

const Image_Writer& image_writer(Writer_Traits traits) {
    // No two rows of the two tables share their traits, so the first match is the only one. Case 6
    // of buffer_writer_of_case with masking asks for {false, true, true, true} and gets
    // write_rgb32_masked_hatched. The reference stays valid, as the tables have static storage.
    for (const Image_Writer& writer : buffer_writers)
        if (writer.traits == traits)
            return writer;
    for (const Image_Writer& writer : run_writers)
        if (writer.traits == traits)
            return writer;
    std::abort(); // no writer has those traits: a slip in the calling test
}

std::vector<Image_Entry_Point> image_entry_points() {
    // The order is fixed: buffer writers at 0 to 7, run writers at 8 to 11, handlers at 12 to 15.
    std::vector<Image_Entry_Point> points;
    const auto add = [&](const Image_Writer& w) {
        // The false after the name marks a writer; five bools in a row must keep the order of
        // Image_Entry_Point's fields.
        points.push_back({w.name, false, w.traits.forwarded, w.traits.rgb32, w.traits.hatched,
                          w.traits.masked, w.write});
    };
    for (const Image_Writer& writer : buffer_writers)
        add(writer);
    for (const Image_Writer& writer : run_writers)
        add(writer);
    for (const Image_Handler& h : image_handlers)
        points.push_back({h.name, true, h.forwarded, h.rgb32, false, false, h.draw});
    return points;
}
