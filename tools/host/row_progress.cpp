/*
 * Lets threads wait for a picture's rows, one mutex guarding the count and the flag.
 */
#include "row_progress.h"

#include <algorithm>

void Row_Progress::advance(std::int32_t rows) {
    {
        const std::lock_guard lock(mutex_);
        final_ = std::max(final_, std::min(rows, height_));
    }
    changed_.notify_all();
}

void Row_Progress::abandon() {
    {
        const std::lock_guard lock(mutex_);
        abandoned_ = true;
    }
    changed_.notify_all();
}

bool Row_Progress::wait_for(std::int32_t rows) {
    std::unique_lock lock(mutex_);
    rows = std::min(rows, height_);
    changed_.wait(lock, [&] { return abandoned_ || final_ >= rows; });
    // Rows already final still count after abandon: with 10 final, waiting for 8 succeeds.
    return final_ >= rows;
}
