/*
 * Compresses rows into one zlib stream on several threads, band by band. Each worker claims the
 * next band, waits until its rows are drawn, filters and deflates them without a header, and
 * leaves the result in a slot. The calling thread takes the bands in order, adds the zlib header
 * and checksum, and passes the pieces to the sink. One mutex and one condition variable guard the
 * slots and counters, and the number of slots limits how far workers run ahead of the writer. A
 * worker's failure is kept as text and thrown in the calling thread.
 */
#include "band_deflate.h"

#include <algorithm>
#include <array>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <new>
#include <string>
#include <system_error>
#include <thread>
#include <vector>
#include <zlib.h>

#include "failure.h"

namespace {

// Large enough that priming each band with the window before it costs little, small enough
// that a 2000-pixel-wide picture still makes a band for every worker, that the first band is
// ready to write soon after its rows are drawn, and that a worker holds little more than a MiB
// (the band's rows, what it deflates to and zlib's own 270 KiB).
constexpr std::size_t band_bytes = std::size_t{1} << 19;
// The farthest back a deflate match can reach, and the window that -15 asks for in deflateInit2;
// the two must agree.
constexpr std::size_t window_bytes = 32768;

// adler covers this band's filtered rows alone, starting from 1, the checksum of no bytes.
// input_bytes is their length before compression, which joining the checksums needs.
struct Deflated_Band {
    std::vector<std::uint8_t> bytes;
    uLong adler = 1;
    std::size_t input_bytes = 0;
    bool ready = false;
};

// The two bytes zlib itself puts before a stream deflated at level with a 32 KiB window.
std::array<std::uint8_t, 2> zlib_header(int level) {
    const unsigned level_flags = level < 2 ? 0 : level < 6 ? 1 : level == 6 ? 2 : 3;
    // The header read as one 16-bit number must be a multiple of 31. Level 6 gives 0x7880, which
    // leaves 3, so 28 is added and the bytes are 78 9c.
    unsigned header = (Z_DEFLATED + ((15 - 8) << 4)) << 8 | level_flags << 6;
    header += 31 - header % 31;
    return {static_cast<std::uint8_t>(header >> 8), static_cast<std::uint8_t>(header)};
}

class Band_Work {
public:
    // row_bytes must not be zero. Rows of 8001 bytes give 65 to a band, so 1000 rows make 16
    // bands, the last with 25 rows. The members are initialized in the order they are declared,
    // and the later ones depend on the earlier.
    Band_Work(std::int32_t height,
              std::size_t row_bytes,
              const Row_Filter& filter,
              const Deflate_Settings& settings,
              Row_Progress& progress)
        : height_(height), row_bytes_(row_bytes), filter_(filter), settings_(settings),
          progress_(progress),
          band_rows_(static_cast<std::int32_t>(std::max<std::size_t>(1, band_bytes / row_bytes))),
          bands_((height + band_rows_ - 1) / band_rows_),
          in_flight_(static_cast<std::size_t>(settings.threads) + 2), slots_(in_flight_) {}

    std::int32_t bands() const noexcept { return bands_; }

    // A worker's life: takes the next band while there is room for its result.
    void work() {
        Worker_State state;
        if (deflateInit2(&state.stream, settings_.level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) !=
            Z_OK) {
            fail("cannot start the compressor: out of memory");
            return;
        }
        try {
            for (;;) {
                std::int32_t band = 0;
                {
                    std::unique_lock lock(mutex_);
                    // With six slots, band 6 waits until band 0 has been taken, because both use
                    // slot 0.
                    changed_.wait(lock, [&] {
                        return stopped_ || next_ >= bands_ ||
                               static_cast<std::size_t>(next_ - written_) < in_flight_;
                    });
                    if (stopped_ || next_ >= bands_)
                        break;
                    band = next_++;
                }
                // Runs without the lock, so that bands are compressed side by side.
                Deflated_Band result = deflate_band(band, state);
                const std::lock_guard lock(mutex_);
                slots_[slot(band)] = std::move(result);
                changed_.notify_all();
            }
        } catch (const std::bad_alloc&) {
            // An exception leaving a thread's function would end the process, so it is turned into
            // text for take() to throw.
            fail("out of memory");
        } catch (const std::exception& error) {
            fail(error.what());
        }
        deflateEnd(&state.stream);
    }

    // Waits for band, the next one to write; throws Input_Error when a worker failed.
    Deflated_Band take(std::int32_t band) {
        // Must be called for bands 0, 1, 2 and so on, since a slot is known to hold this band only
        // when all before it were taken. A band that is ready is still returned after a failure
        // elsewhere.
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return !failure_.empty() || slots_[slot(band)].ready; });
        if (!slots_[slot(band)].ready)
            throw Input_Error(failure_);
        Deflated_Band result = std::move(slots_[slot(band)]);
        // The slot is cleared before written_ grows, as that lets a worker claim the band that
        // uses it next.
        slots_[slot(band)] = {};
        ++written_;
        changed_.notify_all();
        return result;
    }

    void stop() {
        const std::lock_guard lock(mutex_);
        stopped_ = true;
        changed_.notify_all();
    }

    // The first reason is kept, as later ones may only follow from it. why must not be empty:
    // take() knows a failure by its text.
    void fail(const std::string& why) {
        const std::lock_guard lock(mutex_);
        if (failure_.empty())
            failure_ = why;
        stopped_ = true;
        changed_.notify_all();
    }

