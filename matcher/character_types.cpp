// The character types, singly and in every repeat form: digits, white
// space and word characters through the character-type table, the dot,
// any byte, line breaks, and horizontal and vertical white space.
#include <array>
#include <initializer_list>
#include <optional>

#include "matcher/matcher_newlines.hpp"
#include "matcher/repeat_body.hpp"
#include "matcher/start_study.hpp"
#include "records/character_tables.hpp"
#include "records/compiled_pattern_format.hpp"
#include "records/newline_tests.hpp"

namespace vestra::P_VESTRA_EXEC_STATIC {

namespace {

using BYTE_MAP = std::array<uint8_t, 32>;

constexpr BYTE_MAP byte_map_of(std::initializer_list<uint8_t> members, bool negated) {
    BYTE_MAP map{};
    for (uint8_t byte : members)
        map[byte >> 3] = static_cast<uint8_t>(map[byte >> 3] | 1 << (byte & 7));
    if (negated)
        for (uint8_t& byte : map) byte = static_cast<uint8_t>(~byte);
    return map;
}

// The white-space code points that fit in a byte.
constexpr std::initializer_list<uint8_t> HORIZONTAL_SPACE_BYTES = {0x09, 0x20, 0xA0};
constexpr std::initializer_list<uint8_t> VERTICAL_SPACE_BYTES = {LF, VT, FF, CR, NEL};

// The sets of NON_HORIZONTAL_SPACE to VERTICAL_SPACE, in opcode order.
constexpr std::array<BYTE_MAP, 4> SPACE_SET_MAPS = {
    byte_map_of(HORIZONTAL_SPACE_BYTES, true), byte_map_of(HORIZONTAL_SPACE_BYTES, false),
    byte_map_of(VERTICAL_SPACE_BYTES, true), byte_map_of(VERTICAL_SPACE_BYTES, false)};

BYTE_MAP_TEST space_set_test(uint8_t type) {
    return {MV_NATURAL_8_POINTER::make_from_pointer(
        SPACE_SET_MAPS[type - NON_HORIZONTAL_SPACE].data())};
}

// A type of the character-type table: the bytes whose entry has `bit`, or,
// for the negated type, those whose entry lacks it.
struct CTYPE_TEST {
    MV_NATURAL_8_POINTER ctypes;
    uint8_t bit;
    bool negated;

    bool operator()(uint8_t byte) const { return ((ctypes.item_at(byte) & bit) != 0) != negated; }
};

// NON_DIGIT_CHAR to WORD_CHAR come in pairs, the negated type first.
CTYPE_TEST ctype_test(PD_MATCH_DATA_HANDLE match_data, uint8_t type) {
    constexpr std::array<uint8_t, 3> bits = {CTYPE_DIGIT, CTYPE_SPACE, CTYPE_WORD};
    int32_t pair = type - NON_DIGIT_CHAR;
    return {match_data.ctypes(), bits[static_cast<size_t>(pair / 2)], pair % 2 == 0};
}

// The dot without dot-all: any byte at which no newline starts.
struct NOT_NEWLINE_REPETITION : GIVES_BACK_ONE_BYTE {
    TAKEN take(CORE_FRAME& frame) const {
        MV_CLASS_POINTER<PD_MATCH_DATA> match_data = frame.match_data.pointer();
        if (newline_at_position(match_data, frame.subject, false)) return TAKEN::REFUSED;
        if (split_newline_ends_match(match_data, frame.subject)) return TAKEN::PARTIAL;
        frame.subject = frame.subject.plus(1);
        return TAKEN::ONE;
    }
};

// Without partial matching no newline is cut off by the subject's end,
// and the dot takes a run of the positions at which no newline starts:
// whether one does depends on the position alone, as for a byte test.
struct NOT_NEWLINE_SCAN : NOT_NEWLINE_REPETITION {
    MV_CLASS_POINTER<PD_MATCH_DATA> match_data;

