/*
 * Builds the program's help screen and its roff manual page out of one description, so that the
 * two cannot tell different stories. description() fills a fresh Description on each call, with
 * several limits and defaults formatted from the constants the program is built with. help_text()
 * lays that out as plain text, breaking the lines itself through wrapped(). man_page() sends the
 * same strings through the roff helpers and leaves line filling to roff; it alone adds the
 * paragraphs and statistics meant for host authors. Nothing is kept between calls, so either
 * function may be called first or repeatedly.
 */
#include "help_text.h"

#include <vector>

#include "arguments.h"
#include "clip_file.h"
#include "png_files.h"
#include "png_writer.h"

namespace {

// A term and its explanation. Besides options it also carries the --stats lines, whose flags
// member is then a plain name such as "pixels stored"; those go through roff() instead of
// roff_flags().
struct Option {
    std::string flags; // as typed: "-o, --output FILE"
    std::string text;
};

// One headed block of options, listed in the order stored. The title is stored without a colon,
// which help_text() adds, and goes into the manual page's .SS line unescaped, so it has to be free
// of backslashes and minus signs.
struct Option_Group {
    std::string title;
    std::vector<Option> options;
};

// A command line and what it does. Both renderings put the command on a line of its own with the
// text set below it, so the text is worded as a phrase about the command.
struct Example {
    std::string command;
    std::string text;
};

// What the program is and does, once, for both renderings. Paragraphs are plain text; the
// renderings wrap them.
struct Description {
    // man_page() writes the name without passing it through roff(), which works because it holds
    // neither a minus nor a backslash.
    std::string name = "image_filter_host";
    // Must begin with a lower-case ASCII letter and have no full stop: the manual page's NAME line
    // takes it as it is, while help_text() capitalises it and adds the stop.
    std::string summary = "draw PNG images through the image filter plug-in";
    // Follows the program name in both renderings. The manual page splits it with roff_flags(), so
    // its words are separated by single spaces.
    std::string usage = "[OPTION]... [IMAGE [--at X,Y] [--triangles]]...";
    std::vector<std::string> paragraphs;
    std::vector<Option_Group> groups;
    std::vector<std::string> exit_status;
    std::vector<Example> examples;
    // For host authors: the manual page only.
    std::string host_title = "HOW THE PROGRAM DRIVES THE PLUG-IN";
    // Written directly before the statistics, so the last of these paragraphs has to lead into
    // that list.
    std::vector<std::string> host_paragraphs;
    std::vector<Option> statistics;
};

// Returns the complete content by value. Numbers inserted from constants follow a change of the
// constant; numbers typed inside the literals, such as 245, 480x320, 404040 and 1,048,576, do not
// and must be edited here by hand.
Description description() {
    // Named, not temporaries: GCC 12 at -O3 warns falsely (-Wrestrict) of a literal followed by
    // a temporary string.
    const std::string window_side = std::to_string(max_window_side);
    const std::string png_side = std::to_string(max_png_side);
    // Printed as bare digits. The text beside it also gives the count as 8192 x 8192, which is a
    // literal and has to be changed together with the constant.
    const std::string each_pixels = std::to_string(default_max_input_pixels);
    const std::string clip_corners = std::to_string(max_clip_file_corners);
    // Shifting right by 20 divides by 1,048,576 and drops the remainder, so the limit reads
    // correctly only as whole mebibytes: 1,572,864 bytes would be shown as 1 MiB.
    const std::string clip_mebibytes = std::to_string(max_clip_file_bytes >> 20);
    const std::string default_level = std::to_string(default_png_level);
    const std::string most_threads = std::to_string(max_threads);
    Description d;
    // Neighbouring literals are joined by the compiler with nothing in between, so each piece that
    // continues needs its own space at the end. The commas separate the paragraphs: leaving one
    // out would silently merge two of them.
    d.paragraphs = {
            "Loads the image filter plug-in, draws each IMAGE (a PNG file) through it onto a "
            "canvas and writes the canvas to a PNG file. With no IMAGE it draws a built-in "
            "showcase of what the filter does: transparent, hatched and clipped images, and an "
            "image drawn as two triangles.",
            "The filter drops transparent pixels: those of an RGBA image whose alpha is 0, and "
            "those of a palette image that hold the transparent index (245 unless "
            "--magic-color says otherwise). Partly transparent pixels (alpha 1 to 254) are drawn "
            "opaque, not blended. Images drawn in any draw mode but the plain one get a "
            "pattern of inverted pixels over them (hatching).",
            "Positions and clip corners are in pixels: x grows to the right, y downwards, and "
            "0,0 is the top-left corner of the canvas. They lie on the edges between pixels, so "
            "--clip 0,0,W,0,W,H,0,H covers exactly a W x H image drawn --at 0,0.",
            "A long option may be shortened to any beginning that no other option shares, as "
            "--vers for --version.",
    };
    // Groups and options appear in this order in both renderings. Where a constant is inserted
    // with +, the adjacent literals on either side are joined first, so each + has a std::string
    // on one side. Flags are kept as typed by the user, with single spaces, because roff_flags()
    // splits them there.
    d.groups = {
            {"Images",
             {
                     {"IMAGE",
                      "a PNG file to draw; images are drawn in the order given, each over the "
                      "ones before. - reads standard input (once). After -- every argument is "
                      "an IMAGE, so -- -x.png draws the file -x.png. An image may be at most " +
                              png_side + " pixels wide and high."},
                     {"--at X,Y", "where the top-left corner of the image named before it goes "
                                  "(default 0,0)"},
                     {"--triangles", "draw the image named before it as two textured triangles "
                                     "covering its rectangle, instead of as an image"},
                     {"--max-pixels EACH[,ALL]",
                      "the most pixels an IMAGE may have once decoded, and all IMAGEs together "
                      "(default " +
                              each_pixels +
                              ", 8192 x 8192, and four times EACH), checked "
                              "before anything is decoded"},
             }},
            {"Output",
             {
                     {"-o, --output FILE",
                      "where to write the picture (default: showcase.png without IMAGE, "
                      "filtered.png with IMAGE). - is standard output, refused when that is a "
                      "terminal. FILE is written under a temporary name and renamed over the "
                      "old one only when the whole run has succeeded: it keeps the old one's "
                      "permissions, and its owner when run as root, but a FILE with other hard "
                      "links is replaced, not written through, so they keep the old picture. A "
                      "device, FIFO or socket is written in place. A FILE whose name does not end "
                      "in .png is refused, "
                      "and so are a directory, a read-only file and any of the IMAGEs, before "
                      "anything is drawn."},
                     {"--any-name", "accept a FILE whose name does not end in .png"},
                     {"--compression LEVEL",
                      "how hard to compress the picture written, 0 (rows stored as they are: "
                      "the largest file, the fastest) to 9 (the smallest, the slowest); "
                      "default " +
                              default_level + ". Every level holds the same pixels."},
                     {"--threads N",
                      "how many threads compress the picture written, 1 to " + most_threads +
                              " (default: one for each core the program may run on, as nproc "
                              "counts them). The file is the same, byte for byte, for every N; "
                              "the drawing itself stays on one thread."},
                     {"-q, --quiet", "do not print the line that names the file written, with "
                                     "its size and colours"},
                     {"--size WxH", "the canvas size, each side 1 to " + window_side +
                                            " (default: just large enough for every IMAGE at "
                                            "its place; 480x320 for the showcase). A note on "
                                            "standard error names each image the canvas cuts."},
                     {"--background RRGGBB",
                      "the colour the canvas starts with, in hex (default 404040)"},
                     {"--color true|mapped",
                      "true: every pixel holds its own colour, and the picture is written as "
                      "an RGB PNG; mapped: every pixel is an entry of a palette of 256 colours, "
                      "and the picture is written as a palette PNG (default true). The palette "
                      "is that of the first palette IMAGE, which every other one must share, "
                      "or else a built-in one."},
                     {"--color-buffer on|off",
                      "on: the plug-in writes its pixels straight into the canvas; off: it "
                      "hands them to the canvas a row at a time (default on)"},
             }},
            {"Filter",
             {
                     {"--magic-color N",
                      "the transparent index of palette images (default 245). It counts with "
                      "--color mapped only: in true colour index 245 stays transparent, and a "
                      "note says so."},
                     {"--magic-color png",
                      "take the transparent index from the palette IMAGEs themselves: each must "
                      "mark exactly one index fully transparent, the same one"},
                     {"--use-mask on|off",
                      "clip images to the --clip region through a mask that the plug-in builds "
                      "and keeps (default off; the showcase turns it on)"},
                     {"--intercept-textures on|off",
                      "filter images drawn as --triangles too (default off; the showcase turns "
                      "it on). Without it such images draw nothing, since the canvas does not "
                      "draw textured triangles itself."},
                     {"--draw-mode N",
                      "the draw mode of every image: 64 draws plain, any other value hatched "
                      "(default 64)"},
                     {"--hatch", "the same as --draw-mode 0"},
                     {"--clip X,Y,X,Y,X,Y,...",
                      "one outline of the clip region, by its corners; repeat the option for "
                      "more outlines. A point is inside the region when it lies inside an odd "
                      "number of outlines, so an outline within another makes a hole. With "
                      "--color-buffer on, images are clipped only with --use-mask on."},
                     {"--clip-file FILE",
                      "more outlines of the clip region, read from FILE (- is standard input): "
                      "corners as X,Y pairs separated by spaces, commas or line ends, an empty "
                      "line between outlines, # to the end of a line a comment. At most " +
                              clip_corners + " corners and " + clip_mebibytes + " MiB."},
                     {"--clip-budget SECONDS",
                      "the processor time that building the clip region for the canvas "
                      "(tessellating and filling it) may take, measured once in a process of "
                      "its own before anything is drawn; a region that takes longer is "
                      "refused (default 1, 0 for no limit and no measure)"},
             }},
            {"Other",
             {
                     {"--module FILE", "the plug-in to load (default: the one built or "
                                       "installed beside this program)"},
                     {"--stats", "print on standard output what the filter did: the images it "
                                 "filtered, the pixels it wrote or handed on, the masks it "
                                 "built or found, and the drawing time"},
                     {"-h, --help", "print this help and stop, whatever else is given"},
                     {"-V, --version", "print the program's name and version"},
             }},
    };
    // The doubled backslash is one character in the string. The help prints it as \xNN; in the
    // manual page roff() turns it into \exNN, which roff displays as \xNN again.
    d.exit_status = {
            "0 when the picture was written. 2 when an option, an input file or the output "
            "cannot be used, or anything else fails, standard output included: one line on "
            "standard error says why, names printed with any character that is not printable "
            "as \\xNN, and no file is left changed or behind.",
            "An interrupt, terminate or hang-up signal, a broken pipe or the file size limit "
            "ends the program as the signal would have, once the temporary file is removed: a "
            "shell reports 128 plus the signal's number, 141 for a broken pipe (SIGPIPE), 130 "
            "for an interrupt.",
    };
    // A command of up to 77 characters stays on one line of the help, after its indent of 2; the
    // longest here has 73. A longer one would be broken and could no longer be copied as a single
    // line.
    d.examples = {
            {"image_filter_host", "draws the showcase into showcase.png"},
            {"image_filter_host photo.png sprite.png --at 20,10 -o out.png",
             "draws sprite.png over photo.png, 20 pixels right and 10 down"},
            {"image_filter_host photo.png --use-mask on --clip 0,0,90,0,0,90 -o cut.png",
             "clips photo.png to a triangle in its top-left corner"},
            {"image_filter_host - --color mapped -o - < in.png > out.png",
             "reads standard input and writes standard output, in mapped colour"},
    };
    // The last entry announces the statistics and must stay last. For the row formulas in the
    // text, take a canvas 320 high: picture row 0 is device row 319, but a corner at picture y 0
    // lies on device edge 320, since edges lie between rows and there is one more of them.
    d.host_paragraphs = {
            "The program loads the plug-in with dlopen, as a host does, and puts its renderer "
            "in front of the stand-in host's framebuffer renderer, whose framebuffer is the "
            "canvas. It sets the plug-in's options from the command line, establishes the "
            "chain, and draws each IMAGE through the plug-in's Draw_DCI_Image action (91), or "
            "with --triangles as two triangles through Draw_DCI_Textured_Polytriangle (33) "
            "with the image as texture. The images a host hands the plug-in lie inside its "
            "colour buffer, so each is first cut to the window. An IMAGE drawn as an image is "
            "decoded and drawn in bands of rows, each band a call of action 91 of its own at "
            "its place (1,048,576 pixels a band, rounded down to whole rows), so that a run "
            "holds the canvas and little more; triangles take their whole texture in one call.",
            "The framebuffer's device rows grow upwards: picture row y is device row "
            "HEIGHT-1-y, and a clip corner or triangle corner at picture y lies on device edge "
            "HEIGHT-y. --color true makes one VX_RGB32 a pixel, --color mapped one palette "
            "index; --color-buffer says whether the framebuffer publishes itself as \"Color "
            "Buffer\", so that the plug-in stores into it, or withholds it, so that the "
            "plug-in forwards one-row image runs (actions 97 and 101) instead.",
            "An RGBA, RGB or grey PNG becomes a 32-bit image (alpha 0 is transparent); a "
            "palette PNG an 8-bit indexed image, transparent where its index equals \"Magic "
            "Color\". The first palette PNG's palette becomes the owner's \"Palette\"; without "
            "one the owner gets a built-in palette (a 6 x 7 x 6 colour cube and 4 greys). With "
            "--triangles an indexed image is coloured through that palette, its \"Magic "
            "Color\" pixels given alpha 0. The plug-in reads \"Magic Color\" in mapped colour "
            "only. \"Mask Cache\" is left empty: the plug-in makes its own cache and publishes "
            "it.",
            "--stats prints these lines:",
    };
    // Term and meaning for the manual page's closing list. The names are typed here as literals,
    // so renaming a line of the --stats output means changing it here too.
    d.statistics = {
            {"filtered calls", "calls of the plug-in's actions 97 and 101, the 32-bit and "
                               "indexed image primitives it filters"},
            {"pixels stored", "framebuffer pixels changed by images that sent no runs to the "
                              "framebuffer, that is written by the plug-in straight into the "
                              "colour buffer; a pixel stored with the value it had is not "
                              "counted"},
            {"pixels forwarded", "pixels of the runs the framebuffer received through its "
                                 "actions 97 and 101, and how many it drew after its own "
                                 "clipping"},
            {"runs", "those calls of the framebuffer's actions 97 and 101"},
            {"mask requests", "clipped images that reached a colour-buffer handler with \"Use "
                              "Mask\" on: each asks for a mask"},
            {"masks built", "clip regions the host restricted to the window while a "
                            "colour-buffer handler ran: one for every mask the plug-in's cache "
                            "built (the framebuffer's own restrictions are not counted); found "
                            "in the cache is requests less built"},
            {"drawing time", "wall-clock time of the drawing calls alone"},
    };
    return d;
}

// ---- --help ---------------------------------------------------------------------------------

constexpr std::size_t help_width = 79;
// Column at which an option's explanation starts, leaving 79 - 24 = 55 columns for it. The flags
// stand to its left, indented by 2.
constexpr std::size_t option_column = 24;

// Words of text on lines of at most width columns, the first indented by first_indent and the
// rest by indent; a word longer than a line stands alone on its own.
std::string wrapped(const std::string& text,
                    std::size_t first_indent,
                    std::size_t indent,
                    std::size_t width = help_width) {
    // column counts the bytes on the current line, indent included, which equals the width on
    // screen for ASCII text. Empty text yields the first indent and a line end.
    std::string out(first_indent, ' ');
    std::size_t column = first_indent;
    // Tells whether the current line has a word yet; the indent does not count. It keeps a space
    // from being put before the first word, and keeps an overlong first word from causing a break
    // that would leave a blank line.
    bool line_empty = true;
    std::size_t at = 0;
    while (at < text.size()) {
        // For the last word find() returns npos, which min() cuts to the text's length. at then
        // becomes size + 1, which ends the loop.
        const std::size_t end = std::min(text.find(' ', at), text.size());
        const std::string word = text.substr(at, end - at);
        at = end + 1;
        // Two spaces in a row give an empty word; skipping it reduces the run to a single space.
        // Only the space character separates words, so a line end inside the text would be taken
        // as part of a word and upset the column count.
        if (word.empty())
            continue;
        // The 1 is the space that would precede the word. With a width of 79 and column at 70, a
        // word of 8 letters ends exactly at 79 and fits; one of 9 goes to the next line.
        if (!line_empty && column + 1 + word.size() > width) {
            out += '\n';
            out.append(indent, ' ');
            column = indent;
            line_empty = true;
        }
        // The space is written before a word and not after one, so no line with a word on it ends
        // in a blank.
        if (!line_empty) {
            out += ' ';
            ++column;
        }
        out += word;
        column += word.size();
        line_empty = false;
    }
    // The result ends in one line end, which lets callers join blocks directly and add a single
    // '\n' where they want an empty line.
    return out + "\n";
}

// ---- the manual page --------------------------------------------------------------------------

// Text set as roff reads it: a backslash is an escape, a minus must be \- to stay one (and
// so copy as one), and a line must not start with a dot or quote, which would make it a
// request.
std::string roff(const std::string& text) {
    // Works character by character: "--clip" becomes "\-\-clip". Apply it once to any text, since
    // a second pass would escape the backslashes added by the first. A dot or quote at the start
    // is left to roff_line().
    std::string out;
    for (const char c : text) {
        if (c == '\\')
            out += "\\e";
        else if (c == '-')
            out += "\\-";
        else
            out += c;
    }
    return out;
}

// Sets a whole paragraph as one input line, which roff fills to the page width itself. A leading
// dot or quote gets \& in front, a zero-width character: ".png" becomes "\&.png" and prints as
// text. Just the start of the string is checked, so the text must contain no line ends. The
// closing line end lets the next request begin in the first column.
std::string roff_line(const std::string& text) {
    const std::string out = roff(text);
    return (!out.empty() && (out[0] == '.' || out[0] == '\'') ? "\\&" : "") + out + "\n";
}

// Options in bold, their values in italics, as man-pages(7) sets a synopsis.
std::string roff_flags(const std::string& flags) {
    // Traced for "-o, --output FILE": the result is \fB\-o\fR, \fB\-\-output\fR \fIFILE\fR. No
    // line end is added, so the caller supplies it.
    std::string out;
    std::size_t at = 0;
    while (at < flags.size()) {
        // Splits at spaces as wrapped() does but does not skip empty words: a double space in the
        // flags would leave an empty pair of font changes in the page.
        const std::size_t end = std::min(flags.find(' ', at), flags.size());
        std::string word = flags.substr(at, end - at);
        at = end + 1;
        // A comma at the end of a word is taken off and put back after the font is reset, so it
        // prints in roman. Commas inside a word, as in X,Y, stay part of the value.
        const bool comma = word.ends_with(",");
        if (comma)
            word.pop_back();
        if (!out.empty())
            out += ' ';
        // Tested on the word as typed, before roff() runs, because afterwards a leading minus is
        // preceded by a backslash and the test would fail for options.
        out += word.starts_with("-") ? "\\fB" : "\\fI";
        out += roff(word);
        // Back to roman after every word, so that the font cannot run on into the separators or
        // the text after the flags.
        out += "\\fR";
        if (comma)
            out += ',';
    }
    return out;
}

} // namespace

