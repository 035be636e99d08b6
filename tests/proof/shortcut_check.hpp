// The check that the test build of the matcher makes of every call of the
// match entry: the search runs with the start loop's studied shortcuts and
// the core's refuted steps off, then again, from the same arguments, with
// them on, and the two must
// agree on the result, on every slot of the offset vector and on the mark
// handed back; and the attempts made with them on must be those made with
// them off, each with the same start, the same count of entries towards
// the match limit and the same result, less some that ended in no match.
#pragma once

#include <string>

namespace vestra::SHORTCUT_PROOF {

// Told of each difference, described; by default it is written on
// standard error and the process aborts.
using DIFFERENCE_HANDLER = void (*)(const std::string& difference);
void set_difference_handler(DIFFERENCE_HANDLER handler);

// What the checks have seen since the process started.
struct CHECK_FIGURES {
    long searches = 0;
    long attempts_without = 0;
    long attempts_with = 0;
};
CHECK_FIGURES check_figures();

}  // namespace vestra::SHORTCUT_PROOF
