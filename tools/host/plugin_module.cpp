/*
 * Loads a renderer plug-in with dlopen and hands out renderers made by its factory function. The
 * constructor settles the path, opens the library and looks up the factory, so an object that
 * exists holds both. make_renderer then needs no further lookup, and the destructor closes the
 * library.
 */
#include "plugin_module.h"

#include <dlfcn.h>
#include <unistd.h>

#include "failure.h"

namespace {

std::string directory_of_executable() {
    char path[4096];
    // readlink adds no terminator and cuts a long target without an error, so one byte is kept
    // free for the one added below.
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0)
        return ".";
    path[length] = '\0';
    const std::string text(path);
    const std::size_t slash = text.rfind('/');
    return slash == std::string::npos ? "." : text.substr(0, slash);
}

// The plug-in built beside this program in a build tree, or else the one installed with it.
std::string default_module() {
    const std::string folder = directory_of_executable();
    const std::string beside = folder + "/" + IMAGE_FILTER_DEFAULT_MODULE;
    return access(beside.c_str(), F_OK) == 0 ? beside
                                             : folder + "/" + IMAGE_FILTER_INSTALLED_MODULE;
}

} // namespace

Plugin_Module::Plugin_Module(const std::string& path)
    : path_(path.empty() ? default_module() : path) {
    // A bare file name would make dlopen search the library path instead of the current folder.
    const std::string name = path_.find('/') == std::string::npos ? "./" + path_ : path_;
    library_ = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library_ == nullptr) {
        const char* reason = dlerror();
        throw Input_Error("cannot load the plug-in " + path_ + ": " +
                          (reason != nullptr ? reason : "unknown reason"));
    }
    factory_ = reinterpret_cast<VL_Renderer_Factory>(dlsym(library_, VL_Renderer_Symbol));
    if (factory_ == nullptr) {
        // The destructor does not run when a constructor throws, so the library is closed here.
        dlclose(library_);
        throw Input_Error("the plug-in " + path_ + " exports no " + VL_Renderer_Symbol);
    }
}

Plugin_Module::~Plugin_Module() {
    dlclose(library_);
}

VX_Renderer_Data* Plugin_Module::make_renderer(VX_Renderer_Data* downstream) const {
    // The factory takes the address of a pointer; this one lasts until the call returns.
    VX_Renderer_Data* const location = downstream;
    VX_Renderer_Data* renderer = factory_(&location);
    if (renderer == nullptr)
        throw Input_Error("the plug-in " + path_ + " made no renderer");
    return renderer;
}
