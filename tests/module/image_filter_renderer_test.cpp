/*
 * Checks the plug-in's renderer as an object: the state it starts in, the options it registers,
 * what it shares with the renderer downstream of it, and which counts it takes and gives back. The
 * fixture builds an owner and a plain downstream renderer, and create() puts a plug-in renderer in
 * front of them through the factory, so tests must arrange the downstream before they call it.
 * Internal state is then read through state_of. Most tests stop short of establishment, which
 * isolates what construction alone does; the last one repeats creation through the shared object
 * and also establishes.
 */
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <memory>

#include "host/contract/vl_module.h"
#include "host/contract/vx_renderer.h"

#include "masks/mask_cache.h"
#include "module/image_filter_renderer.h"
#include "tests/support/cache_list_check.h"
#include "tests/support/host_fixture.h"
#include "tests/support/renderer_state.h"

namespace {

// Serves only as a recognisable address for an action entry; it is compared, never called.
void some_action() {}

class Renderer_Object : public Host_Test {
protected:
    Renderer_Object() : downstream_(&owner_, settled_options()) {}

    // Static because it runs in the constructor's initialiser list and needs nothing from the
    // fixture.
    static VX_Renderer_Options settled_options() {
        VX_Renderer_Options options;
        options.set_color_system(VX_True_Color);
        options.set_window_size({320, 200});
        return options;
    }

    // The factory takes the address of a pointer to the downstream, not the downstream itself.
    // That pointer is a local here, so it is good only during the call. The caller owns the
    // result, and the cast keeps a null answer null, which the failing-allocation test relies on.
    Image_Filter_Renderer* create() {
        VX_Renderer_Data* const location = &downstream_;
        return static_cast<Image_Filter_Renderer*>(VL_Renderer(&location));
    }

