// Everything from a "[" item to its closing "]", and the map builders and
// POSIX tables it uses.
#include "compiler/character_classes.hpp"

#include <array>

#include "compiler/branch_frame.hpp"
#include "compiler/compile_errors.hpp"
#include "compiler/escapes.hpp"
#include "memory/mv_void_pointer.hpp"
#include "memory/s_string_static.hpp"
#include "platform/once.hpp"
#include "records/character_tables.hpp"
#include "records/compiled_pattern_format.hpp"
#include "records/constant_table.hpp"
#include "records/opcodes.hpp"

namespace vestra::P_VESTRA_COMPILE_STATIC {

namespace {

// The three POSIX tables go by one class index, so an entry added, removed or moved in one must
// change in all of them. The order matters too: compile_posix_member takes indexes 0 to 2 for
// "alpha", "lower" and "upper" when it ignores case.
constexpr int32_t POSIX_CLASS_COUNT = 14;
constexpr int32_t POSIX_ROW_SIZE = 3;

// The names lie end to end, each with its NUL. Nothing searches for the NULs: posix_class_index
// steps from name to name by the lengths below.
constexpr std::array<int8_t, 84> POSIX_NAME_TEXT = {
    'a', 'l', 'p', 'h', 'a', 0,   'l', 'o', 'w', 'e', 'r', 0,   'u', 'p', 'p', 'e', 'r',
    0,   'a', 'l', 'n', 'u', 'm', 0,   'a', 's', 'c', 'i', 'i', 0,   'b', 'l', 'a', 'n',
    'k', 0,   'c', 'n', 't', 'r', 'l', 0,   'd', 'i', 'g', 'i', 't', 0,   'g', 'r', 'a',
    'p', 'h', 0,   'p', 'r', 'i', 'n', 't', 0,   'p', 'u', 'n', 'c', 't', 0,   's', 'p',
    'a', 'c', 'e', 0,   'w', 'o', 'r', 'd', 0,   'x', 'd', 'i', 'g', 'i', 't', 0};

// The lengths leave out the NUL. The closing 0 ends the search in posix_class_index, so no class
// can have an empty name.
constexpr std::array<uint8_t, POSIX_CLASS_COUNT + 1> POSIX_NAME_LENGTHS = {5, 5, 5, 5, 5, 5, 5, 5,
                                                                           5, 5, 5, 5, 4, 6, 0};

// Each row holds the offset of a base map in `cbits`, the offset of a second map or -1, and a
// modifier. A modifier below 0 removes the second map from the base, any other adds it. Its
// absolute value then picks a last correction: 1 clears LF, VT, FF and CR, 2 clears the
// underscore. So "alpha" is map 160 less map 64 and less "_", and "ascii" is map 224 joined with
// map 288.
constexpr std::array<int32_t, POSIX_CLASS_COUNT* POSIX_ROW_SIZE> POSIX_MAP_ROWS = {
    160, 64,  -2,  // alpha
    128, -1,  0,   // lower
    96,  -1,  0,   // upper
    160, -1,  2,   // alnum
    224, 288, 0,   // ascii
    0,   -1,  1,   // blank
    288, -1,  0,   // cntrl
    64,  -1,  0,   // digit
    192, -1,  0,   // graph
    224, -1,  0,   // print
    256, -1,  0,   // punct
    0,   -1,  0,   // space
    160, -1,  0,   // word
    32,  -1,  0,   // xdigit
};

// ORs `from` (or its complement) into `into`, 32 bytes.
void merge_map(MV_NATURAL_8_POINTER into, MV_NATURAL_8_POINTER from, bool complement) {
    for (int32_t i = 0; i < CLASS_MAP_SIZE; ++i) {
        uint8_t bits = from.item_at(i);
        into.put_at(static_cast<uint8_t>(into.item_at(i) | (complement ? ~bits : bits)), i);
    }
}

void and_map_byte(MV_NATURAL_8_POINTER map, int32_t index, uint8_t mask) {
    map.put_at(static_cast<uint8_t>(map.item_at(index) & mask), index);
}

}  // namespace

// Sets the bits of `start` to `end` in a map that has one bit per byte value: "a" (97) is bit 1 of
// byte 12. The result counts the bits set, repeats included, so "a" to "c" gives 3, or 6 when case
// is ignored. It is 0 when `start` is above `end` or above 255.
int32_t add_range_to_class(MV_NATURAL_8_POINTER class_map, int32_t options,
                           MV_CLASS_POINTER<PD_COMPILE_DATA> compile_data, uint32_t start,
                           uint32_t end) {
    auto set_bit = [&class_map](uint32_t c) {
        int32_t index = static_cast<int32_t>(c / 8);
        class_map.put_at(static_cast<uint8_t>(class_map.item_at(index) | (1u << (c % 8))), index);
    };
    int32_t count = 0;
    if ((options & OPT_IGNORE_CASE) != 0) {
        MV_NATURAL_8_POINTER fcc = handle_of(compile_data).fcc();
        // The other case of each character is set on its own, since the other cases of a range
        // need not form the same range.
        for (uint32_t c = start; c <= end && c <= 255; ++c, ++count) set_bit(fcc.item_at(c));
    }
    // The map has no bits past 255. Callers may pass a far larger end, as
    // add_negated_list_to_class does for its last gap.
    if (end > 255) end = 255;
    for (uint32_t c = start; c <= end; ++c, ++count) set_bit(c);
    return count;
}

// Adds a list of character codes that WHITE_SPACE_LIST_END closes. Neighbouring codes are joined
// and added as one range: 10, 11, 12, 13, 133 would be added as 10 to 13 and 133 to 133. Codes
// above 255 set nothing and count nothing.
int32_t add_char_list_to_class(MV_NATURAL_8_POINTER class_map, int32_t options,
                               MV_CLASS_POINTER<PD_COMPILE_DATA> compile_data,
                               MV_NATURAL_32_POINTER list, uint32_t except) {
    int32_t count = 0;
    for (int32_t i = 0; list.item_at(i) != WHITE_SPACE_LIST_END;) {
        uint32_t first = list.item_at(i);
        // `except` is compared with the first code of a run. The calls in add_class_escape pass
        // the end mark, which no entry equals, so they leave nothing out.
        if (first == except) {
            ++i;
            continue;
        }
        while (list.item_at(i + 1) != WHITE_SPACE_LIST_END &&
               list.item_at(i + 1) == list.item_at(i) + 1)
            ++i;
        count += add_range_to_class(class_map, options, compile_data, first, list.item_at(i));
        ++i;
    }
    return count;
}

// Adds every code that is not in the list, by adding the gaps between its runs. The list must
// ascend. With 10, 11, 12, 13, 133 the ranges added are 0 to 9, 14 to 132 and 134 to 255.
int32_t add_negated_list_to_class(MV_NATURAL_8_POINTER class_map, int32_t options,
                                  MV_CLASS_POINTER<PD_COMPILE_DATA> compile_data,
                                  MV_NATURAL_32_POINTER list) {
    int32_t count = 0;
    // A list that starts with code 0 has no gap before it, and 0 - 1 would wrap round to the
    // largest unsigned value.
    if (list.item_at(0) > 0)
        count += add_range_to_class(class_map, options, compile_data, 0, list.item_at(0) - 1);
    for (int32_t i = 0; list.item_at(i) != WHITE_SPACE_LIST_END; ++i) {
        while (list.item_at(i + 1) != WHITE_SPACE_LIST_END &&
               list.item_at(i + 1) == list.item_at(i) + 1)
            ++i;
        uint32_t following = list.item_at(i + 1);
        // After the last run the end mark itself serves as the end of the gap, and
        // add_range_to_class cuts it to 255.
        uint32_t gap_end = following == WHITE_SPACE_LIST_END ? following : following - 1;
        count += add_range_to_class(class_map, options, compile_data, list.item_at(i) + 1, gap_end);
    }
    return count;
}

// Only the text up to the first "]" that no backslash escapes can hold the
// item. A later opener of the same kind with room for its own terminator
// before that "]" would be the item, its text inside this one's, so the
// scan stops at the first such opener: a class full of "[:" costs one
// short look at each.
bool is_posix_class_syntax(MV_NATURAL_8_POINTER position,
                           MV_POINTER_POINTER<MV_NATURAL_8_POINTER> end_cell) {
    // The byte after "[" is the kind, and the same byte must stand before the closing "]". Callers
    // check with is_posix_terminator that it is one of the allowed kinds before they call.
    uint8_t kind = position.item_at(1);
    MV_NATURAL_8_POINTER at = position.plus(2);
    for (uint8_t c = at.item(); c != 0 && c != ']'; c = at.item()) {
        // An escaped "]" is stepped over as a pair, so it does not end the scan.
        if (c == '\\' && at.item_at(1) == ']') {
            at = at.plus(2);
            continue;
        }
        if (c == '[' && at.item_at(1) == kind && at.item_at(2) != 0 && at.item_at(2) != ']')
            return false;
        at = at.plus(1);
    }
    // For "[:alpha:]" the scan stops at offset 8 and the terminator is at 7. The distance of at
    // least 2 keeps the ":" of "[:]" from serving as both opener and terminator. "[::]" passes
    // with an empty name, which posix_class_index then does not find.
    MV_NATURAL_8_POINTER terminator = at.minus(1);
    if (at.item() != ']' || terminator.difference(position) < 2 || terminator.item() != kind)
        return false;
    // The cell is written on success only; after false it still holds whatever an earlier test
    // left there.
    end_cell.set_item(terminator);
    return true;
}

// Returns the row of the name in the POSIX tables, or -1. The lengths must be equal and the bytes
// are compared as they are, so "alph" and "ALPHA" are both unknown.
int32_t posix_class_index(MV_NATURAL_8_POINTER name, int32_t length) {
    const MV_INTEGER_8_ARRAY& text = posix_class_name_text().item();
    const MV_NATURAL_8_ARRAY& lengths = posix_class_name_lengths().item();
    int32_t text_offset = 0;
    for (int32_t index = 0; lengths.item_at(index) != 0; ++index) {
        int32_t name_length = lengths.item_at(index);
        bool same = name_length == length;
        for (int32_t i = 0; same && i < length; ++i)
            same = static_cast<uint8_t>(text.item_at(text_offset + i)) == name.item_at(i);
        if (same) return index;
        // The extra 1 steps over the NUL after each name.
        text_offset += name_length + 1;
    }
    return -1;
}

const MV_STATIC<MV_INTEGER_8_ARRAY>& posix_class_name_text() {
    static ONCE<MV_STATIC<MV_INTEGER_8_ARRAY>> table;
    return constant_table_of(table, POSIX_NAME_TEXT);
}

const MV_STATIC<MV_NATURAL_8_ARRAY>& posix_class_name_lengths() {
    static ONCE<MV_STATIC<MV_NATURAL_8_ARRAY>> table;
    return constant_table_of(table, POSIX_NAME_LENGTHS);
}

const MV_STATIC<MV_INTEGER_32_ARRAY>& posix_class_map_table() {
    static ONCE<MV_STATIC<MV_INTEGER_32_ARRAY>> table;
    return constant_table_of(table, POSIX_MAP_ROWS);
}

// ------------------------------------------------------------ the item

bool BRANCH_COMPILATION::compile_class() {
    // Marks where this item's code starts, before anything is written.
    previous_item_ = code_;
    uint8_t opener_next = position_.item_at(1);
    // A POSIX item standing where a class should open, such as "[:alpha:]" without outer brackets,
    // is an error and is not read as a class of those characters.
    if (is_posix_terminator(opener_next) && is_posix_class_syntax(position_, posix_end_cell_))
        return fail(opener_next == ':' ? ERROR_POSIX_OUTSIDE_CLASS : ERROR_POSIX_COLLATING);
    CLASS_STATE state;
    state.negated = skip_class_start();
    // Without the JScript option a "]" in first place is a member: the loop below compiles a
    // member before it first looks for the end, so "[]a]" holds "]" and "a".
    if (position_.item() == ']' && (data().external_options() & OPT_JSCRIPT_COMPAT) != 0)
        return write_jscript_empty_class(state.negated);
    // The scratch map serves every class of the branch, so bits of an earlier class have to be
    // cleared first.
    S_STRING_STATIC::fill_memory(MV_VOID_POINTER::make_from_other(class_map_), 0, CLASS_MAP_SIZE);
    if (position_.item() == 0) return fail(ERROR_MISSING_CLASS_END);
    // Each member handler that returns NEXT leaves the position on the last byte it used, and the
    // loop takes the one step to the next byte. On success the position is left on the closing
    // "]", whichever way the class was written.
    for (;;) {
        uint32_t single_char = 0;
        CLASS_TURN turn = compile_class_member(state, single_char);
        if (turn == CLASS_TURN::FAILED) return false;
        if (turn == CLASS_TURN::SINGLE_ITEM) return write_single_char_class(state, single_char);
        position_ = position_.plus(1);
        uint8_t c = position_.item();
        if (c == 0) return fail(ERROR_MISSING_CLASS_END);
        // Inside "\Q...\E" a "]" is an ordinary member.
        if (c == ']' && !in_quote_) return write_class_map(state);
    }
}

// Steps over a leading "^" and empty quotes; true when the class is
// negated. The position is left on the first member.
bool BRANCH_COMPILATION::skip_class_start() {
    bool negated = false;
    for (;;) {
        position_ = position_.plus(1);
        uint8_t c = position_.item();
        if (c == '\\' && position_.item_at(1) == 'E') {
            // The loop itself adds the last step, so this moves by one byte less than the length
            // of "\E"; the "\Q\E" case below does the same with 3 of 4.
            position_ = position_.plus(1);
        } else if (c == '\\' && position_.item_at(1) == 'Q' && position_.item_at(2) == '\\' &&
                   position_.item_at(3) == 'E') {
            // Only an empty quote is skipped here. A "\Q" with text after it is left for
            // compile_class_escape, which opens the quote.
            position_ = position_.plus(3);
        } else if (c == '^' && !negated) {
            // Only the first "^" negates, so "[^^]" is any character but "^". Empty quotes may
            // stand before it: "[\E^a]" is negated.
            negated = true;
        } else {
            return negated;
        }
    }
}

// "[]" never matches and "[^]" matches any character.
bool BRANCH_COMPILATION::write_jscript_empty_class(bool negated) {
    if (!reserve(1)) return false;
    emit(negated ? ANY_CHAR : VERB_FAIL);
    note_varying_char();
    // Taken after note_varying_char, so that a repeat with a minimum of 0 falls back to the first
    // character as this item leaves it.
    fallback_first_char_ = first_char_;
    fallback_first_char_flags_ = first_char_flags_;
    return true;
}

// Compiles one member from the current position. SINGLE_ITEM means that the whole class is the one
// character in `single_char`, and that nothing was put in the map for it.
BRANCH_COMPILATION::CLASS_TURN BRANCH_COMPILATION::compile_class_member(CLASS_STATE& state,
                                                                        uint32_t& single_char) {
    uint8_t c = position_.item();
    // In a quote only "\E" has a meaning; "[" and "\" are members like any other byte. The quote
    // may have been opened by an earlier member or by the end of a range.
    if (in_quote_) {
        if (c == '\\' && position_.item_at(1) == 'E') {
            in_quote_ = false;
            position_ = position_.plus(1);
            return CLASS_TURN::NEXT;
        }
        return compile_class_range(state, c, single_char);
    }
    if (c == '[' && is_posix_terminator(position_.item_at(1)) &&
        is_posix_class_syntax(position_, posix_end_cell_))
        return compile_posix_member(state);
    if (c == '\\') return compile_class_escape(state, single_char);
    return compile_class_range(state, c, single_char);
}

BRANCH_COMPILATION::CLASS_TURN BRANCH_COMPILATION::compile_posix_member(CLASS_STATE& state) {
    // The kinds other than ":" are recognised only to be refused.
    if (position_.item_at(1) != ':') {
        fail(ERROR_POSIX_COLLATING);
        return CLASS_TURN::FAILED;
    }
    MV_NATURAL_8_POINTER terminator = posix_end_cell_.item();
    position_ = position_.plus(2);
    bool negated = position_.item() == '^';
    if (negated) {
        // This does not change the map; it only takes part in the choice of opcode in
        // write_class_map.
        state.flip_negation = true;
        position_ = position_.plus(1);
    }
    int32_t index = posix_class_index(position_, terminator.difference(position_));
    if (index < 0) {
        fail(ERROR_UNKNOWN_POSIX_CLASS);
        return CLASS_TURN::FAILED;
    }
    // Caseless, "lower" and "upper" both mean every letter.
    if ((options_ & OPT_IGNORE_CASE) != 0 && index <= 2) index = 0;
    // Caseless "lower" and "upper" have become index 0 by now, so they use the row of "alpha".
    const MV_INTEGER_32_ARRAY& rows = posix_class_map_table().item();
    int32_t base_map = rows.item_at(index * POSIX_ROW_SIZE);
    int32_t second_map = rows.item_at(index * POSIX_ROW_SIZE + 1);
    int32_t modifier = rows.item_at(index * POSIX_ROW_SIZE + 2);
    MV_NATURAL_8_POINTER cbits = data().cbits();
    // The set is built in a map of its own because the steps below also remove bits. Done straight
    // in the class map, "[0-9[:alpha:]]" would lose its digits when "alpha" takes them out of the
    // word characters; a negated class also needs its own set to complement.
    S_STRING_STATIC::copy_memory(MV_VOID_POINTER::make_from_other(posix_map_),
                                 MV_VOID_POINTER::make_from_other(cbits.plus(base_map)),
                                 CLASS_MAP_SIZE);
    if (second_map >= 0) {
        MV_NATURAL_8_POINTER second = cbits.plus(second_map);
        for (int32_t i = 0; i < CLASS_MAP_SIZE; ++i) {
            uint8_t bits = second.item_at(i);
            uint8_t own = posix_map_.item_at(i);
            posix_map_.put_at(static_cast<uint8_t>(modifier >= 0 ? own | bits : own & ~bits), i);
        }
    }
    if (modifier < 0) modifier = -modifier;
    // Byte 1 holds characters 8 to 15. 0xC3 keeps bits 0, 1, 6 and 7 and clears 10 to 13, so
    // "blank" keeps the tab but not LF, VT, FF or CR.
    if (modifier == 1) and_map_byte(posix_map_, 1, 0xC3);
    // Bit 7 of byte 11 is character 95, the underscore: 11 * 8 + 7.
    if (modifier == 2) and_map_byte(posix_map_, 11, 0x7F);
    merge_map(class_map_, posix_map_, negated);
    // This is the "]" of the POSIX item, not of the class; the loop in compile_class steps past
    // it.
    position_ = terminator.plus(1);
    // Keeps a single character that follows from being taken for the whole class.
    state.char_count = 2;
    return CLASS_TURN::NEXT;
}

// Sorts an escape into a single character, a quote mark, a set of characters or an error. Single
// characters go on to compile_class_range, since they may start a range.
BRANCH_COMPILATION::CLASS_TURN BRANCH_COMPILATION::compile_class_escape(CLASS_STATE& state,
                                                                        uint32_t& single_char) {
    uint32_t character = 0;
    int32_t kind = read_escape_here(character, true);
    if (error_code_.item() != 0) {
        fail(error_code_.item());
        return CLASS_TURN::FAILED;
    }
    if (kind == 0) return compile_class_range(state, character, single_char);
    // Inside a class "\b" is the backspace character.
    if (kind == ESCAPE_WORD_BOUNDARY) return compile_class_range(state, '\b', single_char);
    if (kind == ESCAPE_NOT_NEWLINE) {
        fail(ERROR_N_IN_CLASS);
        return CLASS_TURN::FAILED;
    }
    if (kind == ESCAPE_QUOTE_START) {
        // An empty "\Q\E" is used up here, so that no quote is opened for it.
        if (position_.item_at(1) == '\\' && position_.item_at(2) == 'E')
            position_ = position_.plus(2);
        else
            in_quote_ = true;
        return CLASS_TURN::NEXT;
    }
    if (kind == ESCAPE_QUOTE_END) return CLASS_TURN::NEXT;
    if (add_class_escape(state, kind)) {
        state.char_count += 2;
        return CLASS_TURN::NEXT;
    }
    if ((options_ & OPT_STRICT_ESCAPES) != 0) {
        fail(ERROR_BAD_CLASS_ESCAPE);
        return CLASS_TURN::FAILED;
    }
    // Without strict escapes, an escape that has no meaning in a class stands for the byte the
    // position is on, the last one read.
    return compile_class_range(state, position_.item(), single_char);
}

// The escapes that stand for a set of characters; false for any other.
bool BRANCH_COMPILATION::add_class_escape(CLASS_STATE& state, int32_t kind) {
    MV_NATURAL_8_POINTER cbits = data().cbits();
    switch (kind) {
        case ESCAPE_DIGIT:
        case ESCAPE_NOT_DIGIT:
            merge_map(class_map_, cbits.plus(CLASS_MAP_DIGIT), kind == ESCAPE_NOT_DIGIT);
            break;
        case ESCAPE_WORD:
        case ESCAPE_NOT_WORD:
            merge_map(class_map_, cbits.plus(CLASS_MAP_WORD), kind == ESCAPE_NOT_WORD);
            break;
        // VT is white space in the tables but not for "\s".
        case ESCAPE_SPACE: {
            // The old value of byte 1 is kept so that a VT set by an earlier member survives. The
            // table's VT bit (character 11, bit 3 of byte 1) is masked out with 0xF7, so "[\s]"
            // has no VT while "[\x0B\s]" has.
            uint8_t with_vt = class_map_.item_at(1);
            merge_map(class_map_, cbits.plus(CLASS_MAP_SPACE), false);
            class_map_.put_at(
                static_cast<uint8_t>(with_vt | (cbits.item_at(CLASS_MAP_SPACE + 1) & 0xF7)), 1);
            break;
        }
        case ESCAPE_NOT_SPACE:
            merge_map(class_map_, cbits.plus(CLASS_MAP_SPACE), true);
            // The complement of the table lacks VT, which "\s" does not match, so "\S" has to add
            // it back.
            class_map_.put_at(static_cast<uint8_t>(class_map_.item_at(1) | 0x08), 1);
            break;
        case ESCAPE_HSPACE:
            add_char_list_to_class(class_map_, options_, compile_data_,
                                   horizontal_white_space_codes().item(), WHITE_SPACE_LIST_END);
            return true;
        case ESCAPE_NOT_HSPACE:
            add_negated_list_to_class(class_map_, options_, compile_data_,
                                      horizontal_white_space_codes().item());
            return true;
        case ESCAPE_VSPACE:
            add_char_list_to_class(class_map_, options_, compile_data_,
                                   vertical_white_space_codes().item(), WHITE_SPACE_LIST_END);
            return true;
        case ESCAPE_NOT_VSPACE:
            add_negated_list_to_class(class_map_, options_, compile_data_,
                                      vertical_white_space_codes().item());
            return true;
        default:
            return false;
    }
    if (kind == ESCAPE_NOT_DIGIT || kind == ESCAPE_NOT_WORD || kind == ESCAPE_NOT_SPACE)
        state.flip_negation = true;
    return true;
}

// The member `m` is a single character, or starts a range when an unquoted
// "-" and a range end follow.
BRANCH_COMPILATION::CLASS_TURN BRANCH_COMPILATION::compile_class_range(CLASS_STATE& state,
                                                                       uint32_t m,
                                                                       uint32_t& single_char) {
    // A "\E" right after the member is skipped first, so that "\Qa\E-z" is still seen as a range
    // and "[\Qa\E]" as a class of one character.
    while (position_.item_at(1) == '\\' && position_.item_at(2) == 'E') {
        position_ = position_.plus(2);
        in_quote_ = false;
    }
    MV_NATURAL_8_POINTER range_start = position_;
    note_class_cr_or_lf(m);
    // A "-" inside a quote is an ordinary member and makes no range.
    if (in_quote_ || position_.item_at(1) != '-') return add_class_single(state, m, single_char);
    position_ = position_.plus(2);
    skip_range_end_quotes();
    // With nothing after it to end a range, the "-" is a member itself. In "[a-]" the position
    // goes back to "a", which is added alone, and the loop then meets the "-" in its turn.
    if (position_.item() == 0 || (position_.item() == ']' && !in_quote_)) {
        position_ = range_start;
        return add_class_single(state, m, single_char);
    }
    uint32_t d = position_.item();
    // A quoted backslash is the range end itself and starts no escape.
    if (!in_quote_ && d == '\\') {
        int32_t kind = read_escape_here(d, true);
        if (error_code_.item() != 0) {
            fail(error_code_.item());
            return CLASS_TURN::FAILED;
        }
        if (kind == ESCAPE_WORD_BOUNDARY) {
            d = '\b';
        } else if (kind != 0) {
            // An escape for a set cannot end a range: "[a-\d]" holds "a", "-" and the digits.
            // Going back makes the loop read the "-" and the escape again as members.
            position_ = range_start;
            return add_class_single(state, m, single_char);
        }
    }
    if (d < m) {
        fail(ERROR_CLASS_RANGE_OUT_OF_ORDER);
        return CLASS_TURN::FAILED;
    }
    // A range of one character counts as that character, so "[a-a]" compiles like "[a]".
    if (d == m) return add_class_single(state, m, single_char);
    note_class_cr_or_lf(d);
    add_range_to_class(class_map_, options_, compile_data_, m, d);
    state.char_count = 2;
    return CLASS_TURN::NEXT;
}

// After the "-" of a range: empty quotes, and a "\Q" that opens a quote
// holding the range end.
void BRANCH_COMPILATION::skip_range_end_quotes() {
    while (position_.item() == '\\' && position_.item_at(1) == 'E') position_ = position_.plus(2);
    // For "a-\Qz\E" this leaves the position on "z" with the quote open; its "\E" is read later as
    // part of the class.
    while (position_.item() == '\\' && position_.item_at(1) == 'Q') {
        position_ = position_.plus(2);
        if (position_.item() != '\\' || position_.item_at(1) != 'E') {
            in_quote_ = true;
            return;
        }
        position_ = position_.plus(2);
    }
}

// Records in the compile data that the pattern names CR or LF itself. It is called for single
// characters and for both ends of a range.
void BRANCH_COMPILATION::note_class_cr_or_lf(uint32_t c) {
    if (c != '\r' && c != '\n') return;
    PD_COMPILE_DATA_HANDLE fields = data();
    fields.set_external_flags(fields.external_flags() | FLAG_HAS_CR_OR_LF);
}

BRANCH_COMPILATION::CLASS_TURN BRANCH_COMPILATION::add_class_single(CLASS_STATE& state, uint32_t m,
                                                                    uint32_t& single_char) {
    // The count stops at 2, which already means that the class needs a map.
    if (state.char_count < 2) ++state.char_count;
    // The character is alone only if it is the first member and an unquoted "]" follows. In "[ab]"
    // the "a" fails the second test and "b" the first, so both go in the map.
    if (state.char_count == 1 && !in_quote_ && position_.item_at(1) == ']') {
        single_char = m;
        return CLASS_TURN::SINGLE_ITEM;
    }
    add_range_to_class(class_map_, options_, compile_data_, m, m);
    return CLASS_TURN::NEXT;
}

// A class of one character compiles as that character, or as its negation.
bool BRANCH_COMPILATION::write_single_char_class(const CLASS_STATE& state, uint32_t m) {
    // Moves from the character to the closing "]", where write_class_map also leaves the position.
    position_ = position_.plus(1);
    // Saved before compile_literal, which may make this character the required one; a repeat with
    // a minimum of 0 needs the value from before it.
    fallback_req_char_ = req_char_;
    fallback_req_char_flags_ = req_char_flags_;
    if (!state.negated) return compile_literal(m);
    if (!reserve(LITERAL_ITEM_LENGTH)) return false;
    note_varying_char();
    emit((options_ & OPT_IGNORE_CASE) != 0 ? NOT_LITERAL_CASELESS : NOT_LITERAL);
    emit(static_cast<uint8_t>(m));
    save_fallbacks();
    return true;
}

// The length pass only makes room for the map.
bool BRANCH_COMPILATION::write_class_map(const CLASS_STATE& state) {
    // Room is taken by the length of CLASS_BITMAP for either opcode, so the two must have the same
    // length.
    if (!reserve(opcode_length(CLASS_BITMAP))) return false;
    note_varying_char();
    // The opcode is the negated one when exactly one of the two flags is set: "[^a-c]" and "[\D]"
    // get NEGATED_CLASS_BITMAP, "[a-c]" and "[^\D]" get CLASS_BITMAP.
    code_.set_item(state.negated == state.flip_negation ? CLASS_BITMAP : NEGATED_CLASS_BITMAP);
    if (!is_length_pass()) {
        MV_NATURAL_8_POINTER map = class_map_of(code_);
        for (int32_t i = 0; i < CLASS_MAP_SIZE; ++i) {
            uint8_t bits = class_map_.item_at(i);
            // The members were gathered without regard to a leading "^"; the complement is taken
            // only here, once the map is whole.
            map.put_at(state.negated ? static_cast<uint8_t>(~bits) : bits, i);
        }
    }
    // Both passes step over the whole item, the map included, although the length pass has not
    // filled it.
    code_ = code_.plus(opcode_length(CLASS_BITMAP));
    save_fallbacks();
    return true;
}

}  // namespace vestra::P_VESTRA_COMPILE_STATIC