// Returns the whole help screen, ending in a line end. The host paragraphs and statistics are left
// out; the closing lines point to the manual page for them.
std::string help_text() {
    const Description d = description();
    std::string out = "Usage: " + d.name + " " + d.usage + "\n";
    std::string summary = d.summary + ".";
    // Capitalises by the distance between the ASCII cases: 'd' is 100, and 100 - 97 + 65 = 68 is
    // 'D'. It relies on a non-empty summary with a lower-case first letter; any other character
    // would be shifted into a wrong one.
    summary[0] = static_cast<char>(summary[0] - 'a' + 'A');
    out += wrapped(summary, 0, 0);
    for (const std::string& paragraph : d.paragraphs) {
        // The preceding block has already ended its own line, so this one character makes an empty
        // line.
        out += '\n';
        out += wrapped(paragraph, 0, 0);
    }
    for (const Option_Group& group : d.groups) {
        out += "\n" + group.title + ":\n";
        for (const Option& option : group.options) {
            std::string line = "  " + option.flags;
            // The 2 added is the smallest gap between flags and text. Flags of up to 20 characters
            // share the line: "-o, --output FILE" has 17, and 2 + 17 + 2 = 21 fits in 24.
            // "--max-pixels EACH[,ALL]" has 23, giving 27, so its text starts on the next line.
            if (line.size() + 2 > option_column) {
                out += line + "\n" + wrapped(option.text, option_column, option_column);
            } else {
                // Pads with spaces up to the text column and cannot cut anything off, as the line
                // has at most 22 characters here. "--at X,Y" makes a line of 10 and gets 14
                // spaces.
                line.resize(option_column, ' ');
                // Wrapped as if indented all the way, the flags then put over the first indent.
                out += line +
                       wrapped(option.text, option_column, option_column).substr(option_column);
            }
        }
    }
    out += "\nExit status:\n";
    for (const std::string& paragraph : d.exit_status)
        out += wrapped(paragraph, 2, 2);
    out += "\nExamples:\n";
    // A command starts at column 2 and, if it had to be broken, would continue at 6, the column at
    // which its explanation is set below it.
    for (const Example& example : d.examples)
        out += wrapped(example.command, 2, 6) + wrapped(example.text, 6, 6);
    out += '\n';
    out += wrapped("The manual page, man " + d.name +
                           ", also tells host authors how the program drives the plug-in.",
                   0, 0);
    return out;
}

