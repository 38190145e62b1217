#pragma once

#include <array>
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
// lowest index. Built once per palette, from the lists of 16 x 16 x 16 coarser cells so that
// no fine cell looks at all 256 entries; the palette's later changes are not seen
// (same_colors tells).
class VX_API Palette_Index_Table {
public:
    explicit Palette_Index_Table(const VX_Palette_Data& palette);

    bool same_colors(const VX_Palette_Data& palette) const noexcept;

    std::uint8_t index_of(VX_RGB32 color) const noexcept {
        const std::uint32_t cell =
                cells_[(color.red >> 3) << 10 | (color.green >> 3) << 5 | color.blue >> 3];
        if ((cell & single) != 0)
            return static_cast<std::uint8_t>(cell);
        std::uint32_t best = UINT32_MAX;
        const std::uint32_t* candidate = candidates_.data() + (cell & start_mask);
        const std::uint32_t* const end = candidate + (cell >> start_bits) * group;
        // Lists come in whole groups, so that the inner loop has a fixed count.
        for (; candidate != end; candidate += group) {
            for (std::uint32_t j = 0; j < group; ++j) {
                const std::uint32_t c = candidate[j];
                const std::int32_t dr = static_cast<std::int32_t>(c & 0xff) - color.red;
                const std::int32_t dg = static_cast<std::int32_t>((c >> 8) & 0xff) - color.green;
                const std::int32_t db = static_cast<std::int32_t>((c >> 16) & 0xff) - color.blue;
                // At most 3 x 255^2 < 2^18: the distance and the index fit one word, compared
                // in that order.
                const auto key =
                        static_cast<std::uint32_t>(dr * dr + dg * dg + db * db) << 8 | c >> 24;
                best = key < best ? key : best;
            }
        }
        return static_cast<std::uint8_t>(best);
    }

    // How many candidates the cells with more than one keep in all, padding included, for
    // measuring the pruning.
    std::size_t candidate_count() const noexcept { return candidates_.size(); }

private:
    // Each list is padded to a multiple of group with repeats of its first candidate, which
    // change no answer.
    static constexpr std::uint32_t group = 4;
    // A cell is the index itself when single is set; otherwise the start of its list in the
    // low start_bits and its count of groups above them.
    static constexpr std::uint32_t single = 1u << 31;
    // 2^23 is 32^3 cells of 256 entries, so no list can start beyond it.
    static constexpr std::uint32_t start_bits = 23;
    static constexpr std::uint32_t start_mask = (1u << start_bits) - 1;

    // Each entry's four colour bytes as one word, alpha zeroed.
    std::array<std::uint32_t, VX_Palette_Data::entry_count> colors_{};
    std::vector<std::uint32_t> cells_;
    // red | green << 8 | blue << 16 | index << 24, cell after cell.
    std::vector<std::uint32_t> candidates_;
};

// The table for palette's current colours, made when this thread first asked for these colours
// after others; null when it cannot be made (short of memory), and the full search must do.
// Each thread keeps its last table, so no lock is taken; a holder keeps its table alive even
// when a nested call of the same thread asks for other colours meanwhile.
VX_API std::shared_ptr<const Palette_Index_Table>
palette_index_table(const VX_Palette_Data& palette) noexcept;

// Remembers the last colour it matched: images usually repeat a colour many times in a row.
class Palette_Matcher {
public:
    explicit Palette_Matcher(const VX_Palette_Data& palette)
        : palette_(palette), table_(palette_index_table(palette)) {}

    std::uint8_t index_of(VX_RGB32 color) {
        if (!valid_ || color.red != last_.red || color.green != last_.green ||
            color.blue != last_.blue) {
            last_ = color;
            last_index_ = table_ != nullptr ? table_->index_of(color)
                                            : nearest_palette_index(palette_, color);
            valid_ = true;
        }
        return last_index_;
    }

private:
    const VX_Palette_Data& palette_;
    std::shared_ptr<const Palette_Index_Table> table_;
    VX_RGB32 last_{};
    std::uint8_t last_index_ = 0;
    bool valid_ = false;
};

} // namespace vx_standin
