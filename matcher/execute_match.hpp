// The matcher's entry: checks its arguments and the compiled pattern, sets
// up the match data, tries the permitted start positions and reports the
// match and its captures in the caller's offset vector. A call it refuses
// writes nothing there. Tested by tests/matcher/entry_checks_test.cpp and
// tests/matcher/entry_results_test.cpp.
#pragma once

#include <cstdint>

#include "matcher/exec_results.hpp"
#include "matcher/match_entry_state.hpp"
#include "memory/mv_class_pointer.hpp"
#include "memory/mv_pointer.hpp"
#include "records/engine_records.hpp"

namespace vestra {

// A call with null pattern, extra block and subject and this value as both
// subject length and start offset asks the core how much machine stack one
// of its levels takes.
inline constexpr int32_t STACK_PROBE_VALUE = -999;
// The levels of the backtracking core one attempt (one start position) may
// enter before it ends with EXEC_MATCH_LIMIT (-8): it bounds the
// exponential backtracking of nested repeats to a few seconds while leaving
// every practical pattern room. Tested by tests/driver/bounds_test.cpp
// (BacktrackingToTheMatchLimit) and tests/matcher/entry_results_test.cpp.
inline constexpr uint32_t DEFAULT_MATCH_LIMIT = 10000000;
// The nesting depth of the core's levels before EXEC_DEPTH_LIMIT (-21). As
// high as the match limit, so the machine-stack guard is what stops deep
// nesting in practice, with the same result. Tested by
// tests/matcher/core_test.cpp and tests/driver/bounds_test.cpp
// (DeepestLevelsOnALimitedStack).
inline constexpr uint32_t DEFAULT_MATCH_LIMIT_RECURSION = 10000000;

namespace P_VESTRA_EXEC_STATIC {

// Matches `compiled_pattern` once against `subject`, trying start positions
// from `start_offset` on. Returns the number of offset pairs filled (the
// whole match is pair 0), EXEC_VECTOR_TOO_SMALL when a capture did not fit,
// or a negative EXEC_* code. `capture_offsets` may be null when
// `capture_offsets_size` is 0; a null `extra_block` means none.
int32_t execute_match(MV_CLASS_POINTER<PD_COMPILED_PATTERN> compiled_pattern,
                      MV_CLASS_POINTER<PD_VESTRA_EXTRA> extra_block, MV_NATURAL_8_POINTER subject,
                      int32_t subject_length, int32_t start_offset, int32_t match_options,
                      MV_INTEGER_32_POINTER capture_offsets, int32_t capture_offsets_size);

// The state of one call made with these arguments, before any check.
MATCH_ENTRY_STATE entry_state_for(MV_CLASS_POINTER<PD_COMPILED_PATTERN> compiled_pattern,
                                  MV_CLASS_POINTER<PD_VESTRA_EXTRA> extra_block,
                                  MV_NATURAL_8_POINTER subject, int32_t subject_length,
                                  int32_t start_offset, int32_t match_options,
                                  MV_INTEGER_32_POINTER capture_offsets,
                                  int32_t capture_offsets_size);

// The checks and the set-up of a call, up to its loop over start positions:
// fills `state` and the zero-filled `match_data`. 0 when the loop can
// start, else the EXEC_* code the call returns. A work vector it allocates
// is the state's to release.
int32_t prepare_match(MATCH_ENTRY_STATE& state, MV_CLASS_POINTER<PD_MATCH_DATA> match_data);

}  // namespace P_VESTRA_EXEC_STATIC
}  // namespace vestra
