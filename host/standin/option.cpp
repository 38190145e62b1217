/*
 * Keeps named options in tables, each option holding its value through a handle to a counted value
 * object. A table owns its options and finds them by name, and add updates an existing entry in
 * place, so a name occurs once. inherit and take_values both fill one table from another but treat
 * scope differently.
 */
#include "host/contract/vx_option.h"

VX_Option_Value::VX_Option_Value(std::int32_t value) : kind_(Kind::integer), integer_(value) {}

VX_Option_Value::VX_Option_Value(bool value) : kind_(Kind::boolean), boolean_(value) {}

// Stored as it is, without a reference: the caller must keep the target alive.
VX_Option_Value::VX_Option_Value(void* value) : kind_(Kind::pointer), pointer_(value) {}

VX_Option_Value::VX_Option_Value(VX_Counted_Object* value) : kind_(Kind::object), object_(value) {
    if (object_ != nullptr)
        object_->retain();
}

// The copy takes its own reference because each value's destructor releases one.
VX_Option_Value::VX_Option_Value(const VX_Option_Value& other)
    : VX_Counted_Object(other), kind_(other.kind_), integer_(other.integer_),
      boolean_(other.boolean_), pointer_(other.pointer_), object_(other.object_) {
    if (object_ != nullptr)
        object_->retain();
}

VX_Option_Value::~VX_Option_Value() {
    if (object_ != nullptr)
        object_->release();
}

VX_Option_Value* VX_Option_Value::clone() const {
    return new VX_Option_Value(*this);
}

namespace {

// The option's own reference to a value it made; a failed allocation leaves it without one.
template <class T>
VX_Option_Value_Handle new_value(T value) {
    return VX_Option_Value_Handle(new VX_Option_Value(value));
}

} // namespace

VX_Option::VX_Option(const VX_String& name, VX_Option_Enum::Scope scope, std::int32_t value)
    : name_(name), scope_(scope), value_(new_value(value)) {}

VX_Option::VX_Option(const VX_String& name, VX_Option_Enum::Scope scope, bool value)
    : name_(name), scope_(scope), value_(new_value(value)) {}

VX_Option::VX_Option(const VX_String& name, VX_Option_Enum::Scope scope, void* value)
    : name_(name), scope_(scope), value_(new_value(value)) {}

// The argument's static type picks the constructor: a counted object passed as void* would not be
// retained.
VX_Option::VX_Option(const VX_String& name, VX_Option_Enum::Scope scope, VX_Counted_Object* value)
    : name_(name), scope_(scope), value_(new_value(value)) {}

VX_Option::~VX_Option() = default;

void VX_Option::set(VX_Option_Value* value) {
    value_ = value;
}

// Pointers handed out by find and add end with the table.
VX_Option_Table::~VX_Option_Table() {
    for (VX_Option* option : options_)
        delete option;
}

VX_Option* VX_Option_Table::find(const VX_String& name) const {
    for (VX_Option* option : options_) {
        if (option->name() == name)
            return option;
    }
    return nullptr;
}

VX_Option* VX_Option_Table::add(const VX_Option& option) {
    if (VX_Option* existing = find(option.name())) {
        // Keep the option object: whoever holds a pointer into the table goes on seeing it.
        existing->scope_ = option.scope_;
        existing->value_ = option.value_;
        return existing;
    }
    // Room first: once the option is made, storing it cannot fail and leave it unowned.
    options_.reserve(options_.size() + 1);
    // On failed allocation the table stays as it was and the caller gets null.
    VX_Option* stored = new VX_Option(option);
    if (stored != nullptr)
        options_.push_back(stored);
    return stored;
}

// Goes through add, so an option of the same name here loses both its scope and its value to the
// parent's.
void VX_Option_Table::inherit(const VX_Option_Table& parent) {
    for (const VX_Option* option : parent.options_) {
        if (option->scope() == VX_Option_Enum::inherited)
            add(*option);
    }
}

// Takes options of every scope. One already here keeps its own scope and changes only its value; a
// missing one arrives with the source's scope.
void VX_Option_Table::take_values(const VX_Option_Table& source) {
    for (const VX_Option* option : source.options_) {
        if (VX_Option* existing = find(option->name()))
            existing->set(option->value());
        else
            add(*option);
    }
}
