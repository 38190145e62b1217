// One number over many seeded cases: each case draws a random image through a random image
// writer or handler and hashes what came out, the colour buffer and the forwarded runs; the
// hashes of all cases combine into one value kept below. Any change in any writer's output
// changes it, and a per-seed log names the first case that differs.
//
// The hash takes values only, never an address, and every row loop stores exactly what the
// per-pixel loop stores, so the numbers hold whichever instruction set the row loops use.
//
// IMAGE_FILTER_CRC_CASES sets how many cases run (200,000 in the release run); IMAGE_FILTER_CASE
// runs one; IMAGE_FILTER_CRC_LOG=<file> writes the hash of every case run to that file, in the
// format of the committed log.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "host/contract/vx_actions.h"
#include "host/contract/vx_image.h"
#include "host/contract/vx_option.h"
#include "host/contract/vx_renderer.h"
#include "host/contract/vx_rendition.h"

#include "masks/mask_cache.h"
#include "module/image_filter_renderer.h"
#include "tests/support/contour_sets.h"
#include "tests/support/crc32.h"
#include "tests/support/host_fixture.h"
#include "tests/support/image_actions.h"
#include "tests/support/image_writers.h"
#include "tests/support/mask_seeding.h"
#include "tests/support/random_cases.h"
#include "tests/support/renderer_state.h"

namespace {

// The combined hash of the first N cases, for the two counts the suites run.
constexpr std::int64_t default_cases = 5'000;
constexpr std::uint32_t expected_default = 0xe7c78292;
constexpr std::int64_t release_cases = 200'000;
constexpr std::uint32_t expected_release = 0x5fdf809f;

// The committed log holds the hash of every seed of the default run, so a default run names
// the first seed that differs. A per-seed log of the release count would be megabytes, so
// beyond those seeds it holds one hash per block of this many: a block names its seeds, and the
// per-seed logs of this build and of the last good one, diffed, name the seed.
constexpr std::uint32_t block_size = 1'000;

// A downstream whose actions 97 and 101 feed every argument that is a value, and the pixels
// each call covers, to the current case's hash.
class Hashing_Renderer : public Image_Action_Receiver<Hashing_Renderer> {
public:
    using Image_Action_Receiver::Image_Action_Receiver;

    void receive(const Image_Action_Call& call) {
        for (const std::int32_t word :
             {call.action, call.start->x, call.start->y, call.end->x, call.end->y, call.row_bytes})
            hash->add_word(static_cast<std::uint32_t>(word));
        const std::int64_t width = std::int64_t{call.end->x} - call.start->x + 1;
        const std::int64_t rows = std::int64_t{call.start->y} - call.end->y + 1;
        if (call.pixels != nullptr && width > 0 && rows > 0) {
            for (std::int64_t k = 0; k < rows; ++k)
                hash->add(call.pixels + k * call.row_bytes,
                          static_cast<std::size_t>(width * call.pixel_size()));
        }
        if (call.rgb32()) {
            hash->add_word(static_cast<std::uint32_t>(call.channel_count));
            hash->add_word(call.packing != nullptr ? *call.packing : 0);
        }
    }

    Crc32* hash = nullptr;
};

std::vector<Image_Entry_Point> entry_points(bool rgb32) {
    std::vector<Image_Entry_Point> points = image_entry_points();
    std::erase_if(points, [&](const Image_Entry_Point& point) { return point.rgb32 != rgb32; });
    return points;
}

// Three renderers in front of one hashing downstream, with "ORVA Magic color" absent, true and
// false: an option once added stays in a renderer's table.
class Output_Harness {
public:
    Output_Harness() : downstream_(&owner_, VX_Renderer_Options()) {
        for (std::size_t k = 0; k < 3; ++k)
            renderers_[k] = std::make_unique<Image_Filter_Renderer>(&downstream_);
        renderers_[1]->option_table.add(VX_Option("ORVA Magic color", VX_Option_Enum::local, true));
        renderers_[2]->option_table.add(
                VX_Option("ORVA Magic color", VX_Option_Enum::local, false));
    }

