#pragma once

#include <cstdint>
#include <string_view>

#include "host/contract/vx_option.h"
#include "host/contract/vx_renderer.h"

class Mask_Cache;

// The plug-in's four options as they stand in one option table. The table owns the options;
// the set only points at them. The pointers stay valid because the host keeps every option
// object in its table for the table's whole life, changing only the value it holds. A pointer
// is null only while the host has not managed to allocate the option; complete fills it in.
struct Filter_Option_Set {
    VX_Option* magic_color_option = nullptr;
    VX_Option* use_mask_option = nullptr;
    VX_Option* mask_cache_option = nullptr;
    VX_Option* intercept_textures_option = nullptr;

    // Adds "Magic Color" (245), "Use Mask" (false) and "Intercept Textures" (false) to table,
    // and "Mask Cache" (null) only where the table has none, so a cache named there survives.
    // Throws when the host cannot allocate a name or the table's room for an option; an option
    // object the host cannot allocate leaves its pointer null.
    static Filter_Option_Set register_options(VX_Option_Table& table);

    // Points every null pointer at the table's option of that name, which the host may have
    // added since, and adds with its start value each option the table still lacks. Options
    // already pointed at, and the values the host set, are left alone. Throws as
    // register_options does; what it found or added before stays.
    void complete(VX_Option_Table& table);

    // Names cache in "Mask Cache", without a reference: the cache lives as long as the
    // renderers that hold it do.
    void set_mask_cache(Mask_Cache* cache) const;

    // What the options hold; an option the host could not allocate reads as its start value.
    std::int32_t magic_color() const;
    bool use_mask() const;
    bool intercept_textures() const;
    void* mask_cache() const;
    // The value "Mask Cache" holds, which identifies a publication; null when it has none.
    const VX_Option_Value* mask_cache_value() const;
};

// The option of table called name, null when absent. Compared by exact text, as the host's
// find does, but without building a host string: a name longer than the string's own buffer
// would take host memory on every lookup, and throw when there is none.
VX_Option* find_option(const VX_Option_Table& table, std::string_view name) noexcept;

// The value of the owner's option called name, retained; null when the owner, its option or
// the option's value is missing, which every caller treats as an absent option.
VX_Option_Value_Handle owner_option(const VX_Owner* owner, std::string_view name);
