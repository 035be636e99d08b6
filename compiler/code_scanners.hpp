// Walkers over compiled code: the step from branch to branch, forward
// searches for one item, the questions the start-of-match study asks about
// how every branch of a group begins, and the one writer, which mends call
// offsets before code is moved. The searches stop at END_OF_PATTERN and
// write nothing; the study answers no for any item it does not know.
// Tested by tests/compiler/scanner_test.cpp.
#pragma once

#include <cstdint>

#include "memory/mv_class_pointer.hpp"
#include "memory/mv_pointer.hpp"
#include "records/compiled_pattern_format.hpp"
#include "records/engine_records.hpp"

namespace vestra::P_VESTRA_COMPILE_STATIC {

// The first RECURSIVE_CALL at or after `code`; null at END_OF_PATTERN.
MV_NATURAL_8_POINTER find_recursion_item(MV_NATURAL_8_POINTER code, int32_t utf8_mode);

// The first capturing opener numbered `number` at or after `code`, or, for a
// negative `number`, the first LOOKBEHIND_STEP_BACK; null at END_OF_PATTERN.
MV_NATURAL_8_POINTER find_group_by_number(MV_NATURAL_8_POINTER code, int32_t utf8_mode,
                                          int32_t number);

// The first item at or after `code` that can begin a match; conditions and
// callouts are always passed over, negative and lookbehind assertions and
// word boundaries only when `skip_assertions` is non-zero.
MV_NATURAL_8_POINTER first_significant_item(MV_NATURAL_8_POINTER code, int32_t skip_assertions);

// The character every branch of the group at `code` must begin with; its
// flags (0 or CHAR_FLAG_CASELESS) go to `flags_out`, CHAR_FLAGS_NONE and a
// result of 0 when there is none.
uint32_t asserted_first_char(MV_NATURAL_8_POINTER code, MV_INTEGER_32_POINTER flags_out,
                             int32_t in_assertion);

// 1 when every branch of the group at `code` can match only at the start
// offset.
int32_t is_always_anchored(MV_NATURAL_8_POINTER code, int32_t bracket_map,
                           MV_CLASS_POINTER<PD_COMPILE_DATA> compile_data, int32_t atomic_depth);

// 1 when every branch of the group at `code` can match only at the subject
// start or just after a newline.
int32_t always_starts_at_line_start(MV_NATURAL_8_POINTER code, int32_t bracket_map,
                                    MV_CLASS_POINTER<PD_COMPILE_DATA> compile_data,
                                    int32_t atomic_depth);

// Called before the code from `group` to the current end (marked by an
// END_OF_PATTERN) moves `shift` bytes up: adds the shift to every call
// offset and forward-reference entry (those made since `saved_hwm`) that
// points into the moving stretch. Two rules make that exact: the stretch
// runs to the end of the code compiled so far, so every entry at or after
// `group` lies in it; and `saved_hwm` was taken no later than `group`'s
// start, so a call in the stretch without an entry is one to a group
// before it.
void shift_recursion_offsets(MV_NATURAL_8_POINTER group, int32_t shift, int32_t utf8_mode,
                             MV_CLASS_POINTER<PD_COMPILE_DATA> compile_data,
                             MV_NATURAL_8_POINTER saved_hwm);

// Moves the code from `from` up to `end` `shift` bytes up, after mending as
// shift_recursion_offsets does what points into it; the END_OF_PATTERN this
// writes at `end` to bound the search lies in the moved code or the gap
// afterwards.
void move_code_up(MV_NATURAL_8_POINTER from, MV_NATURAL_8_POINTER end, int32_t shift,
                  MV_CLASS_POINTER<PD_COMPILE_DATA> compile_data, MV_NATURAL_8_POINTER saved_hwm);

// The opener and closing item that wrap_in_group adds.
inline constexpr int32_t GROUP_WRAPPER_LENGTH =
    shared_length<NON_CAPTURING_GROUP, ATOMIC_GROUP>() + opcode_length(GROUP_END);

// Puts the code from `start` up to `end` in a group of its own, opened by
// `opener` (non-capturing or atomic), moving it up as move_code_up does;
// returns the end of the group. The caller has made the room.
MV_NATURAL_8_POINTER wrap_in_group(MV_NATURAL_8_POINTER start, MV_NATURAL_8_POINTER end,
                                   uint8_t opener, MV_CLASS_POINTER<PD_COMPILE_DATA> compile_data,
                                   MV_NATURAL_8_POINTER saved_hwm);

}  // namespace vestra::P_VESTRA_COMPILE_STATIC
