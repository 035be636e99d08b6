/*
 * Serves the opcode lengths as a run-time table, cut from 256 entries to the first `OPCODE_COUNT`.
 */
#include "records/opcodes.hpp"

#include <span>

#include "records/constant_table.hpp"

namespace vestra::P_VESTRA_TABLES_STATIC {

const MV_STATIC<MV_NATURAL_8_ARRAY>& opcode_length_table() {
    static ONCE<MV_STATIC<MV_NATURAL_8_ARRAY>> table;
    return constant_table_of(table, std::span(OPCODE_LENGTHS).first<OPCODE_COUNT>());
}

}  // namespace vestra::P_VESTRA_TABLES_STATIC
