// The last stage of the match entry: turns the outcome of the loop over
// start positions into the caller's result and offsets, and releases the
// work vector. The work vector goes whatever the outcome, and no slot past
// the caller's vector size is written. Tested by
// tests/matcher/entry_results_test.cpp.
#pragma once

#include <cstdint>

#include "matcher/match_entry_state.hpp"

namespace vestra::P_VESTRA_EXEC_STATIC {

// The result of execute_match: the pair count, EXEC_VECTOR_TOO_SMALL, or a
// negative EXEC_* code.
int32_t report_match_results(MATCH_ENTRY_STATE& state, MV_CLASS_POINTER<PD_MATCH_DATA> match_data,
                             const START_POSITION_OUTCOME& outcome);

}  // namespace vestra::P_VESTRA_EXEC_STATIC
