// The loop of the match entry over start positions: the start-of-match
// shortcuts, one attempt of the core per permitted start position, and the
// choice of the next start position from the core's result. The start never
// moves back, and no attempt starts past the subject's end. Tested by
// tests/matcher/entry_start_test.cpp.
#pragma once

#include <cstdint>
#include <optional>

#include "matcher/core_codes.hpp"
#include "matcher/match_entry_state.hpp"

namespace vestra {

// The required-character search ends the search only when fewer bytes
// than this are left, unless the start study bounds every attempt it
// would pass over: the attempts before are made, as one may end in a limit.
inline constexpr int32_t REQUIRED_CHAR_SCAN_LIMIT = 1000;

// What the core's result of an attempt at one start position decides.
struct NEXT_START {
    bool ends_search = false;
    int32_t rc = 0;                          // the loop's result when it ends
    int32_t start = 0;                       // the next start position otherwise
    std::optional<int32_t> ignore_skip_arg;  // the match data's new value, if it changes
};

namespace P_VESTRA_EXEC_STATIC {

// The next start after an attempt at `start` returned `rc`; `skip_target`
// is where a skip verb asked the search to go on (the match data's
// `start_match_ptr`), read only for CORE_SKIP.
inline NEXT_START next_start_after(int32_t rc, int32_t start, int32_t skip_target) {
    switch (rc) {
        case CORE_SKIP_TO_MARK:
            return {false, rc, start, 1};
        case CORE_SKIP:
            // A skip only ever moves the search forward; one that does not (a
            // skip verb inside a lookbehind can point behind the start) counts
            // as no match here.
            if (skip_target > start) return {false, rc, skip_target, std::nullopt};
            [[fallthrough]];
        case CORE_NO_MATCH:
        case CORE_PRUNE:
        case CORE_THEN:
            return {false, rc, start + 1, 0};
        case CORE_COMMIT:
            return {true, CORE_NO_MATCH, start, std::nullopt};
        default:
            return {true, rc, start, std::nullopt};
    }
}

// Runs the loop for a call whose set-up is done.
START_POSITION_OUTCOME try_start_positions(const MATCH_ENTRY_STATE& state,
                                           MV_CLASS_POINTER<PD_MATCH_DATA> match_data);

}  // namespace P_VESTRA_EXEC_STATIC
}  // namespace vestra
