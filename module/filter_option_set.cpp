#include "module/filter_option_set.h"

namespace {

constexpr std::int32_t starting_magic_color = 245;

const VX_Option_Value* value_of(const VX_Option* option) {
    return option != nullptr ? option->value() : nullptr;
}

// Where the table has no option of that name, adds one holding start.
template <class Value>
VX_Option* found_or_added(VX_Option_Table& table,
                          std::string_view name,
                          VX_Option_Enum::Scope scope,
                          Value start) {
    if (VX_Option* existing = find_option(table, name))
        return existing;
    return table.add(VX_Option(VX_String(name), scope, start));
}

} // namespace

Filter_Option_Set Filter_Option_Set::register_options(VX_Option_Table& table) {
    Filter_Option_Set set;
    set.magic_color_option =
            table.add(VX_Option("Magic Color", VX_Option_Enum::local, starting_magic_color));
    set.use_mask_option = table.add(VX_Option("Use Mask", VX_Option_Enum::local, false));
    set.intercept_textures_option =
            table.add(VX_Option("Intercept Textures", VX_Option_Enum::local, false));
    set.mask_cache_option = found_or_added(table, "Mask Cache", VX_Option_Enum::inherited,
                                           static_cast<void*>(nullptr));
    return set;
}

void Filter_Option_Set::complete(VX_Option_Table& table) {
    if (magic_color_option == nullptr)
        magic_color_option =
                found_or_added(table, "Magic Color", VX_Option_Enum::local, starting_magic_color);
    if (use_mask_option == nullptr)
        use_mask_option = found_or_added(table, "Use Mask", VX_Option_Enum::local, false);
    if (intercept_textures_option == nullptr)
        intercept_textures_option =
                found_or_added(table, "Intercept Textures", VX_Option_Enum::local, false);
    if (mask_cache_option == nullptr)
        mask_cache_option = found_or_added(table, "Mask Cache", VX_Option_Enum::inherited,
                                           static_cast<void*>(nullptr));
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
    return value != nullptr ? value->int_value() : starting_magic_color;
}

bool Filter_Option_Set::use_mask() const {
    const VX_Option_Value* value = value_of(use_mask_option);
    return value != nullptr && value->bool_value();
}

bool Filter_Option_Set::intercept_textures() const {
    const VX_Option_Value* value = value_of(intercept_textures_option);
    return value != nullptr && value->bool_value();
}

void* Filter_Option_Set::mask_cache() const {
    const VX_Option_Value* value = mask_cache_value();
    return value != nullptr ? value->pointer_value() : nullptr;
}

const VX_Option_Value* Filter_Option_Set::mask_cache_value() const {
    return value_of(mask_cache_option);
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
