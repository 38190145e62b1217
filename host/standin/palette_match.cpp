#include "host/standin/palette_match.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <unordered_map>

#if defined(__SSE2__)
#include <emmintrin.h>
#if defined(__SSE4_1__)
#include <smmintrin.h>
#endif
#endif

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

// The distances of every entry to every coarsest cell, a channel at a time: those cells see
// all entries, so their sums are worth having in arrays the compiler can vectorise.
struct Coarse_Distances {
    static constexpr std::int32_t side = 8;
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

#if defined(__SSE2__)
// The lane-wise least of two vectors of keys, which are never negative.
__m128i least(__m128i a, __m128i b) {
#if defined(__SSE4_1__)
    return _mm_min_epi32(a, b);
#else
    const __m128i b_less = _mm_cmpgt_epi32(a, b);
    return _mm_or_si128(_mm_and_si128(b_less, b), _mm_andnot_si128(b_less, a));
#endif
}
#endif

// The nearest of the candidates in quad .. end. Of internal linkage, unlike the table's
// exported members, so that the batch can have it inlined: an exported function of a shared
// library may be replaced at load time, and the compiler then calls it through the PLT.
template <class Quad>
std::uint8_t nearest_in_quads(const Quad* quad, const Quad* const end, VX_RGB32 color) {
    // At most 3 x 255^2 < 2^18: the distance and the index fit one word, compared in that
    // order, so ties go to the lower index.
#if defined(__SSE2__)
    const __m128i red_green = _mm_set1_epi32(color.red | color.green << 16);
    const __m128i blue = _mm_set1_epi32(color.blue);
    const auto keys = [&](const Quad& q) {
        const __m128i d_rg = _mm_sub_epi16(
                _mm_load_si128(reinterpret_cast<const __m128i*>(q.red_green)), red_green);
        const __m128i d_b =
                _mm_sub_epi16(_mm_load_si128(reinterpret_cast<const __m128i*>(q.blue)), blue);
        const __m128i distance =
                _mm_add_epi32(_mm_madd_epi16(d_rg, d_rg), _mm_madd_epi16(d_b, d_b));
        return _mm_or_si128(_mm_slli_epi32(distance, 8),
                            _mm_load_si128(reinterpret_cast<const __m128i*>(q.index)));
    };
    // A list has at least two candidates, so at least one quad.
    __m128i best = keys(*quad);
    while (++quad != end)
        best = least(best, keys(*quad));
    best = least(best, _mm_shuffle_epi32(best, _MM_SHUFFLE(1, 0, 3, 2)));
    best = least(best, _mm_shuffle_epi32(best, _MM_SHUFFLE(2, 3, 0, 1)));
    return static_cast<std::uint8_t>(_mm_cvtsi128_si32(best));
#else
    std::int32_t best = INT32_MAX;
    for (; quad != end; ++quad)
        for (std::size_t j = 0; j < 4; ++j) {
            const std::int32_t dr = quad->red_green[2 * j] - color.red;
            const std::int32_t dg = quad->red_green[2 * j + 1] - color.green;
            const std::int32_t db = quad->blue[2 * j] - color.blue;
            const std::int32_t key = (dr * dr + dg * dg + db * db) << 8 | quad->index[j];
            best = key < best ? key : best;
        }
    return static_cast<std::uint8_t>(best);
#endif
}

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
    // Cells with the same candidates share their quads: far fewer lists than cells, so the
    // ones in use stay in the nearer caches.
    std::unordered_map<std::string, std::uint32_t> shared_lists;
    std::string list;
    const auto store = [&](std::int32_t fr, std::int32_t fg, std::int32_t fb,
                           const std::vector<Entry>& fine) {
        std::uint32_t& answer = cells_[static_cast<std::size_t>(fr << 10 | fg << 5 | fb)];
        if (fine.size() == 1) {
            answer = single | fine.front().index;
            return;
        }
        list.clear();
        for (const Entry& e : fine)
            list.push_back(static_cast<char>(e.index));
        const auto quad_count = static_cast<std::uint32_t>((fine.size() + 3) / 4);
        const auto [known, added] =
                shared_lists.try_emplace(list, static_cast<std::uint32_t>(quads_.size()));
        answer = quad_count << start_bits | known->second;
        if (!added)
            return;
        for (std::uint32_t q = 0; q < quad_count; ++q) {
            Quad quad{};
            for (std::size_t j = 0; j < 4; ++j) {
                const std::size_t k = 4 * q + j;
                const Entry& e = fine[k < fine.size() ? k : 0];
                quad.red_green[2 * j] = static_cast<std::int16_t>(e.channel[0]);
                quad.red_green[2 * j + 1] = static_cast<std::int16_t>(e.channel[1]);
                quad.blue[2 * j] = static_cast<std::int16_t>(e.channel[2]);
                quad.index[j] = static_cast<std::int32_t>(e.index);
            }
            quads_.push_back(quad);
        }
    };
    // Each cell's list is made from its parent's, halving the side three times from 32, so
    // that only the 512 coarsest cells look at every entry.
    const auto distances = std::make_unique<const Coarse_Distances>(distinct);
    std::vector<Entry> coarsest;
    std::vector<Entry> coarse;
    std::vector<Entry> fine;
    std::vector<Entry> near;
    const auto part_of = [](std::int32_t parent, std::int32_t part, std::int32_t bit) {
        return 2 * parent + ((part >> bit) & 1);
    };
    for (std::int32_t r = 0; r < 8; ++r)
        for (std::int32_t g = 0; g < 8; ++g)
            for (std::int32_t b = 0; b < 8; ++b) {
                distances->take_near(distinct, r, g, b, near);
                drop_beaten(near, {{r * 32, g * 32, b * 32}, 31}, coarsest);
                for (std::int32_t half = 0; half < 8; ++half) {
                    const std::int32_t cr = part_of(r, half, 2);
                    const std::int32_t cg = part_of(g, half, 1);
                    const std::int32_t cb = part_of(b, half, 0);
                    const Cell coarse_cell = {{cr * 16, cg * 16, cb * 16}, 15};
                    take_near(coarsest, coarse_cell, near);
                    drop_beaten(near, coarse_cell, coarse);
                    for (std::int32_t part = 0; part < 8; ++part) {
                        const std::int32_t fr = part_of(cr, part, 2);
                        const std::int32_t fg = part_of(cg, part, 1);
                        const std::int32_t fb = part_of(cb, part, 0);
                        const Cell cell = {{fr * 8, fg * 8, fb * 8}, 7};
                        take_near(coarse, cell, near);
                        drop_beaten(near, cell, fine);
                        store(fr, fg, fb, fine);
                    }
                }
            }
    quads_.shrink_to_fit();
}

