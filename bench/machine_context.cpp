// Names the processor in every report's context, beside the caches and the row-loop table the
// report already carries, so that a figure says where it ran.
#include <benchmark/benchmark.h>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

namespace {

// The model and the vector extensions the row-loop tables choose by, as /proc/cpuinfo gives
// them; "unknown" where it says nothing.
struct Processor {
    std::string model = "unknown";
    std::string features;
};

Processor read_processor() {
    Processor processor;
    std::ifstream info("/proc/cpuinfo");
    std::string line;
    bool model_seen = false, flags_seen = false;
    while (std::getline(info, line) && !(model_seen && flags_seen)) {
        const std::size_t colon = line.find(':');
        if (colon == std::string::npos)
            continue;
        const std::string key = line.substr(0, line.find_last_not_of(" \t", colon - 1) + 1);
        const std::string value = colon + 2 <= line.size() ? line.substr(colon + 2) : "";
        if (key == "model name" && !model_seen) {
            processor.model = value;
            model_seen = true;
        } else if (key == "flags" && !flags_seen) {
            const std::set<std::string> wanted = {"sse2", "avx2", "avx512f", "avx512bw",
                                                  "avx512vbmi"};
            std::istringstream flags(value);
            for (std::string flag; flags >> flag;)
                if (wanted.count(flag) != 0)
                    processor.features += (processor.features.empty() ? "" : " ") + flag;
            flags_seen = true;
        }
    }
    return processor;
}

const bool named = [] {
    const Processor processor = read_processor();
    benchmark::AddCustomContext("processor", processor.model);
    benchmark::AddCustomContext("processor_features",
                                processor.features.empty() ? "none named" : processor.features);
    return true;
}();

} // namespace
