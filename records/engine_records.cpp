/*
 * Builds an unbound verb row by filling its three setterless fields directly, unchecked.
 */
#include "records/engine_records.hpp"

namespace vestra {

PD_VERBITEM PD_VERBITEM::make_from_values(int32_t len, int32_t op, int32_t op_arg) {
    PD_VERBITEM item = make();
    item.len = len;
    item.op = op;
    item.op_arg = op_arg;
    return item;
}

}  // namespace vestra
