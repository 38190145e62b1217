#include "module/filter_option_set.h"

namespace {

constexpr std::int32_t starting_magic_color = 245;

const VX_Option_Value* value_of(const VX_Option* option) {
    return option != nullptr ? option->value() : nullptr;
}

} // namespace

Filter_Option_Set Filter_Option_Set::register_options(VX_Option_Table& table) {
    Filter_Option_Set set;
    set.magic_color_option =
            table.add(VX_Option("Magic Color", VX_Option_Enum::local, starting_magic_color));
    set.use_mask_option = table.add(VX_Option("Use Mask", VX_Option_Enum::local, false));
    set.intercept_textures_option =
            table.add(VX_Option("Intercept Textures", VX_Option_Enum::local, false));
    set.mask_cache_option = table.find("Mask Cache");
    if (set.mask_cache_option == nullptr) {
        set.mask_cache_option = table.add(
                VX_Option("Mask Cache", VX_Option_Enum::inherited, static_cast<void*>(nullptr)));
    }
    return set;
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

VX_Option_Value_Handle owner_option(const VX_Owner* owner, const VX_String& name) {
    if (owner == nullptr)
        return VX_Option_Value_Handle();
    const VX_Option* option = owner->option_table.find(name);
    return VX_Option_Value_Handle(option != nullptr ? option->value() : nullptr);
}