// Returns the roff source of the page. It depends on nothing but the two arguments and the
// built-in description, so equal arguments give an identical page.
std::string man_page(std::string_view date, std::string_view version) {
    const Description d = description();
    std::string out;
    out += ".TH IMAGE_FILTER_HOST 1 \"";
    // Date and version go inside quoted .TH arguments just as passed, without roff(), so they must
    // hold no double quote or backslash. They are appended in steps because a std::string_view
    // cannot simply be joined to a literal with +.
    out += date;
    out += "\" \"image_filter ";
    out += version;
    out += "\" \"User Commands\"\n";
    // No hyphenation: options and names broken across lines would not copy as typed.
    out += ".nh\n";
    // The form "name \- summary" on one line is what whatis and apropos index, so it has to be
    // kept. The separator is already escaped and is therefore left out of the roff() call.
    out += ".SH NAME\n" + d.name + " \\- " + roff(d.summary) + "\n";
    // .B makes the rest of its own line bold. The usage follows on the next line with its own
    // fonts, and roff joins the two with a space.
    out += ".SH SYNOPSIS\n.B " + d.name + "\n" + roff_flags(d.usage) + "\n";
    out += ".SH DESCRIPTION\n";
    // .PP starts a new paragraph and is left out before the first one, since .SH has just begun
    // one. The other sections made of paragraphs do the same.
    for (std::size_t i = 0; i < d.paragraphs.size(); ++i)
        out += (i == 0 ? "" : ".PP\n") + roff_line(d.paragraphs[i]);
    out += ".SH OPTIONS\n";
    for (const Option_Group& group : d.groups) {
        out += ".SS " + group.title + "\n";
        // .TP takes the next input line as the tag and indents what follows, so the flags must
        // fill exactly one line and the explanation must come straight after.
        for (const Option& option : group.options)
            out += std::string(".TP\n") + roff_flags(option.flags) + "\n" + roff_line(option.text);
    }
    out += ".SH EXIT STATUS\n";
    for (std::size_t i = 0; i < d.exit_status.size(); ++i)
        out += (i == 0 ? "" : ".PP\n") + roff_line(d.exit_status[i]);
    out += ".SH EXAMPLES\n";
    for (const Example& example : d.examples)
        out += std::string(".TP\n.B ") + roff(example.command) + "\n" + roff_line(example.text);
    // The quotes make the title's several words one argument of .SH.
    out += ".SH \"" + d.host_title + "\"\n";
    for (std::size_t i = 0; i < d.host_paragraphs.size(); ++i)
        out += (i == 0 ? "" : ".PP\n") + roff_line(d.host_paragraphs[i]);
    // Continues the section right after its last paragraph, which introduces this list. The names
    // go through roff() with .B so that the whole name is bold; roff_flags() would set them in
    // italics, as they do not start with a minus.
    for (const Option& line : d.statistics)
        out += std::string(".TP\n.B ") + roff(line.flags) + "\n" + roff_line(line.text);
    return out;
}
