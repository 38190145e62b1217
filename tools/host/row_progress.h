#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

// How many of a picture's rows, counted from the top, are final: drawing has left them for
// good, so that they may be compressed while the rows below are still being drawn. The drawing
// thread moves it forward; writer threads wait on it.
class Row_Progress {
public:
    explicit Row_Progress(std::int32_t height) : height_(height) {}
    Row_Progress(const Row_Progress&) = delete;
    Row_Progress& operator=(const Row_Progress&) = delete;

    // Rows [0, rows) are final (a smaller count than before changes nothing).
    void advance(std::int32_t rows);
    // Nothing more will be drawn, because the drawing failed: every waiter gives up.
    void abandon();

    // Blocks until rows [0, rows) are final; false when the drawing was abandoned first.
    bool wait_for(std::int32_t rows);

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::int32_t height_;
    std::int32_t final_ = 0;
    bool abandoned_ = false;
};
