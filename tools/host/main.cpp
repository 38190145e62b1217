// Loads the plug-in as a host does, puts a renderer in front of a downstream renderer, shows
// the plug-in's options in both of its option tables and destroys it again.
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <string>
#include <unistd.h>

#include "host/contract/vl_module.h"
#include "host/contract/vx_option.h"
#include "host/contract/vx_renderer.h"

namespace {

std::string directory_of_executable() {
    char path[4096];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0)
        return ".";
    path[length] = '\0';
    std::string text(path);
    const std::size_t slash = text.rfind('/');
    return slash == std::string::npos ? "." : text.substr(0, slash);
}

std::string describe(const VX_Option_Value* value) {
    if (value == nullptr)
        return "(no value)";
    switch (value->kind()) {
    case VX_Option_Value::Kind::integer:
        return "int " + std::to_string(value->int_value());
    case VX_Option_Value::Kind::boolean:
        return value->bool_value() ? "bool true" : "bool false";
    case VX_Option_Value::Kind::pointer: {
        char text[64];
        std::snprintf(text, sizeof text, "pointer %p", value->pointer_value());
        return text;
    }
    case VX_Option_Value::Kind::object:
        return "object";
    }
    return "?";
}

void print_options(const char* title, const VX_Option_Table& table) {
    std::printf("%s:\n", title);
    for (const char* name : {"Magic Color", "Use Mask", "Intercept Textures", "Mask Cache"}) {
        const VX_Option* option = table.find(name);
        if (option == nullptr)
            std::printf("  %-20s absent\n", name);
        else
            std::printf("  %-20s %s (scope %d)\n", name, describe(option->value()).c_str(),
                        static_cast<int>(option->scope()));
    }
}

} // namespace

int main(int argc, char** argv) {
    const std::string module_path =
            argc > 1 ? argv[1] : directory_of_executable() + "/" + IMAGE_FILTER_DEFAULT_MODULE;
    void* module = dlopen(module_path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) {
        std::fprintf(stderr, "image_filter_host: cannot load %s: %s\n", module_path.c_str(),
                     dlerror());
        return 2;
    }
    auto factory = reinterpret_cast<VL_Renderer_Factory>(dlsym(module, VL_Renderer_Symbol));
    if (factory == nullptr) {
        std::fprintf(stderr, "image_filter_host: %s exports no %s\n", module_path.c_str(),
                     VL_Renderer_Symbol);
        dlclose(module);
        return 2;
    }

    VX_Owner owner;
    owner.option_table.add(VX_Option("Color System", VX_Option_Enum::local, VX_True_Color));
    VX_Renderer_Options settled;
    settled.set_window_size({640, 480});
    VX_Renderer_Data downstream(&owner, settled);
    VX_Renderer_Data* const location = &downstream;
    VX_Renderer_Data* renderer = factory(&location);
    if (renderer == nullptr) {
        std::fprintf(stderr, "image_filter_host: the plug-in made no renderer\n");
        dlclose(module);
        return 2;
    }
    std::printf("loaded %s\n", module_path.c_str());
    print_options("requested options", renderer->option_table);
    print_options("current options", renderer->current_option_table);
    delete renderer;
    dlclose(module);
    return 0;
}
