/*
 * Turns clip text into contours of corners. Each file, or standard input, is first read whole
 * under a byte limit, then scanned once by a parser that pairs numbers into corners and closes a
 * contour at a blank line or the end of the text. The parser's state carries over line ends, so a
 * pair may be split across lines. The first bad input throws and ends the run of files; contours
 * of earlier files have by then been appended to the arguments.
 */
#include "clip_file.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>

#include "failure.h"

namespace {

// The most of one bad word a message repeats: a line of a megabyte stays a line of text.
constexpr std::size_t max_quoted = 32;

// A carriage return counts as space, so an empty line in a file with CRLF line ends is still
// blank. The newline is left out because the parser must see it to count lines.
bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\r';
}

// No space is needed around a comma or comment: 10,20#x reads as 10, then 20, then a comment.
bool ends_word(char c) {
    return is_space(c) || c == '\n' || c == ',' || c == '#';
}

// Both count from 1.
struct Place {
    std::int64_t line;
    std::int64_t column;
};

// One pass over the text: a word at a time, each byte looked at once.
class Clip_Text_Parser {
public:
    // Keeps a view of the text and a reference to the name, so both must outlive the parser.
    Clip_Text_Parser(std::string_view text, const std::string& name) : text_(text), name_(name) {}

    // Works once per parser, since the result is moved out of it.
    std::vector<Contour> parse() {
        std::size_t at = 0;
        bool line_blank = true;
        for (;;) {
            if (at == text_.size() || text_[at] == '\n') {
                // Blank lines in a row are harmless: with no corners gathered, end_contour does
                // nothing.
                if (line_blank)
                    end_contour();
                if (at == text_.size())
                    break;
                ++line_;
                line_start_ = ++at;
                line_blank = true;
                continue;
            }
            const char c = text_[at];
            if (is_space(c)) {
                ++at;
                continue;
            }
            line_blank = false;
            if (c == '#') {
                const std::size_t end = text_.find('\n', at);
                // Stops on the newline, not past it, so that the branch above still counts the
                // line.
                at = end == std::string_view::npos ? text_.size() : end;
            } else if (c == ',') {
                if (!after_number_)
                    fail(place(at), "a comma with no number before it");
                // Cleared so that a second comma in a row fails, as in 1,,2.
                after_number_ = false;
                ++at;
            } else {
                std::size_t end = at;
                while (end < text_.size() && !ends_word(text_[end]))
                    ++end;
                take_number(text_.substr(at, end - at), place(at));
                at = end;
            }
        }
        // Closes a contour whose last line has no newline; after a blank ending it finds nothing
        // left to do.
        end_contour();
        if (contours_.empty())
            throw Input_Error(name_ + ": no contour in the file; corners are X,Y pairs, "
                                      "contours are separated by an empty line");
        return std::move(contours_);
    }

private:
    Place place(std::size_t at) const {
        // With a line starting at offset 12, offset 15 is column 4.
        return {line_, static_cast<std::int64_t>(at - line_start_) + 1};
    }

    [[noreturn]] void fail(Place where, const std::string& what) const {
        throw Input_Error(name_ + ":" + std::to_string(where.line) + ":" +
                          std::to_string(where.column) + ": " + what);
    }

