/*
 * Checks the clip-file reader on text held in memory and on paths opened for real. Good input goes
 * through numbers_of, which turns the parsed contours into plain numbers to compare; bad input
 * goes through error_of, which turns the thrown Input_Error into its text. Messages are compared
 * whole, so a change of wording, line or column in the reader has to be repeated here.
 */
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "tools/host/clip_file.h"
#include "tools/host/failure.h"

namespace {

// Gives "accepted" when nothing is thrown, so input that should have been refused shows up as a
// readable mismatch. Only Input_Error is caught; another exception fails the test.
std::string error_of(const std::string& text) {
    try {
        parse_clip_text(text, "clip.txt");
    } catch (const Input_Error& error) {
        return error.what();
    }
    return "accepted";
}

// Keeps one inner list per contour, x and y alternating, so a wrong split between contours fails
// just as a wrong number does.
std::vector<std::vector<float>> numbers_of(const std::vector<Contour>& contours) {
    std::vector<std::vector<float>> numbers;
    for (const Contour& contour : contours) {
        numbers.emplace_back();
        for (const VX_Point& corner : contour)
            numbers.back().insert(numbers.back().end(), {corner.x, corner.y});
    }
    return numbers;
}

TEST(Clip_File, reads_pairs_in_any_layout_with_comments_and_paragraphs) {
    // The line of two blanks and a carriage return counts as empty and ends the first contour.
    // Pairs may run across line ends: "80,50 50" followed by "80 20,50.5" gives the corners 80,50
    // then 50,80 then 20,50.5.
    const std::string text = "# a square with a diamond-shaped hole\n"
                             "10,10  90,10\t90,90, 10,90\n"
                             "\n"
                             "  \r\n"
                             "+50 ,20\r\n"
                             "# a comment inside a contour does not end it\n"
                             "80,50 50\n"
                             "80 20,50.5 # a comment after corners\n"
                             "\n";
    EXPECT_EQ(numbers_of(parse_clip_text(text, "clip.txt")),
              (std::vector<std::vector<float>>{{10, 10, 90, 10, 90, 90, 10, 90},
                                               {50, 20, 80, 50, 50, 80, 20, 50.5f}}));
    // No line end at the end of the file, and an exponent.
    EXPECT_EQ(numbers_of(parse_clip_text("0 0 1e2 0 0 -1e2", "clip.txt")),
              (std::vector<std::vector<float>>{{0, 0, 100, 0, 0, -100}}));
}

// Lines and columns count from 1. In "0,0 10,0 0,10 5" the lone 5 is the 15th character, hence
// 1:15; a contour that is too short is reported where it starts, not where it ends.
TEST(Clip_File, names_the_line_and_column_of_what_it_cannot_take) {
    const std::string long_word(100, '7');
    const struct {
        std::string text;
        std::string error;
    } cases[] = {
            {"0,0 10,0\n0,1x0", "clip.txt:2:3: \"1x0\" is not a number within +-1000000"},
            {"0,0 10,0 0,10 5",
             "clip.txt:1:15: an X with no Y after it: every corner is an X,Y pair"},
            {"0,0 1,1 2,2\n\n# two\n0,0 1,1\n", "clip.txt:4:1: a contour needs at least three "
                                                "corners, this one has 2"},
            {"0,0,,10,0,0,10", "clip.txt:1:5: a comma with no number before it"},
            {"\n  ,0,0 10,0 0,10", "clip.txt:2:3: a comma with no number before it"},
            {"0,0 1000001,0 0,10", "clip.txt:1:5: \"1000001\" is not a number within +-1000000"},
            {"0,0 nan,0 0,10", "clip.txt:1:5: \"nan\" is not a number within +-1000000"},
            {"0,0 " + long_word, "clip.txt:1:5: \"" + long_word.substr(0, 32) +
                                         "...\" is not a number within +-1000000"},
            {"", "clip.txt: no contour in the file; corners are X,Y pairs, contours are "
                 "separated by an empty line"},
            {"# only a comment\n\n", "clip.txt: no contour in the file; corners are X,Y pairs, "
                                     "contours are separated by an empty line"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(error_of(c.text), c.error);
    }
}

TEST(Clip_File, holds_its_files_to_limits_of_their_own) {
    std::string corners;
    for (std::int64_t i = 0; i <= max_clip_file_corners; ++i)
        corners += "1 2\n";
    EXPECT_EQ(error_of(corners), "clip.txt:2000001:3: more than 2000000 corners, the most a clip "
                                 "file may hold");
    // An endless source stops at the byte limit, not at the end of memory.
    try {
        read_clip_file("/dev/zero");
        ADD_FAILURE() << "accepted";
    } catch (const Input_Error& error) {
        EXPECT_STREQ(error.what(),
                     "--clip-file /dev/zero is larger than 64 MiB, the most a clip file may be");
    }
    // The two paths fail at different steps: the first cannot be opened, while a directory opens
    // for reading and fails only when read.
    for (const auto& [path, error] :
         {std::pair{"/nonexistent/clip.txt",
                    "cannot open /nonexistent/clip.txt: No such file or directory"},
          std::pair{"/", "cannot read /: Is a directory"}}) {
        try {
            read_clip_file(path);
            ADD_FAILURE() << path;
        } catch (const Input_Error& e) {
            EXPECT_STREQ(e.what(), error);
        }
    }
}

} // namespace
