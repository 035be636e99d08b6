// Character classes, singly and repeated, and the repeat suffix that
// classes and back references share.
#include "matcher/repeat_body.hpp"
#include "matcher/start_study.hpp"
#include "records/character_tables.hpp"

namespace vestra::P_VESTRA_EXEC_STATIC {

namespace {

// A class item: the test of its map and its repeat.
struct CLASS_ITEM {
    BYTE_MAP_TEST in_class;
    REPEAT_BOUNDS bounds;
};

// The suffixes without a minimum and a maximum.
constexpr int32_t KIND_SUFFIX_LENGTH =
    shared_length<REPEAT_ZERO_OR_MORE, REPEAT_ZERO_OR_MORE_LAZY, REPEAT_ONE_OR_MORE,
                  REPEAT_ONE_OR_MORE_LAZY, REPEAT_OPTIONAL, REPEAT_OPTIONAL_LAZY>();

// The class item at `code`, which moves past it and its suffix. A negated
// class comes with its map already inverted: both opcodes test the map
// alike.
CLASS_ITEM class_item_at(CORE_POSITION& code) {
    BYTE_MAP_TEST in_class{class_map_of(code)};
    code = code.plus(CLASS_ITEM_LENGTH);
    return {in_class, suffix_repeat_bounds(code)};
}

bool is_single(const REPEAT_BOUNDS& bounds) { return bounds.minimum == 1 && bounds.maximum == 1; }

}  // namespace

REPEAT_BOUNDS suffix_repeat_bounds(CORE_POSITION& code) {
    uint8_t suffix = code.item();
    if (suffix >= REPEAT_ZERO_OR_MORE && suffix <= REPEAT_OPTIONAL_LAZY) {
        code = code.plus(KIND_SUFFIX_LENGTH);
        return repeat_bounds_of_kind(suffix - REPEAT_ZERO_OR_MORE);
    }
    if (suffix != REPEAT_RANGE && suffix != REPEAT_RANGE_LAZY) return SINGLE_REPETITION;
    auto minimum = static_cast<int32_t>(range_minimum_of(code));
    auto maximum = static_cast<int32_t>(range_maximum_of(code));
    code = code.plus(RANGE_ITEM_LENGTH);
    return {minimum, maximum == 0 ? UNLIMITED_REPEAT_COUNT : maximum, suffix == REPEAT_RANGE_LAZY,
            false};
}

// A class that is not repeated is one test of its map.
STEP match_class(CORE_FRAME& frame) {
    CLASS_ITEM item = class_item_at(frame.code);
    if (is_single(item.bounds)) return take_or_fail(frame, byte_repetition(item.in_class));
    return run_repeat(frame, item.bounds, item.in_class);
}

ONE_BYTE_ITEM class_byte_item(CORE_POSITION code) {
    CLASS_ITEM item = class_item_at(code);
    return {BYTE_SET::of_test(item.in_class), item.bounds, code};
}

}  // namespace vestra::P_VESTRA_EXEC_STATIC
