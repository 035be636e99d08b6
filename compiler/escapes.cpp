/*
 * Turns one backslash sequence into a data character, an escape kind or a back reference. A reader
 * object made for each call starts on the byte after the backslash and looks it up in a table; a
 * zero entry there sends it on to a switch that reads numbers, hexadecimal digits or a control
 * character. Each path returns its result as an integer and leaves two things behind, the
 * character value and the last byte taken, which are copied out to the caller at the end. Failures
 * also return 0, so only the error cell tells them from a data character.
 */
#include "compiler/escapes.hpp"

#include "compiler/compile_errors.hpp"
#include "platform/once.hpp"
#include "records/character_tables.hpp"
#include "records/compiled_pattern_format.hpp"

namespace vestra::P_VESTRA_COMPILE_STATIC {

namespace {

// A value at or above this stops a decimal run: one more digit could pass
// the largest 32-bit number, so the largest number read is 2147483639.
constexpr int32_t DECIMAL_RUN_STOP = 214748364;

bool is_octal_digit(uint8_t c) { return c >= '0' && c <= '7'; }

// The table has an entry for each of the 256 byte values, so no range check is needed. A NUL has
// no hexadecimal bit, which is what stops the digit loops at the pattern's end.
bool is_hex_digit(uint8_t c) {
    return (digit_type_table().item().item_at(c) & DIGIT_TYPE_HEXADECIMAL) != 0;
}

// Valid only for a byte that passed is_hex_digit. Lower case is folded first: "a" (97) becomes "A"
// (65) and gives 10.
uint32_t hex_digit_value(uint8_t c) {
    if (c >= 'a') c = static_cast<uint8_t>(c - 32);
    return c <= '9' ? uint32_t(c - '0') : uint32_t(c - 'A' + 10);
}

// One call of read_escape: `at` is the last byte taken so far, `value` the
// character the sequence stands for.
class ESCAPE_READER {
public:
    // value_ starts as the byte after the backslash, so an escape kind, and a failure that sets no
    // value, hands back that byte as the character: "\d" returns 7 with "d". This reads at_, so
    // at_ has to stay declared before value_.
    ESCAPE_READER(MV_NATURAL_8_POINTER backslash, MV_INTEGER_32_POINTER error_code,
                  int32_t group_count, int32_t options, bool in_class)
        : backslash_(backslash),
          at_(backslash.plus(1)),
          value_(at_.item()),
          error_code_(error_code),
          group_count_(group_count),
          options_(options),
          in_class_(in_class) {}

    int32_t read() {
        int32_t result = classify();
        // "\N{3}" is a repeated "\N" and passes; "\N{" with anything but a counted quantifier
        // after it is refused. at_ is still on the "N", so plus(2) is the byte after the brace.
        if (result == ESCAPE_NOT_NEWLINE && next() == '{' && !is_brace_quantifier(at_.plus(2)))
            return fail(ERROR_UNSUPPORTED_ESCAPE);
        return result;
    }

    MV_NATURAL_8_POINTER last_byte() const { return at_; }
    uint32_t value() const { return value_; }

private:
    uint8_t next() const { return at_.item_at(1); }
    void take() { at_ = at_.plus(1); }

    // Leaves at_ and value_ as they are, so the caller's position shows how far reading got.
    int32_t fail(int32_t error) {
        error_code_.set_item(error);
        return 0;
    }
    int32_t data(uint32_t character) {
        value_ = character;
        return 0;
    }

    int32_t classify() {
        uint8_t ch = at_.item();
        // at_ stays on the NUL here, so a caller must test for it before stepping past the last
        // byte.
        if (ch == 0) return fail(ERROR_BACKSLASH_AT_END);
        // Bytes outside "0" to "z" stand for themselves, those above 127 included; the test also
        // keeps the table index within 0 to 74.
        if (ch < '0' || ch > 'z') return data(ch);
        int16_t entry = escape_code_table().item().item_at(ch - '0');
        if (entry > 0) return data(static_cast<uint32_t>(entry));
        // A negative entry is a kind with its sign turned: "d" holds -7 and returns ESCAPE_DIGIT.
        // The sign leaves positive entries free for characters, such as 7 for "a".
        if (entry < 0) return -entry;
        return classify_by_letter(ch);
    }

