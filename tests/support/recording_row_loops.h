#pragma once

#include <map>
#include <string>

#include "pixels/row_loops.h"

// While it lives, every writer uses a table whose entries note their own name ("rgb32.store",
// "index8.copy_hatched", ...) and how often they ran, then run the entry of the table that was
// in use before, which is put back at the end. So a test sees which loop a writer really ran:
// a writer that walked its rows without the table, or with another entry, shows as such.
class Recording_Row_Loops {
public:
    Recording_Row_Loops();
    ~Recording_Row_Loops();
    Recording_Row_Loops(const Recording_Row_Loops&) = delete;
    Recording_Row_Loops& operator=(const Recording_Row_Loops&) = delete;

    // Entry name to number of calls since the last clear.
    const std::map<std::string, int>& ran() const { return ran_; }
    void clear() { ran_.clear(); }

private:
    const Row_Loops& inner_;
    std::map<std::string, int> ran_;
};