    // Must stay declared before downstream_, which is constructed with its address: members are
    // built in this order and destroyed in reverse, so the owner outlives the downstream.
    VX_Owner owner_;
    VX_Renderer_Data downstream_;
};

// Run once for each table with the set that belongs to it. Comparing option addresses, not just
// values, catches a set that points into the other table, where the start values would look the
// same. A missing option ends only this helper, through ASSERT_NE, and the calling test goes on.
void expect_plugin_options(const VX_Option_Table& table, const Filter_Option_Set& set) {
    struct Expected {
        const char* name;
        // A pointer to member lets one loop read a different field of the set for each row.
        VX_Option* Filter_Option_Set::*member;
        VX_Option_Value::Kind kind;
        VX_Option_Enum::Scope scope;
    };
    const Expected expected[] = {
            {"Magic Color", &Filter_Option_Set::magic_color_option, VX_Option_Value::Kind::integer,
             VX_Option_Enum::local},
            {"Use Mask", &Filter_Option_Set::use_mask_option, VX_Option_Value::Kind::boolean,
             VX_Option_Enum::local},
            {"Intercept Textures", &Filter_Option_Set::intercept_textures_option,
             VX_Option_Value::Kind::boolean, VX_Option_Enum::local},
            {"Mask Cache", &Filter_Option_Set::mask_cache_option, VX_Option_Value::Kind::pointer,
             VX_Option_Enum::inherited},
    };
    for (const Expected& e : expected) {
        SCOPED_TRACE(e.name);
        const VX_Option* option = table.find(e.name);
        ASSERT_NE(option, nullptr);
        EXPECT_EQ(option, set.*e.member) << "the set must point into its own table";
        EXPECT_EQ(option->value()->kind(), e.kind);
        EXPECT_EQ(option->scope(), e.scope);
    }
    EXPECT_EQ(set.magic_color(), 245);
    EXPECT_FALSE(set.use_mask());
    EXPECT_FALSE(set.intercept_textures());
    EXPECT_EQ(named_cache(set), nullptr);
    EXPECT_EQ(table.find("ORVA Magic color"), nullptr) << "the host adds the switch, if at all";
}

TEST_F(Renderer_Object, starts_with_its_documented_values_and_options_in_both_tables) {
    std::unique_ptr<Image_Filter_Renderer> renderer(create());
    ASSERT_NE(renderer, nullptr);
    EXPECT_EQ(renderer->downstream, &downstream_);
    EXPECT_EQ(renderer->owner, &owner_);
    EXPECT_EQ(state_of(*renderer).magic_color_index, 245);
    EXPECT_FALSE(state_of(*renderer).inverse_ready);
    EXPECT_FALSE(state_of(*renderer).mask_cache);
    EXPECT_FALSE(state_of(*renderer).color_buffer);
    // The downstream already has a window of 320 by 200, so zero shows that construction does not
    // take the size over.
    EXPECT_EQ(state_of(*renderer).window_width, 0);
    EXPECT_EQ(state_of(*renderer).window_height, 0);
    EXPECT_TRUE(renderer->renderer_options.alpha_blending());
    EXPECT_EQ(renderer->renderer_options.buffer_depth(), 0);
    {
        SCOPED_TRACE("requested options");
        expect_plugin_options(renderer->option_table, state_of(*renderer).option_set);
    }
    {
        SCOPED_TRACE("current options");
        expect_plugin_options(renderer->current_option_table,
                              state_of(*renderer).current_option_set);
    }
}

TEST_F(Renderer_Object, installs_no_handler_of_its_own_before_establishment) {
    // Action 97 is one of the image actions the plug-in can take over at establishment, so a
    // handler installed too early would show here. The entry is set before create() so that the
    // new renderer can start with it.
    downstream_.action_table[97] = {&downstream_, &some_action, 7, 1};
    std::unique_ptr<Image_Filter_Renderer> renderer(create());
    for (std::int32_t action = 0; action < VX_Action_Count; ++action) {
        const VX_Action_Entry& mine = renderer->action_table[action];
        const VX_Action_Entry& theirs = downstream_.action_table[action];
        EXPECT_EQ(mine.receiver, theirs.receiver) << action;
        EXPECT_EQ(mine.function, theirs.function) << action;
        EXPECT_EQ(mine.user_word, theirs.user_word) << action;
        EXPECT_EQ(mine.present, theirs.present) << action;
    }
}

TEST_F(Renderer_Object, leaves_a_mask_cache_option_it_finds_as_it_was) {
    // Only the address of this int matters. It is no cache, so nothing may read through the
    // pointer.
    int published = 0;
    VX_Option_Table table;
    VX_Option* existing = table.add(
            VX_Option("Mask Cache", VX_Option_Enum::local, static_cast<void*>(&published)));
    // Registration treats the two existing options differently: this 12 gives way to 245, while
    // "Mask Cache" keeps its object, its value and its local scope, though a fresh one would be
    // inherited.
    table.add(VX_Option("Magic Color", VX_Option_Enum::local, 12));
    const Filter_Option_Set set = Filter_Option_Set::register_options(table);
    EXPECT_EQ(set.mask_cache_option, existing);
    EXPECT_EQ(named_cache(set), &published);
    EXPECT_EQ(existing->scope(), VX_Option_Enum::local);
    EXPECT_EQ(set.magic_color(), 245) << "the other three options are added again";
}

// The downstream's value shows up in the current options straight after creation, while the
// requested options still name no cache.
TEST_F(Renderer_Object, inherits_a_mask_cache_published_downstream) {
    int published = 0;
    downstream_.current_option_table.add(
            VX_Option("Mask Cache", VX_Option_Enum::inherited, static_cast<void*>(&published)));
    std::unique_ptr<Image_Filter_Renderer> renderer(create());
    EXPECT_EQ(named_cache(state_of(*renderer).current_option_set), &published);
    EXPECT_EQ(named_cache(state_of(*renderer).option_set), nullptr);
}

TEST_F(Renderer_Object, publishing_a_cache_takes_no_reference_to_it) {
    std::unique_ptr<Image_Filter_Renderer> renderer(create());
    VX_Handle<Mask_Cache> cache = Mask_Cache::create();
    const std::int32_t count = cache->reference_count;
    state_of(*renderer).option_set.set_mask_cache(cache.get());
    EXPECT_EQ(named_cache(state_of(*renderer).option_set), cache.get());
    EXPECT_EQ(cache->reference_count, count);
    // The option holds a bare pointer that does not keep the cache alive. The handle, declared
    // after the renderer, is destroyed first, so clearing the option here keeps it from naming a
    // dead cache.
    state_of(*renderer).option_set.set_mask_cache(nullptr);
    EXPECT_EQ(named_cache(state_of(*renderer).option_set), nullptr);
}

TEST_F(Renderer_Object, answers_with_the_downstream_options_and_adds_nothing_to_hooks) {
    std::unique_ptr<Image_Filter_Renderer> renderer(create());
    // Calls go through base references, as a host makes them, and the const one selects the const
    // overload.
    VX_Renderer_Data& base = *renderer;
    const VX_Renderer_Data& const_base = *renderer;
    EXPECT_EQ(base.active_option_table(), &downstream_.current_option_table);
    EXPECT_EQ(base.active_renderer_options(), &downstream_.current_renderer_options);
    EXPECT_EQ(const_base.active_renderer_options(), &downstream_.current_renderer_options);
    EXPECT_EQ(base.auxiliary_query(), 0);
    const VX_Int_Rectangle area{0, 0, 10, 10};
    base.begin_picture(nullptr);
    base.update(&area);
    base.end_picture();
    EXPECT_EQ(state_of(*renderer).magic_color_index, 245);
    EXPECT_FALSE(state_of(*renderer).inverse_ready);
}

TEST_F(Renderer_Object, releases_its_colour_buffer_and_mask_cache_when_destroyed) {
    Image_Filter_Renderer* first = create();
    Image_Filter_Renderer* second = create();
    state_of(*first).mask_cache = Mask_Cache::create();
    // Two holders now share the cache. Deleting the first takes its count from 2 to 1, so the bare
    // pointer below stays valid until the second is deleted.
    state_of(*second).mask_cache = state_of(*first).mask_cache;
    const VX_Shared_Image buffer(4, 4, VX_Image_Format_RGB32, 0, nullptr, false);
    state_of(*first).color_buffer = buffer;
    // One count is the local handle's, the other the first renderer's.
    EXPECT_EQ(buffer->reference_count, 2);
    Mask_Cache* cache = state_of(*first).mask_cache.get();
    delete first;
    EXPECT_EQ(buffer->reference_count, 1);
    EXPECT_EQ(cache->reference_count, 1) << "the cache stays with the other renderer";
    delete second;
}

TEST_F(Renderer_Object, factory_answers_null_without_a_downstream_or_memory) {
    EXPECT_EQ(VL_Renderer(nullptr), nullptr);
    VX_Renderer_Data* const nothing = nullptr;
    EXPECT_EQ(VL_Renderer(&nothing), nullptr);
    const std::int64_t before = vx_standin::allocation_count();
    // Zero makes the very next allocation fail. The failed attempt is itself counted, hence the
    // expected rise of exactly one.
    vx_standin::fail_allocation_after(0);
    EXPECT_EQ(create(), nullptr);
    EXPECT_EQ(vx_standin::allocation_count(), before + 1) << "nothing constructed after it";
}

TEST_F(Renderer_Object, owner_option_answers_a_retained_value_or_null) {
    owner_.option_table.add(VX_Option("Color System", VX_Option_Enum::local, 0));
    const VX_Option_Value* stored = owner_.option_table.find("Color System")->value();
    const std::int32_t count = stored->reference_count;
    {
        // The block limits the handle's life, so the count can be seen to rise by one and fall
        // back. The stored value is 0, yet the handle is not null: only a missing option or a null
        // owner gives an empty one.
        const VX_Option_Value_Handle value = owner_option(&owner_, "Color System");
        EXPECT_EQ(value.get(), stored);
        EXPECT_EQ(stored->reference_count, count + 1);
    }
    EXPECT_EQ(stored->reference_count, count);
    EXPECT_FALSE(owner_option(&owner_, "Palette"));
    EXPECT_FALSE(owner_option(nullptr, "Color System"));
}

// The host's way in: the built module, loaded as a shared object.
TEST_F(Renderer_Object, loads_from_the_built_module_as_a_host_would) {
    // RTLD_NOW resolves function symbols at once, so an unresolved one fails here rather than at a
    // later call.
    void* module = dlopen(IMAGE_FILTER_MODULE_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(module, nullptr) << dlerror();
    auto factory = reinterpret_cast<VL_Renderer_Factory>(dlsym(module, VL_Renderer_Symbol));
    ASSERT_NE(factory, nullptr);
    // This is the mangled name of Image_Filter_Renderer::establish(). Looking it up through the
    // module's handle leaves out the test program's own copy of the class.
    EXPECT_EQ(dlsym(module, "_ZN21Image_Filter_Renderer9establishEv"), nullptr)
            << "nothing but the factory is exported";
    VX_Renderer_Data* const location = &downstream_;
    VX_Renderer_Data* renderer = factory(&location);
    ASSERT_NE(renderer, nullptr);
    EXPECT_NE(renderer->option_table.find("Magic Color"), nullptr);
    EXPECT_NE(renderer->current_option_table.find("Mask Cache"), nullptr);
    EXPECT_EQ(renderer->establish(), 0);
    // The renderer must go before the module is closed, because its destructor's code lives there.
    delete renderer;
    dlclose(module);
}

} // namespace
