// Whether an unlimited repeat of one character or character type may be
// made possessive, judged from the pattern text that follows it. It reads
// nothing past the pattern's NUL, and says yes only when the next item can
// match none of the characters the repeat takes. Tested by
// tests/compiler/auto_possessive_test.cpp.
#pragma once

#include <cstdint>

#include "memory/mv_class_pointer.hpp"
#include "memory/mv_pointer.hpp"
#include "records/engine_records.hpp"

namespace vestra::P_VESTRA_COMPILE_STATIC {

// 1 when the item after the quantifier (its text starts at `position`) can
// never match a character the repeated item at `previous_item` matches, so
// that giving characters back could never help; 0 otherwise, and for
// anything not recognised. Under OPT_FREE_SPACING in `options`, white space
// and comments before and after that item are skipped.
int32_t next_item_allows_possessive(MV_NATURAL_8_POINTER previous_item, int32_t utf8_mode,
                                    MV_NATURAL_8_POINTER position, int32_t options,
                                    MV_CLASS_POINTER<PD_COMPILE_DATA> compile_data);

}  // namespace vestra::P_VESTRA_COMPILE_STATIC