    int32_t classify_by_letter(uint8_t ch) {
        switch (ch) {
            case 'l':
            case 'L':
                return fail(ERROR_UNSUPPORTED_ESCAPE);
            case 'u':
                return is_jscript() ? read_four_hex_digits() : fail(ERROR_UNSUPPORTED_ESCAPE);
            case 'U':
                return is_jscript() ? data(ch) : fail(ERROR_UNSUPPORTED_ESCAPE);
            case 'g':
                return in_class_ ? data(ch) : read_numbered_reference();
            case '0':
                return read_octal(ch);
            case 'x':
                return is_jscript() ? read_two_hex_digits() : read_hex();
            case 'c':
                return read_control();
            default:
                break;
        }
        // "0" was handled above, so only "1" to "9" get here and the number read can't be 0.
        if (is_decimal_digit(ch)) return read_group_or_octal(ch);
        if ((options_ & OPT_STRICT_ESCAPES) != 0) return fail(ERROR_UNRECOGNIZED_ESCAPE);
        return data(ch);
    }

    bool is_jscript() const { return (options_ & OPT_JSCRIPT_COMPAT) != 0; }

    // Adds the decimal digits after `at_` to `number`; false, with the rest
    // of the run skipped, when the number would grow too big.
    bool read_decimal_run(int32_t& number) {
        while (is_decimal_digit(next())) {
            if (number >= DECIMAL_RUN_STOP) {
                while (is_decimal_digit(next())) take();
                return false;
            }
            take();
            number = number * 10 + (at_.item() - '0');
        }
        return true;
    }

    // "\g" followed by a number, plain, braced or relative.
    int32_t read_numbered_reference() {
        // For both this and a braced name, at_ stays on the "g", so the caller finds the delimiter
        // and the name still unread.
        if (next() == '<' || next() == '\'') return ESCAPE_G_REFERENCE;
        bool braced = next() == '{';
        if (braced) {
            if (!braces_hold_number()) return ESCAPE_NAMED_REFERENCE;
            take();
        }
        bool relative = next() == '-';
        if (relative) take();
        int32_t number = 0;
        if (!read_decimal_run(number)) return fail(ERROR_NUMBER_TOO_BIG);
        if (braced) {
            // "\g{12-3}" passes braces_hold_number, but the run stops at the second "-" and is
            // refused here, as is a brace the pattern never closes.
            if (next() != '}') return fail(ERROR_BAD_G_REFERENCE);
            take();
        }
        // Also catches "\g" with no digits at all, since number is then still 0.
        if (number == 0) return fail(ERROR_ZERO_REFERENCE);
        if (relative) {
            if (number > group_count_) return fail(ERROR_NONEXISTENT_SUBPATTERN);
            // Counts back from the latest group: with 3 groups, "\g{-2}" gives 3 - 2 + 1 = 2. The
            // check above keeps the result at 1 or more.
            number = group_count_ - number + 1;
        }
        return -number;
    }

    // After "\g{": only "-" and digits up to the "}" or the end of the
    // pattern make a number.
    bool braces_hold_number() const {
        // Starts past the "g" and the "{". "\g{-2}" holds a number, "\g{name}" does not.
        MV_NATURAL_8_POINTER scan = at_.plus(2);
        while (scan.item() != 0 && scan.item() != '}' &&
               (scan.item() == '-' || is_decimal_digit(scan.item())))
            scan = scan.plus(1);
        return scan.item() == 0 || scan.item() == '}';
    }

