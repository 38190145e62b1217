#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>

#include "row_progress.h"

// Fills out (filtered_row_bytes of it) with row y as the stream holds it. Called from several
// threads at once, for different rows, and only for rows that are final.
using Row_Filter = std::function<void(std::int32_t y, std::uint8_t* out)>;

// Receives the stream in order, a piece at a time, on the thread that called deflate_rows.
using Stream_Sink = std::function<void(std::span<const std::uint8_t>)>;

struct Deflate_Settings {
    int level = 6;            // zlib's 0 (stored) to 9
    std::int32_t threads = 1; // workers; the bytes do not depend on it
};

// Deflates the rows of a picture as one zlib stream, in bands of rows fixed by the row size
// alone, each band on whichever worker is free: a band is a raw deflate stream of its own,
// primed with the 32 KiB of rows before it and ended by a sync flush (the last by the stream's
// end), so that the bands joined are one stream whose checksum is their Adler-32s combined.
// Every thread count writes the same bytes. A band is deflated once progress says its rows are
// final, and at most two bands more than there are workers wait to be written, so that memory
// stays about a MiB a worker.
// Throws Input_Error when a worker cannot run, memory runs out or progress is abandoned;
// whatever the sink throws stops the workers and goes on to the caller.
void deflate_rows(std::int32_t height,
                  std::size_t filtered_row_bytes,
                  const Row_Filter& filter,
                  const Deflate_Settings& settings,
                  Row_Progress& progress,
                  const Stream_Sink& sink);
