/*
 * Judges whether a repeat can give up backtracking by comparing the repeated item's compiled code
 * with the one pattern item that follows. That item is reduced to either a literal character or an
 * escape kind, and is turned down if a quantifier lets it be left out. A literal is tested against
 * the repeated item, an escape's set against a repeated literal, and two sets against a table of
 * disjoint pairs. The helpers' -1 for "not judged" must never count as 0, which stands for "cannot
 * match".
 */
#include "compiler/auto_possessive.hpp"

#include "compiler/branch_compiler.hpp"
#include "compiler/escapes.hpp"
#include "memory/mv_address_array.hpp"
#include "memory/mv_array.hpp"
#include "records/character_tables.hpp"
#include "records/compiled_pattern_format.hpp"
#include "records/opcodes.hpp"

namespace vestra::P_VESTRA_COMPILE_STATIC {

namespace {

// The kind must lie in 0 to 31, the range a 32-bit shift allows; negative escapes are turned away
// before this is reached.
uint32_t kind_bit(int32_t kind) { return uint32_t{1} << kind; }

// The list has no stored length: the scan stops at its end marker, so the marker's own value is
// never reported as held.
bool list_holds(const MV_STATIC<MV_NATURAL_32_ARRAY>& list, uint32_t c) {
    const MV_NATURAL_32_ARRAY& codes = list.item();
    for (int32_t i = 0; codes.item_at(i) != WHITE_SPACE_LIST_END; ++i)
        if (codes.item_at(i) == c) return true;
    return false;
}

// Whether the set of an escape kind, or of the character-type opcode of the
// same number, holds `c`: 1 or 0, and -1 for a kind that is no such set.
int32_t set_holds(int32_t kind, uint32_t c, MV_NATURAL_8_POINTER ctypes) {
    // This lookup comes before the switch, so `c` must be a valid table index even for the kinds
    // that only consult a list.
    uint8_t type = ctypes.item_at(c);
    auto holds = [](bool yes) { return yes ? 1 : 0; };
    switch (kind) {
        case ESCAPE_DIGIT:
            return holds((type & CTYPE_DIGIT) != 0);
        case ESCAPE_NOT_DIGIT:
            return holds((type & CTYPE_DIGIT) == 0);
        case ESCAPE_SPACE:
            return holds((type & CTYPE_SPACE) != 0);
        case ESCAPE_NOT_SPACE:
            return holds((type & CTYPE_SPACE) == 0);
        case ESCAPE_WORD:
            return holds((type & CTYPE_WORD) != 0);
        case ESCAPE_NOT_WORD:
            return holds((type & CTYPE_WORD) == 0);
        case ESCAPE_HSPACE:
            return holds(list_holds(horizontal_white_space_codes(), c));
        case ESCAPE_NOT_HSPACE:
            return holds(!list_holds(horizontal_white_space_codes(), c));
        // "\R" may take more than one character, but the one it starts with is vertical white
        // space, and only that one matters here.
        case ESCAPE_ANY_NEWLINE:
        case ESCAPE_VSPACE:
            return holds(list_holds(vertical_white_space_codes(), c));
        case ESCAPE_NOT_VSPACE:
            return holds(!list_holds(vertical_white_space_codes(), c));
        default:
            return -1;
    }
}

// The escape kinds after which a repeated character type may be possessive:
// those whose sets share no character with the type's set. A non-space
// before "\h", "\v" or "\R", and a horizontal space before "\S", are left
// out: 0x0B, 0x85 and 0xA0 lack the white-space type bit but are in the
// vertical or horizontal lists.
uint32_t disjoint_escapes(uint8_t type) {
    switch (type) {
        // A kind is listed only if no digit belongs to it: "\d+\s" qualifies, while "\d+\w" does
        // not, since digits are word characters.
        case DIGIT_CHAR:
            return kind_bit(ESCAPE_NOT_DIGIT) | kind_bit(ESCAPE_SPACE) | kind_bit(ESCAPE_NOT_WORD) |
                   kind_bit(ESCAPE_HSPACE) | kind_bit(ESCAPE_VSPACE) | kind_bit(ESCAPE_ANY_NEWLINE);
        case NON_DIGIT_CHAR:
            return kind_bit(ESCAPE_DIGIT);
        case SPACE_CHAR:
            return kind_bit(ESCAPE_NOT_SPACE) | kind_bit(ESCAPE_DIGIT) | kind_bit(ESCAPE_WORD);
        case NON_SPACE_CHAR:
            return kind_bit(ESCAPE_SPACE);
        case HORIZONTAL_SPACE:
            return kind_bit(ESCAPE_NOT_HSPACE) | kind_bit(ESCAPE_DIGIT) | kind_bit(ESCAPE_WORD) |
                   kind_bit(ESCAPE_VSPACE) | kind_bit(ESCAPE_ANY_NEWLINE);
        case NON_HORIZONTAL_SPACE:
            return kind_bit(ESCAPE_HSPACE);
        case VERTICAL_SPACE:
        case ANY_LINE_BREAK:
            return kind_bit(ESCAPE_NOT_VSPACE) | kind_bit(ESCAPE_DIGIT) | kind_bit(ESCAPE_WORD);
        case NON_VERTICAL_SPACE:
            return kind_bit(ESCAPE_VSPACE) | kind_bit(ESCAPE_ANY_NEWLINE);
        case WORD_CHAR:
            return kind_bit(ESCAPE_NOT_WORD) | kind_bit(ESCAPE_SPACE) | kind_bit(ESCAPE_HSPACE) |
                   kind_bit(ESCAPE_VSPACE) | kind_bit(ESCAPE_ANY_NEWLINE);
        case NON_WORD_CHAR:
            return kind_bit(ESCAPE_WORD) | kind_bit(ESCAPE_DIGIT);
        default:
            // An empty mask makes the answer no for every escape after such an item.
            return 0;
    }
}

// Whether the repeated item can match the character `n`: 1 or 0, and -1
// for an item not judged here.
int32_t item_matches(uint8_t opcode, uint32_t ch, uint32_t n, MV_NATURAL_8_POINTER ctypes,
                     MV_NATURAL_8_POINTER fcc) {
    // For ch = 'a' and n = 'A', the other-case table turns 'A' into 'a', so the two count as the
    // same. Only the literal opcodes use the result.
    bool same = n == ch || (fcc.item_at(n) == ch);
    switch (opcode) {
        case LITERAL:
            return n == ch ? 1 : 0;
        case LITERAL_CASELESS:
            return same ? 1 : 0;
        case NOT_LITERAL:
            // A negated literal fails on just its own character, so the repeat in "[^a]+a" can be
            // possessive when it is compiled to this opcode.
            return n == ch ? 0 : 1;
        case NOT_LITERAL_CASELESS:
            return same ? 0 : 1;
        default:
            return is_single_char_escape(opcode) ? set_holds(opcode, n, ctypes) : -1;
    }
}

// After white space and "#" comments under free spacing.
MV_NATURAL_8_POINTER skip_blanks(MV_NATURAL_8_POINTER position, int32_t utf8_mode,
                                 MV_CLASS_POINTER<PD_COMPILE_DATA> compile_data,
                                 MV_NATURAL_8_POINTER ctypes) {
    // Blanks and comments may alternate, so each round skips one of them. A comment that runs to
    // the NUL leaves the position there, and the next round returns it.
    for (;;) {
        uint8_t c = position.item();
        if (c != 0 && (ctypes.item_at(c) & CTYPE_SPACE) != 0) {
            position = position.plus(1);
            continue;
        }
        if (c != '#') return position;
        for (position = position.plus(1); position.item() != 0; position = position.plus(1)) {
            int32_t newline_length = newline_length_at(position, compile_data, utf8_mode);
            if (newline_length > 0) {
                // The whole newline is stepped over, both bytes of a two-byte one.
                position = position.plus(newline_length);
                break;
            }
        }
    }
}

// "*", "?" or a brace quantifier with a minimum of 0 lets the next item
// be left out. A "{0," that is no quantifier is judged the same way.
bool is_optional_quantifier(MV_NATURAL_8_POINTER position) {
    uint8_t c = position.item();
    if (c == '*' || c == '?') return true;
    if (c != '{' || position.item_at(1) != '0') return false;
    MV_NATURAL_8_POINTER after = position.plus(1);
    while (after.item() == '0') after = after.plus(1);
    // Leading zeros are passed first: "{0}", "{00,3}" and "{0,5}" are optional, but "{01}" stops
    // at the 1 and is not.
    return after.item() == ',' || after.item() == '}';
}

}  // namespace

int32_t next_item_allows_possessive(MV_NATURAL_8_POINTER previous_item, int32_t utf8_mode,
                                    MV_NATURAL_8_POINTER position, int32_t options,
                                    MV_CLASS_POINTER<PD_COMPILE_DATA> compile_data) {
    PD_COMPILE_DATA_HANDLE fields = handle_of(compile_data);
    MV_NATURAL_8_POINTER ctypes = fields.ctypes();
    bool free_spacing = (options & OPT_FREE_SPACING) != 0;
    if (free_spacing) position = skip_blanks(position, utf8_mode, compile_data, ctypes);

    uint8_t c = position.item();
    int32_t escape = 0;
    uint32_t next_char = c;
    if (c == '\\') {
        // The escape is read through local cells, so neither the caller's position nor its error
        // code changes. An error here only means no; the branch compiler meets it again when it
        // reads the escape itself.
        auto cell = MV_POINTER_ARRAY<MV_NATURAL_8_POINTER>::make_with_dimensions({1});
        auto escaped = MV_NATURAL_32_ARRAY::make_with_dimensions({1});
        auto error = MV_INTEGER_32_ARRAY::make_with_dimensions({1});
        cell.set_item(position);
        escape = read_escape(cell, escaped, error, static_cast<int32_t>(fields.bracount()), options,
                             false);
        if (error.item() != 0) return 0;
        next_char = escaped.item();
        // read_escape leaves the cell on the escape's last byte, so one more step reaches what
        // follows.
        position = cell.item().plus(1);
    } else if (c != 0 && (ctypes.item_at(c) & CTYPE_META) == 0) {
        position = position.plus(1);
    } else {
        // The pattern's end or a special character such as "(" gives no single character or set to
        // compare with.
        return 0;
    }
    if (free_spacing) position = skip_blanks(position, utf8_mode, compile_data, ctypes);
    // In "a+b?a" the "b" may be absent and the "a" after it may need a character back, so an
    // optional item proves nothing. "b+" still demands one "b" and passes.
    if (is_optional_quantifier(position)) return 0;

    uint8_t opcode = previous_item.item();
    uint32_t ch = has_trait(opcode, TRAIT_LITERAL) ? literal_of(previous_item) : 0;
    // For "a+b", `ch` is 97 and `next_char` 98, item_matches gives 0 and the answer is 1. Both 1
    // and -1 lead to 0.
    if (escape == 0) return item_matches(opcode, ch, next_char, ctypes, fields.fcc()) == 0 ? 1 : 0;
    // A negative result is a back reference, whose text is not known until matching. Leaving here
    // also keeps negative numbers out of the shift in kind_bit.
    if (escape < 0) return 0;
    // With the literal 'a' before "\d" the set does not hold it, so the answer is 1; with '5' it
    // is 0. "\R" after a literal is answered 0 without a test.
    if (opcode == LITERAL || opcode == LITERAL_CASELESS)
        return escape != ESCAPE_ANY_NEWLINE && set_holds(escape, ch, ctypes) == 0 ? 1 : 0;
    // Here both sides are sets, or the repeated item is of a kind with an empty mask.
    return (disjoint_escapes(opcode) & kind_bit(escape)) != 0 ? 1 : 0;
}

}  // namespace vestra::P_VESTRA_COMPILE_STATIC
