/*
 * Swaps in a row-loop table whose entries count themselves by name and then pass their arguments
 * on to the table that was in use. Templates generate one static function per format and entry,
 * with the signature of the entry it stands for. Those functions reach the live recorder through
 * two file-level pointers, so only one recorder may exist at a time.
 */
#include "tests/support/recording_row_loops.h"

#include <type_traits>
#include <utility>

namespace {

const Row_Loops* inner = nullptr;
// Table entries are plain function pointers with no room for an object, hence these globals. The
// map has no lock, so recorded loops must run on one thread.
std::map<std::string, int>* counts = nullptr;

template <class Pixels>
const char* format_name() {
    return std::is_same_v<Pixels, Rgb32_Pixels> ? "rgb32." : "index8.";
}

// One entry: Member of the format's loops, called through F's arguments.
template <class Pixels, auto Member, const char* Name, class F>
struct Recorded;

template <class Pixels, auto Member, const char* Name, class... Args>
struct Recorded<Pixels, Member, Name, void (*)(Args...) noexcept> {
    static void call(Args... args) noexcept {
        ++(*counts)[std::string(format_name<Pixels>()) + Name];
        (inner->of<Pixels>().*Member)(std::forward<Args>(args)...);
    }
};

template <class Pixels, auto Member, const char* Name>
constexpr auto recorded = &Recorded<
        Pixels,
        Member,
        Name,
        std::remove_cvref_t<decltype(std::declval<Format_Row_Loops<Pixels>>().*Member)>>::call;

// Named arrays, because a string literal cannot be a template argument.
constexpr char store[] = "store";
constexpr char store_hatched[] = "store_hatched";
constexpr char store_masked[] = "store_masked";
constexpr char store_masked_hatched[] = "store_masked_hatched";
constexpr char opaque_bits[] = "opaque_bits";
constexpr char copy_hatched[] = "copy_hatched";

template <class Pixels>
constexpr Format_Row_Loops<Pixels> recorded_loops = {
        recorded<Pixels, &Format_Row_Loops<Pixels>::store, store>,
        recorded<Pixels, &Format_Row_Loops<Pixels>::store_hatched, store_hatched>,
        recorded<Pixels, &Format_Row_Loops<Pixels>::store_masked, store_masked>,
        recorded<Pixels, &Format_Row_Loops<Pixels>::store_masked_hatched, store_masked_hatched>,
        recorded<Pixels, &Format_Row_Loops<Pixels>::opaque_bits, opaque_bits>,
        recorded<Pixels, &Format_Row_Loops<Pixels>::copy_hatched, copy_hatched>,
        nullptr,
};

const Row_Loops recording_table = {"recording", recorded_loops<Rgb32_Pixels>,
                                   recorded_loops<Index8_Pixels>};

} // namespace

Recording_Row_Loops::Recording_Row_Loops() : inner_(row_loops()) {
    inner = &inner_;
    counts = &ran_;
    use_row_loops(&recording_table);
}

Recording_Row_Loops::~Recording_Row_Loops() {
    // The old table returns before the pointers are cleared, since a recorded entry would
    // dereference null afterwards.
    use_row_loops(&inner_);
    inner = nullptr;
    counts = nullptr;
}
