// The host's band deflater: bands deflated on several workers, as their rows become final,
// joined into one zlib stream that zlib itself inflates, checksum included, to the rows given;
// the same bytes for every worker count; a stopped drawing or a failed write ends it cleanly.
#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <stdexcept>
#include <thread>
#include <vector>
#include <zlib.h>

#include "tools/host/band_deflate.h"
#include "tools/host/failure.h"

namespace {

// 3001 bytes a row makes bands of 174 rows: 1000 rows are six bands, the last one short.
constexpr std::int32_t height = 1000;
constexpr std::size_t row_bytes = 3001;

void fill_row(std::int32_t y, std::uint8_t* out) {
    std::uint32_t noise = static_cast<std::uint32_t>(y) * 2654435761u;
    for (std::size_t i = 0; i < row_bytes; ++i) {
        noise = noise * 1664525u + 1013904223u;
        out[i] = static_cast<std::uint8_t>(i % 97 < 60 ? i / 7 + y : noise >> 24);
    }
}

std::vector<std::uint8_t> all_rows() {
    std::vector<std::uint8_t> rows(row_bytes * height);
    for (std::int32_t y = 0; y < height; ++y)
        fill_row(y, rows.data() + static_cast<std::size_t>(y) * row_bytes);
    return rows;
}

std::vector<std::uint8_t> inflated(const std::vector<std::uint8_t>& stream) {
    std::vector<std::uint8_t> out(row_bytes * height + 1);
    uLongf size = out.size();
    EXPECT_EQ(uncompress(out.data(), &size, stream.data(), stream.size()), Z_OK);
    out.resize(size);
    return out;
}

// Deflates the rows while another thread makes them final a few at a time; every row the
// deflater reads must be final by then.
std::vector<std::uint8_t> deflated_while_drawn(int level, std::int32_t threads) {
    Row_Progress progress(height);
    std::atomic<std::int32_t> final_rows = 0;
    std::atomic<bool> early = false;
    const Row_Filter filter = [&](std::int32_t y, std::uint8_t* out) {
        if (y >= final_rows.load())
            early = true;
        fill_row(y, out);
    };
    std::jthread drawing([&] {
        for (std::int32_t rows = 0; rows <= height; rows += 37) {
            final_rows = rows;
            progress.advance(rows);
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        final_rows = height;
        progress.advance(height);
    });
    std::vector<std::uint8_t> stream;
    deflate_rows(height, row_bytes, filter, {level, threads}, progress,
                 [&](std::span<const std::uint8_t> piece) {
                     stream.insert(stream.end(), piece.begin(), piece.end());
                 });
    EXPECT_FALSE(early);
    return stream;
}

TEST(Band_Deflate, joins_bands_into_one_stream_with_the_same_bytes_across_threads) {
    const std::vector<std::uint8_t> rows = all_rows();
    for (const int level : {0, 1, 5, 9}) {
        SCOPED_TRACE("level " + std::to_string(level));
        const std::vector<std::uint8_t> one = deflated_while_drawn(level, 1);
        EXPECT_TRUE(inflated(one) == rows);
        for (const std::int32_t threads : {2, 7})
            EXPECT_TRUE(deflated_while_drawn(level, threads) == one) << threads << " threads";
    }
}

TEST(Band_Deflate, stops_when_the_drawing_or_the_sink_fails_across_threads) {
    {
        // The first band's rows are final and go out; the drawing stops before the others.
        Row_Progress progress(height);
        progress.advance(200);
        std::int32_t pieces = 0;
        EXPECT_THROW(deflate_rows(height, row_bytes, fill_row, {6, 3}, progress,
                                  [&](std::span<const std::uint8_t>) {
                                      ++pieces;
                                      progress.abandon();
                                  }),
                     Input_Error);
        EXPECT_EQ(pieces, 1);
    }
    Row_Progress progress(height);
    progress.advance(height);
    EXPECT_THROW(deflate_rows(height, row_bytes, fill_row, {6, 3}, progress,
                              [](std::span<const std::uint8_t>) {
                                  throw std::runtime_error("disk full");
                              }),
                 std::runtime_error);
}

} // namespace