    void take_number(std::string_view word, Place where) {
        // from_chars takes no plus sign; a user may well write one.
        const std::string_view digits = word.starts_with('+') ? word.substr(1) : word;
        double value = 0;
        const auto [end, error] =
                std::from_chars(digits.data(), digits.data() + digits.size(), value);
        // The end check refuses trailing characters, as in 12abc. from_chars accepts inf and nan,
        // and nan would pass the range comparison, hence isfinite.
        if (digits.empty() || error != std::errc() || end != digits.data() + digits.size() ||
            !std::isfinite(value) || std::fabs(value) > 1.0e6) {
            // Built by appending: GCC 12 at -O3 warns falsely (-Wrestrict) of a literal
            // followed by a temporary string.
            std::string quoted = "\"";
            quoted.append(word.substr(0, max_quoted));
            quoted.append(word.size() > max_quoted ? "...\"" : "\"");
            quoted.append(" is not a number within +-1000000");
            fail(where, quoted);
        }
        // Only a contour's first X sets this, so a complaint about too few corners points to where
        // the contour began.
        if (contour_.empty() && !pending_x_)
            contour_start_ = where;
        after_number_ = true;
        if (!pending_x_) {
            pending_x_ = value;
            pending_place_ = where;
            return;
        }
        // Counts over all contours of the text and is never reset between them.
        if (++corners_ > max_clip_file_corners)
            fail(where, "more than " + std::to_string(max_clip_file_corners) +
                                " corners, the most a clip file may hold");
        contour_.push_back({static_cast<float>(*pending_x_), static_cast<float>(value), 0.0f});
        pending_x_.reset();
    }

    void end_contour() {
        // Must come before the empty check: a lone X leaves contour_ empty and would otherwise
        // pass unnoticed.
        if (pending_x_)
            fail(pending_place_, "an X with no Y after it: every corner is an X,Y pair");
        if (contour_.empty())
            return;
        if (contour_.size() < 3)
            fail(contour_start_, "a contour needs at least three corners, this one has " +
                                         std::to_string(contour_.size()));
        contours_.push_back(std::move(contour_));
        contour_.clear();
        after_number_ = false;
    }

    std::string_view text_;
    const std::string& name_;
    std::int64_t line_ = 1;
    std::size_t line_start_ = 0;
    bool after_number_ = false;
    std::optional<double> pending_x_;
    Place pending_place_{};
    Place contour_start_{};
    std::int64_t corners_ = 0;
    Contour contour_;
    std::vector<Contour> contours_;
};

std::string display_name(const std::string& path) {
    return path == "-" ? "standard input" : path;
}

std::string read_whole(const std::string& path) {
    const std::string name = display_name(path);
    std::FILE* file = path == "-" ? stdin : std::fopen(path.c_str(), "rb");
    if (file == nullptr)
        throw Input_Error("cannot open " + name + ": " + std::strerror(errno));
    std::string text;
    char block[65536];
    std::size_t got = 0;
    // One byte past the limit tells a file of just the limit from a larger one.
    while ((got = std::fread(block, 1, sizeof block, file)) > 0) {
        text.append(block, got);
        if (static_cast<std::int64_t>(text.size()) > max_clip_file_bytes)
            break;
    }
    // The error state is taken before fclose, which may change errno. Standard input is left open.
    const bool failed = std::ferror(file) != 0;
    const int error = errno;
    if (file != stdin)
        std::fclose(file);
    if (failed)
        throw Input_Error("cannot read " + name + ": " + std::strerror(error));
    if (static_cast<std::int64_t>(text.size()) > max_clip_file_bytes)
        throw Input_Error("--clip-file " + name + " is larger than " +
                          std::to_string(max_clip_file_bytes >> 20) +
                          " MiB, the most a clip file may be");
    return text;
}

} // namespace

std::vector<Contour> parse_clip_text(std::string_view text, const std::string& name) {
    return Clip_Text_Parser(text, name).parse();
}

std::vector<Contour> read_clip_file(const std::string& path) {
    return parse_clip_text(read_whole(path), display_name(path));
}

// The total covers only corners from files, not those already in arguments.clip: files of
// 1,500,000 and 600,000 corners each pass alone but fail together.
void take_clip_files(Arguments& arguments) {
    std::int64_t corners = 0;
    for (const std::string& path : arguments.clip_files) {
        for (Contour& contour : read_clip_file(path)) {
            corners += static_cast<std::int64_t>(contour.size());
            // Each file within the limit, and all of them together too.
            if (corners > max_clip_file_corners)
                throw Input_Error("--clip-file: more than " +
                                  std::to_string(max_clip_file_corners) +
                                  " corners in all the clip files");
            arguments.clip.push_back(std::move(contour));
        }
    }
}
