#pragma once

#include <cstdint>

#include "host/contract/vx_object.h"
#include "host/contract/vx_string.h"

struct VX_Option_Enum {
    // local options belong to the table that holds them; inherited ones are also copied into
    // every table that inherits from it (a renderer built on another one, or a second window
    // that is to share what the first published).
    enum Scope : std::int32_t { local = 0, inherited = 1 };
};

// The counted value of an option: an int, a bool, a plain pointer (no reference held), or a
// counted host object (a reference held for as long as the value lives).
class VX_API VX_Option_Value : public VX_Counted_Object {
public:
    enum class Kind : std::int32_t { integer, boolean, pointer, object };

    explicit VX_Option_Value(std::int32_t value);
    explicit VX_Option_Value(bool value);
    explicit VX_Option_Value(void* value);
    explicit VX_Option_Value(VX_Counted_Object* value);
    VX_Option_Value(const VX_Option_Value& other);
    ~VX_Option_Value() override;

    VX_Option_Value* clone() const override;

    Kind kind() const noexcept { return kind_; }
    // Each accessor answers 0, false or null when the value is of another kind.
    std::int32_t int_value() const noexcept { return kind_ == Kind::integer ? integer_ : 0; }
    bool bool_value() const noexcept { return kind_ == Kind::boolean && boolean_; }
    void* pointer_value() const noexcept { return kind_ == Kind::pointer ? pointer_ : nullptr; }
    VX_Counted_Object* object_value() const noexcept {
        return kind_ == Kind::object ? object_ : nullptr;
    }

private:
    Kind kind_;
    std::int32_t integer_ = 0;
    bool boolean_ = false;
    void* pointer_ = nullptr;
    VX_Counted_Object* object_ = nullptr;
};

using VX_Option_Value_Handle = VX_Handle<VX_Option_Value>;

// A named option. The option object stays put in its table for the table's life; setting it
// or making options current replaces the value it holds, never the option itself.
class VX_API VX_Option : public VX_Object {
public:
    VX_Option(const VX_String& name, VX_Option_Enum::Scope scope, std::int32_t value);
    VX_Option(const VX_String& name, VX_Option_Enum::Scope scope, bool value);
    VX_Option(const VX_String& name, VX_Option_Enum::Scope scope, void* value);
    VX_Option(const VX_String& name, VX_Option_Enum::Scope scope, VX_Counted_Object* value);
    // A copy shares the value object.
    VX_Option(const VX_Option& other) = default;
    VX_Option& operator=(const VX_Option&) = delete;
    ~VX_Option() override;

    const VX_String& name() const noexcept { return name_; }
    VX_Option_Enum::Scope scope() const noexcept { return scope_; }
    // Null only when the host could not allocate the value.
    VX_Option_Value* value() const noexcept { return value_.get(); }
    // Holds value from now on (retained); the value held before loses this option's reference.
    void set(VX_Option_Value* value);

private:
    friend class VX_Option_Table;

    VX_String name_;
    VX_Option_Enum::Scope scope_;
    VX_Option_Value_Handle value_;
};

// The options of one renderer or owner, found by name.
class VX_API VX_Option_Table {
public:
    VX_Option_Table() = default;
    VX_Option_Table(const VX_Option_Table&) = delete;
    VX_Option_Table& operator=(const VX_Option_Table&) = delete;
    ~VX_Option_Table();

    // Null when the table holds no option of that name.
    VX_Option* find(const VX_String& name) const;
    // Stores option and returns the stored one. When the table already holds an option of
    // that name, that option object stays and takes the new option's scope and value, so
    // pointers into the table stay valid. Null when the host cannot allocate.
    VX_Option* add(const VX_Option& option);

    // Copies every inherited option of parent into this table, sharing their values.
    void inherit(const VX_Option_Table& parent);
    // Gives every option of source to this table, sharing their values.
    void take_values(const VX_Option_Table& source);

    std::int32_t size() const noexcept { return static_cast<std::int32_t>(options_.size()); }
    const VX_Option* at(std::int32_t index) const {
        return options_.at(static_cast<std::size_t>(index));
    }

private:
    VX_Array<VX_Option*> options_;
};
