#include "host/standin/palette_match.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "host/contract/vx_option.h"

namespace vx_standin {

const VX_Palette_Data* owner_palette(const VX_Owner* owner) {
    if (owner == nullptr)
        return nullptr;
    const VX_Option* option = owner->option_table.find("Palette");
    if (option == nullptr || option->value() == nullptr)
        return nullptr;
    return dynamic_cast<const VX_Palette_Data*>(option->value()->object_value());
}

std::uint8_t nearest_palette_index(const VX_Palette_Data& palette, VX_RGB32 color) {
    std::int32_t best = 0;
    std::int32_t best_distance = -1;
    for (std::int32_t i = 0; i < VX_Palette_Data::entry_count; ++i) {
        const VX_RGB32 entry = palette.entries[i].color;
        const std::int32_t dr = entry.red - color.red;
        const std::int32_t dg = entry.green - color.green;
        const std::int32_t db = entry.blue - color.blue;
        const std::int32_t distance = dr * dr + dg * dg + db * db;
        if (best_distance < 0 || distance < best_distance) {
            best = i;
            best_distance = distance;
            if (distance == 0)
                break;
        }
    }
    return static_cast<std::uint8_t>(best);
}

namespace {

// The colour bytes of an entry as one word, alpha left out, so that a whole palette compares
// in a few vector instructions: the matchers ask at every call whether it is still the same.
std::uint32_t rgb_word(VX_RGB32 color) {
    color.alpha = 0;
    std::uint32_t word = 0;
    std::memcpy(&word, &color, sizeof word);
    return word;
}

// One palette entry as the cell search sees it.
struct Entry {
    std::int32_t channel[3];
    std::uint32_t index;
    std::int32_t nearest; // squared distance to the nearest colour of the cell
    std::int32_t farthest;
};

// A cube of colours: lo .. lo + span on every channel.
struct Cell {
    std::int32_t lo[3];
    std::int32_t span;
};

// The smallest value over the cell of d(p, e)^2 - d(p, f)^2: linear in each channel of p, so
// it is least at one end of the range.
std::int32_t least_lead(const Entry& e, const Entry& f, const Cell& cell) {
    std::int32_t sum = 0;
    for (int c = 0; c < 3; ++c) {
        const std::int32_t slope = f.channel[c] - e.channel[c];
        const std::int32_t at_lo = slope * (2 * cell.lo[c] - e.channel[c] - f.channel[c]);
        const std::int32_t at_hi =
                slope * (2 * (cell.lo[c] + cell.span) - e.channel[c] - f.channel[c]);
        sum += std::min(at_lo, at_hi);
    }
    return sum;
}

// Squared distances from a channel value to the nearest and farthest value of a range.
std::int32_t gap_squared(std::int32_t value, std::int32_t lo, std::int32_t span) {
    const std::int32_t gap = std::max({lo - value, value - (lo + span), 0});
    return gap * gap;
}

std::int32_t reach_squared(std::int32_t value, std::int32_t lo, std::int32_t span) {
    const std::int32_t reach = std::max(std::abs(lo - value), std::abs(value - (lo + span)));
    return reach * reach;
}

// Whatever colour of the cell is asked for, the entry with the least farthest distance is at
// most that far away: an entry nearer to none of the cell than that cannot be the answer.
// Moves the others of from, their distances set, into near.
void take_near(const std::vector<Entry>& from, const Cell& cell, std::vector<Entry>& near) {
    near.clear();
    std::int32_t bound = INT32_MAX;
    for (Entry e : from) {
        e.nearest = 0;
        e.farthest = 0;
        for (int c = 0; c < 3; ++c) {
            e.nearest += gap_squared(e.channel[c], cell.lo[c], cell.span);
            e.farthest += reach_squared(e.channel[c], cell.lo[c], cell.span);
        }
        bound = std::min(bound, e.farthest);
        near.push_back(e);
    }
    std::erase_if(near, [&](const Entry& e) { return e.nearest > bound; });
}

// Keeps of near the entries that no single other one beats, or ties with a lower index,
// everywhere in the cell. One that beats another everywhere is nowhere farther from the cell
// than it, and beating is transitive, so in order of farthest distance (then index) an entry
// need only be tried against those kept before it.
void drop_beaten(std::vector<Entry>& near, const Cell& cell, std::vector<Entry>& kept) {
    std::sort(near.begin(), near.end(), [](const Entry& a, const Entry& b) {
        return a.farthest != b.farthest ? a.farthest < b.farthest : a.index < b.index;
    });
    kept.clear();
    for (const Entry& e : near) {
        const bool beaten = std::any_of(kept.begin(), kept.end(), [&](const Entry& f) {
            const std::int32_t lead = least_lead(e, f, cell);
            return lead > 0 || (lead == 0 && f.index < e.index);
        });
        if (!beaten)
            kept.push_back(e);
    }
}

// The distances of every entry to every coarse cell, a channel at a time: the coarse cells
// see all entries, so their sums are worth having in arrays the compiler can vectorise.
struct Coarse_Distances {
    static constexpr std::int32_t side = 16;
    static constexpr std::int32_t span = 256 / side - 1;
    // [channel][cell coordinate][entry]
    std::int32_t gap[3][side][VX_Palette_Data::entry_count];
    std::int32_t reach[3][side][VX_Palette_Data::entry_count];