private:
    struct Worker_State {
        z_stream stream{};
        std::vector<std::uint8_t> rows;
        std::vector<std::uint8_t> window;
    };

    std::size_t slot(std::int32_t band) const noexcept {
        return static_cast<std::size_t>(band) % in_flight_;
    }

    // Workers call filter_ at the same time, and some rows are filtered twice, so it must give the
    // same bytes for a row each time.
    void filter_rows(std::int32_t first, std::int32_t end, std::vector<std::uint8_t>& out) const {
        out.resize(static_cast<std::size_t>(end - first) * row_bytes_);
        for (std::int32_t y = first; y < end; ++y)
            filter_(y, out.data() + static_cast<std::size_t>(y - first) * row_bytes_);
    }

    Deflated_Band deflate_band(std::int32_t band, Worker_State& state) {
        const std::int32_t first = band * band_rows_;
        const std::int32_t end = std::min(height_, first + band_rows_);
        const bool last = band == bands_ - 1;
        if (!progress_.wait_for(end))
            throw Input_Error("the drawing stopped");
        z_stream& stream = state.stream;
        if (deflateReset(&stream) != Z_OK)
            throw Input_Error("the compressor failed");
        // The rows before the band, filtered again, are what a reader's window holds when it
        // gets here: matches into them cost the band nothing to find.
        if (first > 0) {
            // Rounded up to whole rows: at 8001 bytes a row, five rows make 40005 bytes, of which
            // the last 32768 are used.
            const auto primer_rows =
                    static_cast<std::int32_t>((window_bytes + row_bytes_ - 1) / row_bytes_);
            filter_rows(std::max(0, first - primer_rows), first, state.window);
            const std::size_t primer = std::min(window_bytes, state.window.size());
            // Must come after the reset and before the first deflate call. A reader needs no
            // notice of it, having just decoded these same bytes.
            if (deflateSetDictionary(&stream, state.window.data() + state.window.size() - primer,
                                     static_cast<uInt>(primer)) != Z_OK)
                throw Input_Error("the compressor failed");
        }
        filter_rows(first, end, state.rows);
        Deflated_Band result;
        result.input_bytes = state.rows.size();
        result.adler = adler32_z(1, state.rows.data(), state.rows.size());
        // Most bands deflate to a small part of their rows: the buffer grows only for those that
        // do not, up to what deflateBound allows for.
        result.bytes.resize(state.rows.size() / 8 + 1024);
        stream.next_in = state.rows.data();
        stream.avail_in = static_cast<uInt>(state.rows.size());
        std::size_t produced = 0;
        for (;;) {
            stream.next_out = result.bytes.data() + produced;
            stream.avail_out = static_cast<uInt>(result.bytes.size() - produced);
            // A sync flush ends the band on a whole byte without closing the stream, so the next
            // band can follow directly. Only the last band closes it.
            const int status = deflate(&stream, last ? Z_FINISH : Z_SYNC_FLUSH);
            produced = result.bytes.size() - stream.avail_out;
            // A full buffer may mean that output is still waiting, so an unfinished stream counts
            // as flushed only when room is left.
            if (status == Z_STREAM_END || (!last && status == Z_OK && stream.avail_out > 0))
                break;
            if (status != Z_OK && status != Z_BUF_ERROR)
                throw Input_Error("the compressor failed");
            result.bytes.resize(result.bytes.size() * 2);
        }
        result.bytes.resize(produced);
        result.ready = true;
        return result;
    }

    const std::int32_t height_;
    const std::size_t row_bytes_;
    const Row_Filter& filter_;
    const Deflate_Settings settings_;
    Row_Progress& progress_;
    const std::int32_t band_rows_;
    const std::int32_t bands_;
    const std::size_t in_flight_;

    // Guards the members declared below it. next_ - written_ stays between 0 and in_flight_.
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Deflated_Band> slots_;
    std::int32_t next_ = 0;
    std::int32_t written_ = 0;
    bool stopped_ = false;
    std::string failure_;
};

void write_bands(Band_Work& work, int level, const Stream_Sink& sink) {
    const std::array<std::uint8_t, 2> header = zlib_header(level);
    uLong adler = adler32(0, nullptr, 0);
    std::vector<std::uint8_t> piece;
    for (std::int32_t band = 0; band < work.bands(); ++band) {
        const Deflated_Band deflated = work.take(band);
        // Bands must be joined in stream order, and the length is that of the second part, before
        // compression.
        adler = adler32_combine(adler, deflated.adler, static_cast<z_off_t>(deflated.input_bytes));
        piece.clear();
        if (band == 0)
            piece.insert(piece.end(), header.begin(), header.end());
        piece.insert(piece.end(), deflated.bytes.begin(), deflated.bytes.end());
        // The checksum ends the stream, highest byte first. A picture of one band gets header,
        // data and checksum in a single piece.
        if (band == work.bands() - 1)
            for (const int shift : {24, 16, 8, 0})
                piece.push_back(static_cast<std::uint8_t>(adler >> shift));
        sink(piece);
    }
}

} // namespace

// settings.threads must be at least 1, or take() would wait for a band nobody makes.
void deflate_rows(std::int32_t height,
                  std::size_t filtered_row_bytes,
                  const Row_Filter& filter,
                  const Deflate_Settings& settings,
                  Row_Progress& progress,
                  const Stream_Sink& sink) {
    Band_Work work(height, filtered_row_bytes, filter, settings, progress);
    // Declared after work, so that the threads are joined before the object they use is destroyed.
    std::vector<std::jthread> workers;
    try {
        for (std::int32_t i = 0; i < settings.threads; ++i)
            workers.emplace_back([&work] { work.work(); });
        write_bands(work, settings.level, sink);
    } catch (const std::system_error&) {
        work.fail("cannot start a thread");
        workers.clear();
        throw Input_Error("cannot start a thread to compress with");
    } catch (...) {
        // Without this, workers waiting for room would never leave and joining them would hang.
        work.stop();
        throw;
    }
}
