#include <algorithm>
#include <cstdint>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "host/standin/palette_match.h"
#include "tests/support/random_cases.h"

namespace {

VX_RGB32 random_color(Random_Case& c) {
    return {c.byte(), c.byte(), c.byte(), c.byte()};
}

// Palettes where the cell pruning is easy to get wrong: entries repeated many times, entries
// on an even lattice so that colours between them tie, entries crowded into one corner so
// that far cells keep long lists, and plain random ones.
VX_Palette_Data random_palette(Random_Case& c, std::int32_t kind) {
    VX_Palette_Data palette;
    std::vector<VX_RGB32> pool;
    for (std::int32_t i = 0, n = c.pick(1, 6); i < n; ++i)
        pool.push_back(random_color(c));
    const auto lattice = [&](std::int32_t step, std::int32_t levels) {
        return static_cast<std::uint8_t>(c.pick(0, levels - 1) * step);
    };
    for (VX_Palette_Entry& entry : palette.entries) {
        switch (kind) {
        case 0:
            entry.color = random_color(c);
            break;
        case 1:
            entry.color = pool[static_cast<std::size_t>(
                    c.pick(0, static_cast<std::int32_t>(pool.size()) - 1))];
            break;
        case 2:
            entry.color = {lattice(2, 8), lattice(2, 8), lattice(2, 8), 255};
            break;
        case 3:
            entry.color = {lattice(34, 8), lattice(36, 8), lattice(51, 6), 255};
            break;
        default:
            entry.color = {static_cast<std::uint8_t>(c.pick(200, 255)),
                           static_cast<std::uint8_t>(c.pick(0, 40)),
                           static_cast<std::uint8_t>(c.pick(120, 130)), c.byte()};
            break;
        }
    }
    return palette;
}

TEST(Palette_Index_Table, answers_the_full_search_on_random_palettes_ties_included) {
    for_each_random_case(24, [](Random_Case& c) {
        const std::int32_t kind = c.pick(0, 4);
        SCOPED_TRACE("palette kind " + std::to_string(kind));
        const VX_Palette_Data palette = random_palette(c, kind);
        const vx_standin::Palette_Index_Table table(palette);
        std::vector<VX_RGB32> colors;
        // A colour now and then comes again at once, alpha changed or not, as the batch
        // remembers the last colour that needed a search; alpha must play no part in that.
        const auto add = [&](VX_RGB32 color) {
            colors.push_back(color);
            while (c.one_in(4)) {
                color.alpha = c.byte();
                colors.push_back(color);
            }
        };
        for (std::int32_t k = 0; k < 3000; ++k)
            add(random_color(c));
        // Near the entries, where the answers change and the lattice ties sit; and the
        // corners of the cube, farthest from a crowded palette.
        for (std::int32_t k = 0; k < 1000; ++k) {
            VX_RGB32 color = palette.entries[c.pick(0, 255)].color;
            color.red = static_cast<std::uint8_t>(color.red + c.pick(-3, 3));
            color.green = static_cast<std::uint8_t>(color.green + c.pick(-3, 3));
            color.blue = static_cast<std::uint8_t>(color.blue + c.pick(-3, 3));
            add(color);
        }
        for (std::int32_t corner = 0; corner < 8; ++corner)
            add({static_cast<std::uint8_t>(corner & 1 ? 255 : 0),
                 static_cast<std::uint8_t>(corner & 2 ? 255 : 0),
                 static_cast<std::uint8_t>(corner & 4 ? 255 : 0), 255});
        // The batch in pieces of random length, most crossing its internal chunks somewhere.
        std::vector<std::uint8_t> mapped(colors.size(), 0);
        for (std::size_t done = 0; done < colors.size();) {
            const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(c.pick(0, 700)),
                                                        colors.size() - done);
            table.map(colors.data() + done, mapped.data() + done, n);
            done += n;
        }
        for (std::size_t k = 0; k < colors.size(); ++k) {
            const VX_RGB32 color = colors[k];
            const std::uint8_t nearest = vx_standin::nearest_palette_index(palette, color);
            ASSERT_EQ(table.index_of(color), nearest)
                    << int{color.red} << "," << int{color.green} << "," << int{color.blue};
            ASSERT_EQ(mapped[k], nearest) << "in a batch, at " << k << ": " << int{color.red} << ","
                                          << int{color.green} << "," << int{color.blue};
        }
    });
}

TEST(Palette_Index_Table, keeps_few_candidates_for_a_spread_palette) {
    VX_Palette_Data palette;
    Random_Case c(1);
    for (VX_Palette_Entry& entry : palette.entries)
        entry.color = random_color(c);
    const vx_standin::Palette_Index_Table table(palette);
    // A pruning that kept every entry would still answer right, only as slowly as before.
    EXPECT_LT(table.candidate_count(), 32u * 32 * 32 * 4);
}

TEST(Palette_Index_Table, a_thread_gets_a_new_table_when_the_colours_change) {
    // Dark colours only, so that white's nearest is some entry other than 7 until 7 is white.
    VX_Palette_Data palette;
    Random_Case c(2);
    for (VX_Palette_Entry& entry : palette.entries)
        entry.color = {static_cast<std::uint8_t>(c.pick(0, 127)),
                       static_cast<std::uint8_t>(c.pick(0, 127)),
                       static_cast<std::uint8_t>(c.pick(0, 127)), 255};
    const VX_RGB32 white = {255, 255, 255, 255};
    const std::uint8_t nearest_white = vx_standin::nearest_palette_index(palette, white);
    ASSERT_NE(nearest_white, 7);
    const auto first = vx_standin::palette_index_table(palette);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(vx_standin::palette_index_table(palette), first);
    EXPECT_EQ(first->index_of(white), nearest_white);
    palette.entries[7].color = white;
    const auto second = vx_standin::palette_index_table(palette);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->index_of(white), 7);
    // The earlier table stays whole for whoever still holds it.
    EXPECT_EQ(first->index_of(white), nearest_white);
    // Alpha is no colour: changing it alone keeps the table.
    palette.entries[3].color.alpha = 0;
    EXPECT_EQ(vx_standin::palette_index_table(palette), second);
}

} // namespace