    int32_t run_length(MV_NATURAL_8_POINTER at, int32_t limit) const {
        int32_t taken = 0;
        while (taken < limit && !newline_at_position(match_data, at.plus(taken), false)) ++taken;
        return taken;
    }
};

// Under a newline of one fixed byte the dot is a byte test: no newline is
// longer, and none can be cut off by the subject's end.
bool newline_is_one_fixed_byte(PD_MATCH_DATA_HANDLE match_data) {
    return match_data.nltype() == NEWLINE_TYPE_FIXED && match_data.nllen() == 1;
}

uint8_t newline_byte(PD_MATCH_DATA_HANDLE match_data) { return match_data.nl().item_at(0); }

struct NOT_BYTE_TEST {
    uint8_t refused;

    bool operator()(uint8_t byte) const { return byte != refused; }
};

struct ANY_BYTE_REPETITION : GIVES_BACK_ONE_BYTE {
    static constexpr bool TAKES_ANY_BYTE = true;

    static TAKEN take(CORE_FRAME& frame) {
        frame.subject = frame.subject.plus(1);
        return TAKEN::ONE;
    }
    static int32_t run_length(MV_NATURAL_8_POINTER, int32_t limit) { return limit; }
};

// One line break: CR LF together, CR, LF, and unless only those count,
// VT, FF and NEL. A CR that ends the subject ends a greedy run: no LF can
// follow it there.
struct LINE_BREAK_REPETITION {
    bool crlf_only;

