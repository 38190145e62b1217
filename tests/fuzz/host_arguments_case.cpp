/*
 * Turns fuzz bytes into a command line, parses it and judges the outcome. The byte stream first
 * fixes the number of words, then spells each one; the finished list is handed over as a C argv.
 * An accepted result goes through check_accepted, a refusal only has to carry a message, and any
 * other standard exception is a failure. Each failure text ends with the words that caused it, so
 * a case can be read without decoding its bytes.
 */
#include <cmath>
#include <exception>
#include <string>
#include <vector>

#include "tests/fuzz/fuzz_cases.h"
#include "tests/fuzz/fuzz_input.h"
#include "tools/host/arguments.h"
#include "tools/host/failure.h"

namespace {

// Words the parser acts on, so that most arguments reach a flag's value rather than stopping
// at an unknown one; the rest of each argument is the input's own bytes.
const char* const known_words[] = {"--help",
                                   "-h",
                                   "--stats",
                                   "--module",
                                   "--output",
                                   "-o",
                                   "--size",
                                   "--color",
                                   "--color-buffer",
                                   "--background",
                                   "--magic-color",
                                   "--use-mask",
                                   "--intercept-textures",
                                   "--draw-mode",
                                   "--hatch",
                                   "--clip",
                                   "--clip-file",
                                   "--clip-budget",
                                   "--vers",
                                   "--at",
                                   "--triangles",
                                   "--threads",
                                   "--compression",
                                   "on",
                                   "off",
                                   "true",
                                   "mapped",
                                   "=",
                                   ",",
                                   "x",
                                   "-",
                                   "1e6",
                                   "-0",
                                   "nan",
                                   "2147483648"};

// The brackets keep empty words and words with spaces apart in the message.
std::string what_was_parsed(const std::vector<std::string>& words) {
    std::string text = "arguments:";
    for (const std::string& word : words)
        text += " [" + word + "]";
    return text;
}

// What the host relies on of anything parse_arguments accepts.
std::string check_accepted(const Arguments& arguments) {
    if (arguments.width < 1 || arguments.width > max_window_side || arguments.height < 1 ||
        arguments.height > max_window_side)
        return "window size outside 1.." + std::to_string(max_window_side);
    // Negating the accepted range also refuses a NaN, which would slip through a test for below 0
    // or above the maximum.
    if (!(arguments.clip_budget >= 0 && arguments.clip_budget <= max_clip_budget))
        return "a clip budget outside 0.." + std::to_string(max_clip_budget);
    for (const std::string& path : arguments.clip_files)
        if (path.empty())
            return "an empty --clip-file name";
    if (arguments.threads < 0 || arguments.threads > max_threads)
        return "a thread count outside 0.." + std::to_string(max_threads);
    // The level is read only when one was set; an unset level passes.
    if (arguments.compression && (*arguments.compression < 0 || *arguments.compression > 9))
        return "a compression level outside 0..9";
    for (const Contour& contour : arguments.clip) {
        if (contour.size() < 3)
            return "a clip contour of fewer than three corners";
        for (const VX_Point& corner : contour)
            if (!std::isfinite(corner.x) || !std::isfinite(corner.y))
                return "a clip corner that is not finite";
    }
    return "";
}

} // namespace

std::string host_arguments_case(const std::uint8_t* data, std::size_t size) {
    Fuzz_Bytes in(data, size);
    std::vector<std::string> words;
    // An empty input gives count 0, so the parser sees the program name alone. If the bytes run
    // out later, each remaining word reads how as 0 and becomes "--help".
    const std::int32_t count = in.int_in(0, 12);
    for (std::int32_t w = 0; w < count; ++w) {
        const std::uint8_t how = in.byte();
        std::string word;
        // The table has 35 words, so how below 70 picks one and the rest give raw bytes only.
        // Because 35 is odd, each word is reached by one even and one odd value: 6 gives "--size"
        // alone, 41 gives "--size" plus 0 to 24 input bytes. An even table length would leave each
        // word only one of the two forms.
        if (how < 2 * std::size(known_words))
            word = known_words[how % std::size(known_words)];
        const std::int32_t extra =
                how < 2 * std::size(known_words) && (how & 1) == 0 ? 0 : in.int_in(0, 24);
        for (std::int32_t i = 0; i < extra; ++i)
            word += static_cast<char>(in.byte());
        // argv holds C strings: an argument ends at its first zero byte.
        words.push_back(word.substr(0, word.find('\0')));
    }
    // These pointers borrow from words, so they are collected only once it is complete; growing it
    // later could leave them dangling.
    std::vector<const char*> argv = {"image_filter_host"};
    for (const std::string& word : words)
        argv.push_back(word.c_str());
    // The closing null is left out of the count passed on: two words make four entries and a count
    // of 3.
    argv.push_back(nullptr);
    try {
        const Arguments arguments = parse_arguments(static_cast<int>(argv.size() - 1), argv.data());
        const std::string failure = check_accepted(arguments);
        return failure.empty() ? "" : failure + "; " + what_was_parsed(words);
    } catch (const Input_Error& error) {
        // Refusing the arguments is a valid outcome.
        if (std::string(error.what()).empty())
            return "an Input_Error without a message; " + what_was_parsed(words);
        return "";
    } catch (const std::exception& error) {
        return std::string("parse_arguments threw ") + error.what() + "; " + what_was_parsed(words);
    }
}
