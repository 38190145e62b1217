#pragma once

#include <string>

#include "host/contract/vl_module.h"

// The plug-in's shared library, loaded as a host loads it: dlopen, then its one exported factory
// by name. Unloaded on destruction, so it must outlive every renderer it made.
class Plugin_Module {
public:
    // An empty path means the plug-in built beside this program, or else the one installed
    // with it (lib/image_filter/ beside the program's bin/). Throws Input_Error when the
    // library cannot be loaded or exports no factory.
    explicit Plugin_Module(const std::string& path);
    Plugin_Module(const Plugin_Module&) = delete;
    Plugin_Module& operator=(const Plugin_Module&) = delete;
    ~Plugin_Module();

    const std::string& path() const noexcept { return path_; }
    // A new plug-in renderer in front of downstream. Throws Input_Error when the plug-in makes
    // none.
    VX_Renderer_Data* make_renderer(VX_Renderer_Data* downstream) const;

private:
    std::string path_;
    void* library_ = nullptr;
    VL_Renderer_Factory factory_ = nullptr;
};