    TAKEN take(CORE_FRAME& frame) const {
        uint8_t byte = frame.subject.item();
        bool other_break = byte == VT || byte == FF || byte == NEL;
        if (byte != CR && byte != LF && (crlf_only || !other_break)) return TAKEN::REFUSED;
        frame.subject = frame.subject.plus(1);
        if (byte != CR) return TAKEN::ONE;
        if (frame.at_subject_end()) return TAKEN::LAST;
        if (frame.subject.item() == LF) frame.subject = frame.subject.plus(1);
        return TAKEN::ONE;
    }
    // A CR LF pair is given back whole.
    static void give_back(CORE_FRAME& frame, CORE_POSITION run_start) {
        frame.subject = frame.subject.minus(1);
        if (frame.subject.address() > run_start.address() && frame.subject.item() == LF &&
            frame.subject.item_at(-1) == CR)
            frame.subject = frame.subject.minus(1);
    }
};

LINE_BREAK_REPETITION line_break_repetition(const CORE_FRAME& frame) {
    return {frame.match_data.bsr_anycrlf() != 0};
}

// A type byte that names no character type.
struct BAD_TYPE_REPETITION : GIVES_BACK_ONE_BYTE {
    static TAKEN take(CORE_FRAME&) { return TAKEN::BAD_ITEM; }
};

// Calls `use` with the byte test of character type `type`, when the one
// byte at a position decides it; false when none does.
template <class USE>
bool with_byte_test(PD_MATCH_DATA_HANDLE match_data, uint8_t type, USE use) {
    switch (type) {
        case NON_DIGIT_CHAR:
        case DIGIT_CHAR:
        case NON_SPACE_CHAR:
        case SPACE_CHAR:
        case NON_WORD_CHAR:
        case WORD_CHAR:
            use(ctype_test(match_data, type));
            return true;
        case ANY_BUT_NEWLINE:
            if (!newline_is_one_fixed_byte(match_data)) return false;
            use(NOT_BYTE_TEST{newline_byte(match_data)});
            return true;
        case NON_HORIZONTAL_SPACE:
        case HORIZONTAL_SPACE:
        case NON_VERTICAL_SPACE:
        case VERTICAL_SPACE:
            use(space_set_test(type));
            return true;
        default:
            return false;
    }
}

// Calls `run` with the repetition of character type `type`.
template <class RUN>
STEP with_type_repetition(CORE_FRAME& frame, uint8_t type, RUN run) {
    STEP step{};
    if (with_byte_test(frame.match_data, type,
                       [&](const auto& test) { step = run(byte_repetition(test)); }))
        return step;
    switch (type) {
        case ANY_BUT_NEWLINE:
            if (frame.match_data.partial() == PARTIAL_MODE_OFF)
                return run(NOT_NEWLINE_SCAN{{}, frame.match_data.pointer()});
            return run(NOT_NEWLINE_REPETITION{});
        case ANY_CHAR:
        case ANY_BYTE:
            return run(ANY_BYTE_REPETITION{});
        case ANY_LINE_BREAK:
            return run(line_break_repetition(frame));
        default:
            return run(BAD_TYPE_REPETITION{});
    }
}

// The bytes a repetition of type `type` may take, when it takes one: by
// its byte test, or, for the dot under a newline of several bytes and for
// the types of any byte, every byte (the dot takes one where no newline
// starts, which the position's next bytes decide).
std::optional<BYTE_SET> one_byte_type_bytes(PD_MATCH_DATA_HANDLE match_data, uint8_t type) {
    BYTE_SET bytes;
    if (with_byte_test(match_data, type,
                       [&bytes](const auto& test) { bytes = BYTE_SET::of_test(test); }))
        return bytes;
    if (type == ANY_BUT_NEWLINE || type == ANY_CHAR || type == ANY_BYTE) return BYTE_SET::all();
    return std::nullopt;
}

// Every character type but a property test is its type byte alone, as an
// item and inside a repeat.
constexpr bool every_plain_type_has_length(int32_t length) {
    for (int32_t type = 0; type < OPCODE_COUNT; ++type)
        if (has_trait(static_cast<uint8_t>(type), TRAIT_CHARACTER_TYPE) &&
            !is_property_type(static_cast<uint8_t>(type)) && opcode_length(type) != length)
            return false;
    return true;
}
constexpr int32_t PLAIN_TYPE_LENGTH = opcode_length(ANY_BYTE);
static_assert(every_plain_type_has_length(PLAIN_TYPE_LENGTH));

bool is_character_type(uint8_t type) {
    return (type >= NON_DIGIT_CHAR && type <= ANY_BYTE) ||
           (type >= ANY_LINE_BREAK && type <= VERTICAL_SPACE);
}

// A repeat of a type byte that names no type fails where it would first
// test a byte: before anything else unless it is a lazy repeat that may
// take nothing.
bool fails_at_once_on_bad_type(const REPEAT_BOUNDS& bounds) {
    return bounds.minimum > 0 || (!bounds.lazy && bounds.maximum > 0);
}

}  // namespace

STEP match_character_type(CORE_FRAME& frame) {
    frame.code = frame.code.plus(PLAIN_TYPE_LENGTH);
    return with_type_repetition(frame, frame.opcode, [&frame](const auto& repetition) {
        return take_or_fail(frame, repetition);
    });
}

// A CR that ends the subject may be the first half of a CR LF cut off.
STEP match_line_break(CORE_FRAME& frame) {
    frame.code = frame.code.plus(opcode_length(ANY_LINE_BREAK));
    STEP step = take_or_fail(frame, line_break_repetition(frame));
    if (step.kind != STEP::NEXT_ITEM || !frame.at_subject_end() || frame.subject.item_at(-1) != CR)
        return step;
    return subject_end_ends_match(frame, frame.subject) ? end_with(EXEC_PARTIAL) : step;
}

std::optional<ONE_BYTE_ITEM> type_byte_item(PD_MATCH_DATA_HANDLE match_data, CORE_POSITION code) {
    uint8_t opcode = code.item();
    REPEAT_BOUNDS bounds = SINGLE_REPETITION;
    CORE_POSITION type_at = code;
    if (opcode >= CHAR_TYPE_ZERO_OR_MORE)
        bounds = grid_repeat_bounds(opcode - CHAR_TYPE_ZERO_OR_MORE, type_at);
    uint8_t type = type_at.item();
    std::optional<BYTE_SET> bytes = one_byte_type_bytes(match_data, type);
    if (!bytes) return std::nullopt;
    return ONE_BYTE_ITEM{*bytes, bounds, type_at.plus(PLAIN_TYPE_LENGTH)};
}

STEP match_character_type_repeat(CORE_FRAME& frame) {
    REPEAT_BOUNDS bounds = grid_repeat_bounds(frame.opcode - CHAR_TYPE_ZERO_OR_MORE, frame.code);
    uint8_t type = frame.code.item();
    frame.code = frame.code.plus(PLAIN_TYPE_LENGTH);
    if (!is_character_type(type) && fails_at_once_on_bad_type(bounds))
        return end_with(EXEC_INTERNAL_ERROR);
    return with_type_repetition(frame, type, [&frame, &bounds](const auto& repetition) {
        return run_repetitions(frame, bounds, repetition);
    });
}

}  // namespace vestra::P_VESTRA_EXEC_STATIC