    // The hash of what case seed draws.
    std::uint32_t case_hash(std::uint32_t seed);

private:
    VX_Owner owner_;
    Hashing_Renderer downstream_;
    std::unique_ptr<Image_Filter_Renderer> renderers_[3];
    const std::vector<Image_Entry_Point> rgb32_points_ = entry_points(true);
    const std::vector<Image_Entry_Point> index8_points_ = entry_points(false);
};

// A mask of random runs of set and clear bits over width x height in a new cache, found by
// the rendition's clip region at the renderer's window size. The mask is seeded one column and
// one row larger, all clear, so that every bit of the width x height corner is the run's; the
// extra column and row stay suppressed, and so draw what lying outside the mask would: nothing.
Mask_Cache_Handle random_mask(Random_Case& c,
                              Image_Filter_Renderer& renderer,
                              VX_Rendition& rendition,
                              std::int32_t width,
                              std::int32_t height) {
    Mask_Cache_Handle cache = Mask_Cache::create();
    const std::optional<Seeded_Mask> mask = seed_mask(*cache, width + 1, height + 1);
    if (!mask)
        return Mask_Cache_Handle();
    rendition.clip_region = mask->region;
    state_of(renderer).window_width = width + 1;
    state_of(renderer).window_height = height + 1;
    const std::int32_t density = c.pick(0, 4); // 0 all clear .. 4 all set
    for (std::int32_t y = 0; y < height; ++y) {
        for (std::int32_t x = 0, left = 0, set = 0; x < width; ++x, --left) {
            if (left <= 0) {
                set = c.pick(0, 3) < density;
                left = c.pick(1, 70);
            }
            if (set)
                mask->set(x, y);
        }
    }
    return cache;
}

std::uint32_t Output_Harness::case_hash(std::uint32_t seed) {
    Random_Case c(seed);
    Crc32 hash;
    downstream_.hash = &hash;
    const bool rgb32 = c.one_in(2);
    const std::vector<Image_Entry_Point>& points = rgb32 ? rgb32_points_ : index8_points_;
    const Image_Entry_Point& point = points[static_cast<std::size_t>(c.pick(0, 7))];
    Image_Filter_Renderer& renderer = *renderers_[c.pick(0, 2)];
    const std::int32_t magic_choices[] = {245, 0, 255, 300, -1, c.pick(0, 255)};
    state_of(renderer).magic_color_index = magic_choices[c.pick(0, 5)];
    c.fill(state_of(renderer).inverse_index, sizeof state_of(renderer).inverse_index);
    state_of(renderer).inverse_ready = true;

    // The colour buffer, and a mask for the masked writers and for half the unmasked ones.
    const std::int32_t width = c.pick(1, 72), height = c.pick(1, 40);
    const std::int32_t size = rgb32 ? 4 : 1;
    VX_Rendition rendition;
    state_of(renderer).color_buffer.release();
    state_of(renderer).mask_cache.release();
    if (!point.forwarded) {
        state_of(renderer).color_buffer = VX_Shared_Image(
                width, height, rgb32 ? VX_Image_Format_RGB32 : VX_Image_Format_Index8, 0, nullptr,
                false);
        for (std::int32_t y = 0; y < height; ++y)
            c.fill(state_of(renderer).color_buffer->rows[y],
                   static_cast<std::size_t>(width * size));
        if (point.masked || c.one_in(2)) {
            // One statement each: the order of a call's arguments is the compiler's, and it
            // differs between targets.
            const std::int32_t mask_height = c.one_in(4) ? c.pick(1, 50) : height;
            const std::int32_t mask_width = c.one_in(4) ? c.pick(1, 90) : width;
            state_of(renderer).mask_cache =
                    random_mask(c, renderer, rendition, mask_width, mask_height);
        }
    }
    rendition.draw_mode = c.one_in(2) ? VX_Rendition::plain_draw_mode : c.pick(0, 3);

    // The image: random corners, often over an edge or empty; now and then a forwarded row
    // wider than the scratch row; padded rows stored either way up.
    const bool wide = point.forwarded && c.one_in(40);
    const std::int32_t columns = wide ? c.pick(2040, 2100) : c.pick(-1, 90);
    const std::int32_t rows = wide ? c.pick(1, 2) : c.pick(-1, 45);
    const VX_DCI_Point start{c.pick(-30, width + 5), c.pick(-5, height + 30), 0.0f};
    const VX_DCI_Point end{start.x + columns - 1, start.y - rows + 1, 0.0f};
    const std::int32_t stride = std::max(columns, 0) * size + c.pick(0, 5);
    const std::int32_t stored_rows = std::max(rows, 1);
    std::vector<std::uint8_t> bytes(
            static_cast<std::size_t>(stride) * static_cast<std::size_t>(stored_rows) + 4);
    c.fill(bytes.data(), bytes.size());
    const std::int32_t transparency = c.pick(0, 4);
    for (std::int32_t k = 0; k < stored_rows; ++k) {
        bool transparent = false;
        for (std::int32_t i = 0, left = 0; i < columns; ++i, --left) {
            if (left <= 0) {
                transparent = c.pick(0, 3) < transparency;
                left = c.pick(1, 40);
            }
            std::uint8_t* pixel = &bytes[static_cast<std::size_t>(k * stride + i * size)];
            if (rgb32)
                pixel[3] = transparent ? 0 : static_cast<std::uint8_t>(pixel[3] | 1u);
            else if (transparent)
                *pixel = static_cast<std::uint8_t>(state_of(renderer).magic_color_index);
        }
    }
    const bool upwards = c.one_in(3);
    const std::uint8_t* pixels =
            upwards ? bytes.data() + static_cast<std::ptrdiff_t>(stored_rows - 1) * stride
                    : bytes.data();
    const VX_DCI_Point origin =
            c.one_in(2) ? start : VX_DCI_Point{c.pick(-100, 100), c.pick(-100, 100), 0.0f};
    point.call(renderer, {&rendition, start, end, upwards ? -stride : stride, pixels, origin});

    if (state_of(renderer).color_buffer) {
        for (std::int32_t y = 0; y < height; ++y)
            hash.add(state_of(renderer).color_buffer->rows[y],
                     static_cast<std::size_t>(width * size));
    }
    state_of(renderer).color_buffer.release();
    state_of(renderer).mask_cache.release();
    downstream_.hash = nullptr;
    return hash.value();
}

// The committed log: "seed S HASH" for the first block of seeds, "block B HASH" for every
// block of the release count, hashes in hex. Lines starting with '#' are comments.
struct Hash_Log {
    std::map<std::uint32_t, std::uint32_t> seeds;
    std::map<std::uint32_t, std::uint32_t> blocks;
};

std::optional<Hash_Log> read_log(const char* path) {
    std::ifstream file(path);
    if (!file)
        return std::nullopt;
    Hash_Log log;
    std::string line;
    while (std::getline(file, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream fields(line);
        std::string kind;
        std::uint32_t number = 0, value = 0;
        fields >> kind >> number >> std::hex >> value;
        if (!fields || (kind != "seed" && kind != "block"))
            return std::nullopt;
        (kind == "seed" ? log.seeds : log.blocks)[number] = value;
    }
    return log;
}

std::uint32_t
combined(const std::vector<std::uint32_t>& hashes, std::size_t first, std::size_t count) {
    Crc32 crc;
    for (std::size_t k = first; k < first + count && k < hashes.size(); ++k)
        crc.add_word(hashes[k]);
    return crc.value();
}

std::string hex(std::uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "%08x", value);
    return text;
}

void write_log(const char* path, std::uint32_t first, const std::vector<std::uint32_t>& hashes) {
    std::ofstream file(path);
    file << "# Hash of every case written by output_hash_test, and of every whole block of "
         << block_size << " seeds.\n";
    for (std::size_t k = 0; k < hashes.size(); ++k)
        file << "seed " << first + k << ' ' << hex(hashes[k]) << '\n';
    if (first == 0)
        for (std::size_t b = 0; (b + 1) * block_size <= hashes.size(); ++b)
            file << "block " << b << ' ' << hex(combined(hashes, b * block_size, block_size))
                 << '\n';
    ASSERT_TRUE(file.good()) << "could not write " << path;
}

// Where hashes of the seeds from first on depart from the log: the first seed whose logged
// hash differs, or else the first whole block that does; nothing when they agree. Blocks count
// from seed 0, so a run from another first seed is checked seed by seed only.
std::optional<std::string> first_difference(const Hash_Log& log,
                                            std::uint32_t first,
                                            const std::vector<std::uint32_t>& hashes) {
    for (std::size_t k = 0; k < hashes.size(); ++k) {
        const std::uint32_t seed = first + static_cast<std::uint32_t>(k);
        const auto logged = log.seeds.find(seed);
        if (logged != log.seeds.end() && logged->second != hashes[k])
            return "the output differs first at " + random_case_trace(seed) + ": hash " +
                   hex(hashes[k]) + ", logged " + hex(logged->second);
    }
    if (first != 0)
        return std::nullopt;
    for (std::size_t b = 0; (b + 1) * block_size <= hashes.size(); ++b) {
        const auto logged = log.blocks.find(static_cast<std::uint32_t>(b));
        if (logged != log.blocks.end() &&
            logged->second != combined(hashes, b * block_size, block_size))
            return "the output differs first in seeds " + std::to_string(b * block_size) + " to " +
                   std::to_string((b + 1) * block_size - 1) +
                   ": IMAGE_FILTER_CRC_LOG on this build and on the last good one writes both "
                   "logs seed by seed, and their diff names the seed";
    }
    return std::nullopt;
}

using Output_Hash = Host_Test;

// The locating itself: a changed hash must be named by its seed where the log has seeds, by
// its block beyond, and the earliest change must win.
TEST(Output_Hash_Log, names_the_first_seed_or_block_that_differs) {
    std::vector<std::uint32_t> good(3 * block_size);
    for (std::size_t k = 0; k < good.size(); ++k)
        good[k] = static_cast<std::uint32_t>(k * 2654435761u + 1);
    Hash_Log log;
    for (std::uint32_t seed = 0; seed < 1'500; ++seed)
        log.seeds[seed] = good[seed];
    for (std::uint32_t b = 0; b < 3; ++b)
        log.blocks[b] = combined(good, b * block_size, block_size);

    struct Case {
        std::uint32_t first;
        std::vector<std::size_t> changed; // indices into the run, from first
        const char* named;                // nullptr: no difference found
    };
    // clang-format off
    const Case cases[] = {
        {0,     {},           nullptr},
        {0,     {700},        "at seed 700 "},
        {0,     {2500, 1200}, "at seed 1200 "},
        {0,     {2500},       "in seeds 2000 to 2999"},
        {0,     {999, 0},     "at seed 0 "},
        {1'400, {50},         "at seed 1450 "},
        {1'600, {50},         nullptr},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.first);
        std::vector<std::uint32_t> hashes(good.begin() + c.first, good.end());
        for (const std::size_t k : c.changed)
            hashes[k] ^= 0x100;
        const std::optional<std::string> differs = first_difference(log, c.first, hashes);
        if (c.named == nullptr) {
            EXPECT_FALSE(differs) << *differs;
        } else {
            ASSERT_TRUE(differs);
            EXPECT_NE(differs->find(c.named), std::string::npos) << *differs;
        }
    }
}

TEST_F(Output_Hash, every_writer_draws_what_it_drew_when_the_constant_was_taken) {
    const std::optional<Hash_Log> log = read_log(IMAGE_FILTER_OUTPUT_HASH_LOG);
    ASSERT_TRUE(log) << "cannot read the hash log " << IMAGE_FILTER_OUTPUT_HASH_LOG;
    const Random_Case_Range range = random_case_range(default_cases, "IMAGE_FILTER_CRC_CASES");
    Output_Harness harness;
    std::vector<std::uint32_t> hashes;
    hashes.reserve(static_cast<std::size_t>(range.count));
    for (std::int64_t k = 0; k < range.count; ++k)
        hashes.push_back(harness.case_hash(static_cast<std::uint32_t>(range.first + k)));
    if (const char* path = std::getenv("IMAGE_FILTER_CRC_LOG"))
        write_log(path, range.first, hashes);

    if (const std::optional<std::string> differs = first_difference(*log, range.first, hashes)) {
        ADD_FAILURE() << *differs;
        return;
    }
    const std::uint32_t value = combined(hashes, 0, hashes.size());
    std::printf("%lld cases from seed %u: combined hash %s\n", static_cast<long long>(range.count),
                range.first, hex(value).c_str());
    if (range.first == 0 && range.count == default_cases) {
        EXPECT_EQ(hex(value), hex(expected_default));
    } else if (range.first == 0 && range.count == release_cases) {
        EXPECT_EQ(hex(value), hex(expected_release));
    }
}

} // namespace
