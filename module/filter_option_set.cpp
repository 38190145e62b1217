#include "module/filter_option_set.h"

namespace {

using Added = Filter_Option::Added;

const Filter_Option& magic_color_row = filter_options[0];
const Filter_Option& use_mask_row = filter_options[1];
const Filter_Option& intercept_textures_row = filter_options[2];
const Filter_Option& magic_color_switch_row = filter_options[4];

const VX_Option_Value* value_of(const VX_Option* option) {
    return option != nullptr ? option->value() : nullptr;
}

VX_Option* added(VX_Option_Table& table, const Filter_Option& option) {
    return std::visit(
            [&](auto start) {
                return table.add(VX_Option(VX_String(option.name), option.scope, start));
            },
            option.start);
}

// Where the table has no option of that name, adds one holding its start value.
VX_Option* found_or_added(VX_Option_Table& table, const Filter_Option& option) {
    if (VX_Option* existing = find_option(table, option.name))
        return existing;
    return added(table, option);
}

} // namespace

const Filter_Option filter_options[5] = {
        {"Magic Color", VX_Option_Enum::local, starting_magic_color, Added::always,
         &Filter_Option_Set::magic_color_option},
        {"Use Mask", VX_Option_Enum::local, false, Added::always,
         &Filter_Option_Set::use_mask_option},
        {"Intercept Textures", VX_Option_Enum::local, false, Added::always,
         &Filter_Option_Set::intercept_textures_option},
        {"Mask Cache", VX_Option_Enum::inherited, static_cast<void*>(nullptr), Added::when_absent,
         &Filter_Option_Set::mask_cache_option},
        {"ORVA Magic color", VX_Option_Enum::local, true, Added::by_the_host, nullptr},
};

Filter_Option_Set Filter_Option_Set::register_options(VX_Option_Table& table) {
    Filter_Option_Set set;
    for (const Filter_Option& option : filter_options) {
        if (option.added == Added::always)
            set.*option.member = added(table, option);
        else if (option.added == Added::when_absent)
            set.*option.member = found_or_added(table, option);
    }
    return set;
}

void Filter_Option_Set::complete(VX_Option_Table& table) {
    for (const Filter_Option& option : filter_options) {
        if (option.member != nullptr && this->*option.member == nullptr)
            this->*option.member = found_or_added(table, option);
    }
}

void Filter_Option_Set::set_mask_cache(Mask_Cache* cache) const {
    if (mask_cache_option == nullptr)
        return;
    const VX_Option_Value_Handle value(new VX_Option_Value(static_cast<void*>(cache)));
    // A value the host could not allocate would read as "no cache": leave the option alone.
    if (value)
        mask_cache_option->set(value.get());
}

std::int32_t Filter_Option_Set::magic_color() const {
    const VX_Option_Value* value = value_of(magic_color_option);
    return value != nullptr ? value->int_value() : std::get<std::int32_t>(magic_color_row.start);
}

bool Filter_Option_Set::use_mask() const {
    const VX_Option_Value* value = value_of(use_mask_option);
    return value != nullptr ? value->bool_value() : std::get<bool>(use_mask_row.start);
}

bool Filter_Option_Set::intercept_textures() const {
    const VX_Option_Value* value = value_of(intercept_textures_option);
    return value != nullptr ? value->bool_value() : std::get<bool>(intercept_textures_row.start);
}

const VX_Option_Value* Filter_Option_Set::mask_cache_value() const {
    return value_of(mask_cache_option);
}

// Read afresh on every call, and so found without building a host string of its name.
bool Filter_Option_Set::magic_color_switch(const VX_Option_Table& table) noexcept {
    const VX_Option_Value* value = value_of(find_option(table, magic_color_switch_row.name));
    return value != nullptr ? value->bool_value() : std::get<bool>(magic_color_switch_row.start);
}

VX_Option* find_option(const VX_Option_Table& table, std::string_view name) noexcept {
    for (std::int32_t i = 0; i < table.size(); ++i) {
        // at() only checks the index, and every index below size() is valid.
        const VX_Option* option = table.at(i);
        // The table hands out its options read-only by index but as they are by find; they
        // are never const objects, so the option found may be changed as find's may.
        if (option != nullptr && option->name().view() == name)
            return const_cast<VX_Option*>(option);
    }
    return nullptr;
}

VX_Option_Value_Handle owner_option(const VX_Owner* owner, std::string_view name) {
    if (owner == nullptr)
        return VX_Option_Value_Handle();
    const VX_Option* option = find_option(owner->option_table, name);
    return VX_Option_Value_Handle(option != nullptr ? option->value() : nullptr);
}
