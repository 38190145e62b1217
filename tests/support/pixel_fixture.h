#pragma once

#include <cstdint>
#include <memory>

#include "host/contract/vx_image.h"
#include "host/contract/vx_option.h"
#include "host/contract/vx_renderer.h"

#include "module/image_filter_renderer.h"
#include "tests/support/host_fixture.h"
#include "tests/support/recording_renderer.h"
#include "tests/support/renderer_state.h"

// A plug-in renderer on a recording downstream, whose owner holds a "Palette" of 256 distinct
// colours that tests may change in place.
class Pixel_Test : public Host_Test {
protected:
    Pixel_Test()
        : palette_(new VX_Palette_Data), downstream_(&owner_, settled_options()),
          renderer_(new Image_Filter_Renderer(&downstream_)) {
        for (std::int32_t k = 0; k < 256; ++k)
            palette_->entries[k].color = {static_cast<std::uint8_t>(k),
                                          static_cast<std::uint8_t>(k * 37),
                                          static_cast<std::uint8_t>(k * 101), 255};
        set_palette_option(palette_.get());
    }

    static VX_Renderer_Options settled_options() {
        VX_Renderer_Options options;
        options.set_color_system(VX_True_Color);
        options.set_window_size({640, 480});
        return options;
    }

    // An inverse index that the tests' references can follow without a palette: k ^ 0x5A.
    void use_known_inverse_index() {
        for (std::int32_t k = 0; k < 256; ++k)
            state_of(*renderer_).inverse_index[k] = static_cast<std::uint8_t>(k ^ 0x5A);
        state_of(*renderer_).inverse_ready = true;
    }

    // The owner's "Palette" holds object from now on (null: a value that holds no palette).
    void set_palette_option(VX_Counted_Object* object) {
        owner_.option_table.add(VX_Option("Palette", VX_Option_Enum::local, object));
    }

    VX_Owner owner_;
    VX_Palette palette_;
    Recording_Renderer downstream_;
    std::unique_ptr<Image_Filter_Renderer> renderer_;
};

// A Pixel_Test whose renderer draws as the references expect it to: the known inverse index
// and the magic index 245.
class Reference_Writer_Test : public Pixel_Test {
protected:
    Reference_Writer_Test() {
        use_known_inverse_index();
        state_of(*renderer_).magic_color_index = 245;
    }
};
