// The one way a constant table is made: built on first use into an owned
// array, put in a static cell, and handed out read-only from then on.
// Tested by tests/records/opcode_table_test.cpp and
// tests/records/tables_character_test.cpp.
#pragma once

#include "memory/mv_static.hpp"
#include "platform/once.hpp"

namespace vestra {

// The cell kept by `once`, holding what `build` returned on the first call.
template <class Array, class Build>
const MV_STATIC<Array>& constant_table(ONCE<MV_STATIC<Array>>& once, Build build) {
    return once.get([&build] {
        MV_STATIC<Array> cell;
        cell.put(build());
        return cell;
    });
}

// The same for a table that holds a copy of the constant `values`.
template <class Array, class Values>
const MV_STATIC<Array>& constant_table_of(ONCE<MV_STATIC<Array>>& once, const Values& values) {
    return constant_table(
        once, [&values] { return Array::make_from_values(values.begin(), values.end()); });
}

}  // namespace vestra
