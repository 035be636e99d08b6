// The backtracking verbs the compiler knows: their names, one after the
// other with a 0 byte after each, the empty name first, and for each the
// opcode written without and with an argument (-1 where the form is not
// allowed). Built once on first use, the same for the whole run. Tested by
// tests/compiler/verbs_test.cpp.
#pragma once

#include <cstdint>

#include "memory/mv_array.hpp"
#include "memory/mv_class_pointer.hpp"
#include "memory/mv_static.hpp"
#include "records/engine_records.hpp"

namespace vestra::P_VESTRA_COMPILE_STATIC {

inline constexpr int32_t VERB_NAME_LENGTH_LIMIT = 255;

const MV_STATIC<MV_INTEGER_8_ARRAY>& verb_name_text();
const MV_STATIC<MV_CLASS_ARRAY<PD_VERBITEM>>& verb_table();
const MV_STATIC<int32_t>& verb_table_count();

}  // namespace vestra::P_VESTRA_COMPILE_STATIC