    explicit Coarse_Distances(const std::vector<Entry>& entries) {
        for (int c = 0; c < 3; ++c)
            for (std::int32_t q = 0; q < side; ++q)
                for (std::size_t k = 0; k < entries.size(); ++k) {
                    gap[c][q][k] = gap_squared(entries[k].channel[c], q * (span + 1), span);
                    reach[c][q][k] = reach_squared(entries[k].channel[c], q * (span + 1), span);
                }
    }

    // take_near for the coarse cell (r, g, b).
    void take_near(const std::vector<Entry>& entries,
                   std::int32_t r,
                   std::int32_t g,
                   std::int32_t b,
                   std::vector<Entry>& near) const {
        std::int32_t nearest[VX_Palette_Data::entry_count];
        std::int32_t farthest[VX_Palette_Data::entry_count];
        std::int32_t bound = INT32_MAX;
        const std::size_t n = entries.size();
        for (std::size_t k = 0; k < n; ++k) {
            nearest[k] = gap[0][r][k] + gap[1][g][k] + gap[2][b][k];
            farthest[k] = reach[0][r][k] + reach[1][g][k] + reach[2][b][k];
            bound = std::min(bound, farthest[k]);
        }
        near.clear();
        for (std::size_t k = 0; k < n; ++k)
            if (nearest[k] <= bound) {
                Entry e = entries[k];
                e.nearest = nearest[k];
                e.farthest = farthest[k];
                near.push_back(e);
            }
    }
};

} // namespace

Palette_Index_Table::Palette_Index_Table(const VX_Palette_Data& palette) {
    // A colour repeated later in the palette never is the answer: its first entry ties it
    // everywhere.
    std::vector<Entry> distinct;
    for (std::int32_t i = 0; i < VX_Palette_Data::entry_count; ++i) {
        const VX_RGB32 color = palette.entries[i].color;
        colors_[static_cast<std::size_t>(i)] = rgb_word(color);
        if (std::find(colors_.begin(), colors_.begin() + i, rgb_word(color)) == colors_.begin() + i)
            distinct.push_back(
                    {{color.red, color.green, color.blue}, static_cast<std::uint32_t>(i), 0, 0});
    }

    cells_.assign(32 * 32 * 32, 0);
    candidates_.reserve(cells_.size());
    const auto distances = std::make_unique<const Coarse_Distances>(distinct);
    std::vector<Entry> coarse;
    std::vector<Entry> fine;
    std::vector<Entry> near;
    for (std::int32_t r = 0; r < 16; ++r)
        for (std::int32_t g = 0; g < 16; ++g)
            for (std::int32_t b = 0; b < 16; ++b) {
                distances->take_near(distinct, r, g, b, near);
                drop_beaten(near, {{r * 16, g * 16, b * 16}, 15}, coarse);
                for (std::int32_t part = 0; part < 8; ++part) {
                    const std::int32_t fr = 2 * r + (part >> 2);
                    const std::int32_t fg = 2 * g + ((part >> 1) & 1);
                    const std::int32_t fb = 2 * b + (part & 1);
                    const Cell cell = {{fr * 8, fg * 8, fb * 8}, 7};
                    take_near(coarse, cell, near);
                    drop_beaten(near, cell, fine);
                    std::uint32_t& answer =
                            cells_[static_cast<std::size_t>(fr << 10 | fg << 5 | fb)];
                    if (fine.size() == 1) {
                        answer = single | fine.front().index;
                        continue;
                    }
                    const auto start = static_cast<std::uint32_t>(candidates_.size());
                    for (std::size_t k = 0; k < (fine.size() + group - 1) / group * group; ++k) {
                        const Entry& e = fine[k < fine.size() ? k : 0];
                        candidates_.push_back(static_cast<std::uint32_t>(e.channel[0]) |
                                              static_cast<std::uint32_t>(e.channel[1]) << 8 |
                                              static_cast<std::uint32_t>(e.channel[2]) << 16 |
                                              e.index << 24);
                    }
                    const auto groups =
                            (static_cast<std::uint32_t>(candidates_.size()) - start) / group;
                    answer = groups << start_bits | start;
                }
            }
    candidates_.shrink_to_fit();
}

bool Palette_Index_Table::same_colors(const VX_Palette_Data& palette) const noexcept {
    std::uint32_t differ = 0;
    for (std::size_t i = 0; i < colors_.size(); ++i)
        differ |= colors_[i] ^ rgb_word(palette.entries[i].color);
    return differ == 0;
}

std::shared_ptr<const Palette_Index_Table>
palette_index_table(const VX_Palette_Data& palette) noexcept {
    thread_local std::shared_ptr<const Palette_Index_Table> last;
    if (last && last->same_colors(palette))
        return last;
    try {
        last = std::make_shared<const Palette_Index_Table>(palette);
    } catch (...) {
        // Short of memory the full search answers alike, only slower.
        last.reset();
    }
    return last;
}

} // namespace vx_standin
