// The matcher's two newline questions, asked under the newline convention
// that the match entry put into the match data: does a newline start at a
// subject position, and does one end just before it. Neither reads a byte
// outside the subject. Tested by tests/matcher/entry_newlines_test.cpp.
#pragma once

#include "memory/mv_class_pointer.hpp"
#include "memory/mv_pointer.hpp"
#include "records/engine_records.hpp"

namespace vestra::P_VESTRA_EXEC_STATIC {

// True when a whole newline lies at `position`, before the subject end.
// Under the conventions of several newlines the length of the one found is
// left in the match data's `nllen`.
bool newline_at_position(MV_CLASS_POINTER<PD_MATCH_DATA> match_data, MV_NATURAL_8_POINTER position,
                         bool utf);

// True when a whole newline ends just before `position`, after the subject
// start; leaves the length found in `nllen` as above.
bool newline_before_position(MV_CLASS_POINTER<PD_MATCH_DATA> match_data,
                             MV_NATURAL_8_POINTER position, bool utf);

// The split-newline rule at `position`, a position inside the subject: when
// partial matching is on and the subject ends with the first byte of a
// two-byte newline there, sets `hitend`. True when the calling level must
// then return EXEC_PARTIAL (hard partial mode).
bool split_newline_ends_match(MV_CLASS_POINTER<PD_MATCH_DATA> match_data,
                              MV_NATURAL_8_POINTER position);

}  // namespace vestra::P_VESTRA_EXEC_STATIC