std::uint8_t Palette_Index_Table::search(std::uint32_t cell, VX_RGB32 color) const noexcept {
    const Quad* const quad = quads_.data() + (cell & start_mask);
    return nearest_in_quads(quad, quad + (cell >> start_bits), color);
}

void Palette_Index_Table::map(const VX_RGB32* colors,
                              std::uint8_t* indices,
                              std::size_t count) const noexcept {
    // Byte stores may alias anything: without locals the table's pointer would be read again
    // for every colour.
    const std::uint32_t* const cells = cells_.data();
    const Quad* const quads = quads_.data();
    constexpr std::size_t chunk = 256;
    std::uint8_t waiting[chunk];
    std::uint32_t waiting_cells[chunk];
    while (count > 0) {
        const std::size_t n = count < chunk ? count : chunk;
        std::size_t waiting_count = 0;
        for (std::size_t i = 0; i < n; ++i) {
            const std::uint32_t cell = cells[cell_of(colors[i])];
            indices[i] = static_cast<std::uint8_t>(cell);
            waiting[waiting_count] = static_cast<std::uint8_t>(i);
            waiting_cells[waiting_count] = cell;
            waiting_count += (cell & single) == 0 ? 1 : 0;
        }
        // Drawings and smooth pictures repeat a colour a few times in a row, and noise seldom
        // does, so that this branch is well predicted either way. No colour's word has every
        // bit set: its alpha byte is zero.
        std::uint32_t last_color = UINT32_MAX;
        std::uint8_t last_index = 0;
        for (std::size_t k = 0; k < waiting_count; ++k) {
            const std::size_t i = waiting[k];
            const std::uint32_t color = rgb_word(colors[i]);
            if (color != last_color) {
                last_color = color;
                const std::uint32_t cell = waiting_cells[k];
                const Quad* const quad = quads + (cell & start_mask);
                last_index = nearest_in_quads(quad, quad + (cell >> start_bits), colors[i]);
            }
            indices[i] = last_index;
        }
        colors += n;
        indices += n;
        count -= n;
    }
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
