#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "host/contract/vx_image.h"
#include "host/contract/vx_renderer.h"
#include "host/contract/vx_types.h"

// How the stand-in host turns 32-bit colour into palette indices, shared by its standard
// routines and its framebuffer renderer so that both pick the same index for a colour.
namespace vx_standin {

// The owner's "Palette", or null when the owner, the option or the palette is missing. The
// palette stays alive for as long as the owner's option holds it.
VX_API const VX_Palette_Data* owner_palette(const VX_Owner* owner);

// The index whose colour is nearest to colour by squared distance over the three colour
// bytes; alpha plays no part. Ties go to the lowest index. Searches every entry: the
// reference the table below is held to.
VX_API std::uint8_t nearest_palette_index(const VX_Palette_Data& palette, VX_RGB32 color);

// nearest_palette_index for one palette's colours at a small fraction of its cost. The colour
// cube is cut into 32 x 32 x 32 cells, and each cell keeps only the entries that can be the
// answer for some colour in it: an entry that lies farther from the whole cell than another
// entry's farthest point, or that a single other entry beats (or ties with a lower index)
// everywhere in the cell, never is. A cell left with one entry answers at once; otherwise the
// answer is the least (distance, index) among its few candidates, so ties still go to the
// lowest index. Built once per palette, each cell's list from that of a cell of twice its side,
// so that only the 8 x 8 x 8 coarsest look at all 256 entries; the palette's later changes are
// not seen (same_colors tells).
class VX_API Palette_Index_Table {
public:
    explicit Palette_Index_Table(const VX_Palette_Data& palette);

    bool same_colors(const VX_Palette_Data& palette) const noexcept;

    std::uint8_t index_of(VX_RGB32 color) const noexcept {
        const std::uint32_t cell = cells_[cell_of(color)];
        return (cell & single) != 0 ? static_cast<std::uint8_t>(cell) : search(cell, color);
    }

    // index_of for count colours at once. Colours whose cell answers alone are done in a first
    // sweep that does not branch on the answer, the others after it: on varied colours a
    // branch per colour mispredicts about as often as a cell has more than one candidate.
    void map(const VX_RGB32* colors, std::uint8_t* indices, std::size_t count) const noexcept;

    // How many candidates the cells with more than one keep in all, padding included, cells
    // with the same list sharing it, for measuring the pruning.
    std::size_t candidate_count() const noexcept { return quads_.size() * 4; }

private:
    // Four candidates laid out for 16-bit subtraction and pairwise multiply-add: red and green
    // interleaved, blue with a zero beside it, and each index in a 32-bit lane so that it can
    // join its distance in one key.
    struct Quad {
        alignas(16) std::int16_t red_green[8];
        std::int16_t blue[8];
        std::int32_t index[4];
    };

    static std::uint32_t cell_of(VX_RGB32 color) noexcept {
        return std::uint32_t{color.red} >> 3 << 10 | std::uint32_t{color.green} >> 3 << 5 |
               std::uint32_t{color.blue} >> 3;
    }

    // The nearest of a cell's candidates; cell is not single.
    std::uint8_t search(std::uint32_t cell, VX_RGB32 color) const noexcept;

    // A cell is the index itself when single is set; otherwise the start of its quads in the
    // low start_bits and their count above them.
    static constexpr std::uint32_t single = 1u << 31;
    // 2^23 is 32^3 cells of 256 entries, so no list can start beyond it.
    static constexpr std::uint32_t start_bits = 23;
    static constexpr std::uint32_t start_mask = (1u << start_bits) - 1;

    // Each entry's four colour bytes as one word, alpha zeroed.
    std::array<std::uint32_t, VX_Palette_Data::entry_count> colors_{};
    std::vector<std::uint32_t> cells_;
    // Each list padded to whole quads with repeats of its first candidate, which change no
    // answer.
    std::vector<Quad> quads_;
};

// The table for palette's current colours, made when this thread first asked for these colours
// after others; null when it cannot be made (short of memory), and the full search must do.
// Each thread keeps its last table, so no lock is taken; a holder keeps its table alive even
// when a nested call of the same thread asks for other colours meanwhile.
VX_API std::shared_ptr<const Palette_Index_Table>
palette_index_table(const VX_Palette_Data& palette) noexcept;

// A thread's table for one palette, the full search when the table cannot be had.
class Palette_Matcher {
public:
    explicit Palette_Matcher(const VX_Palette_Data& palette)
        : palette_(palette), table_(palette_index_table(palette)) {}

    void map(const VX_RGB32* colors, std::uint8_t* indices, std::size_t count) const noexcept {
        if (table_ != nullptr) {
            table_->map(colors, indices, count);
            return;
        }
        for (std::size_t i = 0; i < count; ++i)
            indices[i] = nearest_palette_index(palette_, colors[i]);
    }

private:
    const VX_Palette_Data& palette_;
    std::shared_ptr<const Palette_Index_Table> table_;
};

} // namespace vx_standin