    // "\1" to "\9...": a back reference when the number can be one, else an
    // octal character, or character 0 before a digit 8 or 9 that is read
    // again as plain text.
    int32_t read_group_or_octal(uint8_t ch) {
        if (!in_class_) {
            // read_decimal_run begins with the byte after at_, so stepping back to the backslash
            // makes it include the first digit.
            at_ = backslash_;
            int32_t number = 0;
            if (!read_decimal_run(number)) return fail(ERROR_NUMBER_TOO_BIG);
            // One digit is a back reference even when no such group has been counted. With 5
            // groups "\12" is not one, so at_ is put back and it is read as octal: character 10.
            if (number < 10 || number <= group_count_) return -number;
            at_ = backslash_.plus(1);
        }
        if (ch >= '8') {
            // The backslash becomes the last byte taken, so the caller goes on at the 8 or 9.
            at_ = backslash_;
            return data(0);
        }
        return read_octal(ch);
    }

    // Up to three octal digits, the first at `at_`.
    int32_t read_octal(uint8_t first) {
        uint32_t octal = first - '0';
        // The first digit is already counted, so at most two more are taken: "\0123" is character
        // 10 followed by a plain "3".
        for (int32_t taken = 1; taken < 3 && is_octal_digit(next()); ++taken) {
            take();
            octal = octal * 8 + (at_.item() - '0');
        }
        // Three digits can reach 511; "\377" is 255 and passes, "\400" is 256 and fails.
        if (octal > 0xFF) return fail(ERROR_OCTAL_TOO_LARGE);
        return data(octal);
    }

    // "\x{...}", else up to two hexadecimal digits.
    int32_t read_hex() {
        if (next() == '{') {
            // Looks ahead without moving at_, because without a closing "}" the braces don't
            // count: "\x{4g" then gives character 0 and the "{" is left as text.
            MV_NATURAL_8_POINTER scan = at_.plus(2);
            uint32_t hex = 0;
            bool too_large = false;
            for (; is_hex_digit(scan.item()); scan = scan.plus(1)) {
                // Once too large, later digits are passed over but not added, so hex can't
                // overflow however long the run is.
                if (too_large) continue;
                hex = hex * 16 + hex_digit_value(scan.item());
                too_large = hex > 0xFF;
            }
            if (too_large) error_code_.set_item(ERROR_HEX_TOO_LARGE);
            if (scan.item() == '}') {
                at_ = scan;
                return data(hex);
            }
        }
        uint32_t hex = 0;
        for (int32_t taken = 0; taken < 2 && is_hex_digit(next()); ++taken) {
            take();
            hex = hex * 16 + hex_digit_value(at_.item());
        }
        return data(hex);
    }

    // The value of `count` hexadecimal digits after `at_`, taken only when
    // all are there; the letter itself otherwise.
    int32_t read_exact_hex_digits(int32_t count, uint32_t& hex) {
        // Checks every digit before taking one, so a short sequence leaves at_ on the letter. The
        // return at the first other byte also keeps the look-ahead from passing the NUL.
        for (int32_t i = 1; i <= count; ++i)
            if (!is_hex_digit(at_.item_at(i))) return data(at_.item());
        hex = 0;
        for (int32_t i = 0; i < count; ++i) {
            take();
            hex = hex * 16 + hex_digit_value(at_.item());
        }
        return data(hex);
    }

    int32_t read_two_hex_digits() {
        uint32_t hex = 0;
        return read_exact_hex_digits(2, hex);
    }

    int32_t read_four_hex_digits() {
        // Must start at 0: when the four digits are not all there, hex is left untouched and the
        // range test below still reads it.
        uint32_t hex = 0;
        int32_t result = read_exact_hex_digits(4, hex);
        if (hex > 0xFF) return fail(ERROR_UNICODE_TOO_LARGE);
        return result;
    }

    // "\c" and the next byte, as a control character.
    int32_t read_control() {
        uint8_t controlled = next();
        if (controlled == 0) return fail(ERROR_C_AT_END);
        if (controlled > 127) return fail(ERROR_C_NOT_ASCII);
        take();
        // Folding comes first so that "\ca" and "\cA" agree: 65 with bit 64 flipped is 1.
        // Unfolded, "a" would give 33.
        if (controlled >= 'a' && controlled <= 'z')
            controlled = static_cast<uint8_t>(controlled - 32);
        return data(controlled ^ 0x40u);
    }

