// Character classes, singly and repeated, and the repeat suffix that
// classes and back references share.
#include "matcher/repeat_body.hpp"
#include "records/character_tables.hpp"

namespace vestra::P_VESTRA_EXEC_STATIC {

REPEAT_BOUNDS suffix_repeat_bounds(CORE_POSITION& code) {
    uint8_t suffix = code.item();
    if (suffix >= REPEAT_ZERO_OR_MORE && suffix <= REPEAT_OPTIONAL_LAZY) {
        code = code.plus(1);
        return repeat_bounds_of_kind(suffix - REPEAT_ZERO_OR_MORE);
    }
    if (suffix != REPEAT_RANGE && suffix != REPEAT_RANGE_LAZY) return SINGLE_REPETITION;
    auto minimum = static_cast<int32_t>(get_2_bytes(code, 1));
    auto maximum = static_cast<int32_t>(get_2_bytes(code, 3));
    code = code.plus(5);
    return {minimum, maximum == 0 ? UNLIMITED_REPEAT_COUNT : maximum, suffix == REPEAT_RANGE_LAZY,
            false};
}

// A negated class comes with its map already inverted: both opcodes test
// the map alike.
STEP match_class(CORE_FRAME& frame) {
    BYTE_MAP_TEST in_class{frame.code.plus(1)};
    frame.code = frame.code.plus(1 + CLASS_MAP_SIZE);
    REPEAT_BOUNDS bounds = suffix_repeat_bounds(frame.code);
    return run_repeat(frame, bounds, in_class);
}

}  // namespace vestra::P_VESTRA_EXEC_STATIC
