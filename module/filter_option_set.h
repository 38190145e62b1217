#pragma once

#include <cstdint>
#include <string_view>
#include <variant>

#include "host/contract/vx_option.h"
#include "host/contract/vx_renderer.h"

class Mask_Cache;

// The transparent index of indexed images until "Magic Color" says otherwise.
inline constexpr std::int32_t starting_magic_color = 245;

// The plug-in's four options as they stand in one option table. The table owns the options;
// the set only points at them. The pointers stay valid because the host keeps every option
// object in its table for the table's whole life, changing only the value it holds. A pointer
// is null only while the host has not managed to allocate the option; complete fills it in.
struct Filter_Option_Set {
    VX_Option* magic_color_option = nullptr;
    VX_Option* use_mask_option = nullptr;
    VX_Option* mask_cache_option = nullptr;
    VX_Option* intercept_textures_option = nullptr;

    // Adds each option of filter_options to table that the plug-in adds: the ones it adds
    // always, and "Mask Cache" only where the table has none, so a cache named there survives.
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

    // What the options hold; an option the host could not allocate reads as its start value,
    // and a value of another kind as the host's reading of it (0, or false).
    std::int32_t magic_color() const;
    bool use_mask() const;
    bool intercept_textures() const;
    // The value "Mask Cache" holds, which identifies a publication; null when it has none.
    const VX_Option_Value* mask_cache_value() const;

    // The switch "ORVA Magic color" of table, which the plug-in never adds: a host that wants
    // it adds it. Absent, or holding no value, it reads as its start value.
    static bool magic_color_switch(const VX_Option_Table& table) noexcept;
};

// One option the plug-in reads from its own tables, as registering and completing a set both
// take it.
struct Filter_Option {
    enum class Added {
        always,      // added to the table by every registration
        when_absent, // added only where the table holds no option of that name
        by_the_host, // never added: read where the host put it
    };
    std::string_view name;
    VX_Option_Enum::Scope scope;
    std::variant<std::int32_t, bool, void*> start;
    Added added;
    // Where a Filter_Option_Set keeps it; null for an option it does not hold.
    VX_Option* Filter_Option_Set::*member;
};

// Every option of the plug-in's own, in the order registration adds them.
extern const Filter_Option filter_options[5];

// The option of table called name, null when absent. Compared by exact text, as the host's
// find does, but without building a host string: a name longer than the string's own buffer
// would take host memory on every lookup, and throw when there is none.
VX_Option* find_option(const VX_Option_Table& table, std::string_view name) noexcept;

// The value of the owner's option called name, retained; null when the owner, its option or
// the option's value is missing, which every caller treats as an absent option.
VX_Option_Value_Handle owner_option(const VX_Owner* owner, std::string_view name);