    MV_NATURAL_8_POINTER backslash_;
    MV_NATURAL_8_POINTER at_;
    uint32_t value_;
    MV_INTEGER_32_POINTER error_code_;
    int32_t group_count_;
    int32_t options_;
    bool in_class_;
};

}  // namespace

// An entry's place is its character minus "0", so "d" is at 100 - 48 = 52. Moving or dropping an
// entry shifts the meaning of all that follow it.
const MV_STATIC<MV_INTEGER_16_ARRAY>& escape_code_table() {
    static ONCE<MV_STATIC<MV_INTEGER_16_ARRAY>> table;
    return table.get([] {
        // From "0" to "z"; a row of eight entries per line.
        MV_STATIC<MV_INTEGER_16_ARRAY> cell;
        cell.put(MV_INTEGER_16_ARRAY::make_from_array({
            0,   0,   0,   0,   0,    0,   0,   0,    // 0 - 7
            0,   0,   ':', ';', '<',  '=', '>', '?',  // 8 - ?
            '@', -1,  -4,  -14, -6,   -25, 0,   -2,   // @ - G
            -18, 0,   0,   -3,  0,    0,   -12, 0,    // H - O
            -15, -26, -17, -8,  0,    0,   -20, -10,  // P - W
            -22, 0,   -23, '[', '\\', ']', '^', '_',  // X - _
            '`', 7,   -5,  0,   -7,   27,  12,  0,    // ` - g
            -19, 0,   0,   -28, 0,    0,   10,  0,    // h - o
            -16, 0,   13,  -9,  9,    0,   -21, -11,  // p - w
            0,   0,   -24,                            // x - z
        }));
        return cell;
    });
}

const MV_STATIC<MV_NATURAL_8_ARRAY>& digit_type_table() {
    static ONCE<MV_STATIC<MV_NATURAL_8_ARRAY>> table;
    return table.get([] {
        MV_NATURAL_8_ARRAY digit_types = MV_NATURAL_8_ARRAY::make_with_dimensions({256});
        for (int32_t c = '0'; c <= '9'; ++c)
            digit_types.put_at(DIGIT_TYPE_DECIMAL | DIGIT_TYPE_HEXADECIMAL, c);
        for (int32_t c = 'A'; c <= 'F'; ++c) {
            digit_types.put_at(DIGIT_TYPE_HEXADECIMAL, c);
            // Adding 32 gives the lower-case letter.
            digit_types.put_at(DIGIT_TYPE_HEXADECIMAL, c + 32);
        }
        MV_STATIC<MV_NATURAL_8_ARRAY> cell;
        cell.put(std::move(digit_types));
        return cell;
    });
}

int32_t read_escape(MV_POINTER_POINTER<MV_NATURAL_8_POINTER> pattern_position,
                    MV_NATURAL_32_POINTER char_out, MV_INTEGER_32_POINTER error_code,
                    int32_t group_count, int32_t options, bool in_class) {
    // The reader works on its own copy of the position; the caller's cell changes only once
    // reading is over, after failures too.
    ESCAPE_READER reader(pattern_position.item(), error_code, group_count, options, in_class);
    int32_t result = reader.read();
    char_out.set_item(reader.value());
    pattern_position.set_item(reader.last_byte());
    return result;
}

// Checks form only, not size or order, so "5,2}" passes. A missing first number, as in ",5}",
// fails. The lambda moves position itself, so each later test looks at the byte after the digits.
bool is_brace_quantifier(MV_NATURAL_8_POINTER position) {
    auto skip_digits = [&position] {
        if (!is_decimal_digit(position.item())) return false;
        while (is_decimal_digit(position.item())) position = position.plus(1);
        return true;
    };
    if (!skip_digits()) return false;
    if (position.item() == '}') return true;
    if (position.item() != ',') return false;
    position = position.plus(1);
    if (position.item() == '}') return true;
    return skip_digits() && position.item() == '}';
}

}  // namespace vestra::P_VESTRA_COMPILE_STATIC
