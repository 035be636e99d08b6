#include "compiler/branch_compiler.hpp"

#include <array>
#include <string>
#include <string_view>

#include "compiler/branch_frame.hpp"
#include "compiler/character_classes.hpp"
#include "compiler/compile_errors.hpp"
#include "compiler/compile_workspace.hpp"
#include "compiler/escapes.hpp"
#include "memory/mv_array.hpp"
#include "memory/mv_void_pointer.hpp"
#include "memory/s_string_static.hpp"
#include "platform/errors.hpp"
#include "records/character_tables.hpp"
#include "records/compiled_pattern_format.hpp"
#include "records/newline_tests.hpp"
#include "records/opcodes.hpp"

namespace vestra::P_VESTRA_COMPILE_STATIC {

BRANCH_COMPILATION::BRANCH_COMPILATION(
    MV_INTEGER_32_POINTER options_cell, MV_POINTER_POINTER<MV_NATURAL_8_POINTER> code_cell,
    MV_POINTER_POINTER<MV_NATURAL_8_POINTER> pattern_cell, MV_INTEGER_32_POINTER error_code,
    MV_CLASS_POINTER<PD_BRANCH_CHAIN> branch_chain, int32_t condition_depth,
    MV_CLASS_POINTER<PD_COMPILE_DATA> compile_data, MV_INTEGER_32_POINTER length_accumulator)
    : options_cell_(options_cell),
      code_cell_(code_cell),
      pattern_cell_(pattern_cell),
      error_code_(error_code),
      branch_chain_(branch_chain),
      condition_depth_(condition_depth),
      compile_data_(compile_data),
      length_accumulator_(length_accumulator),
      position_(pattern_cell.item()),
      options_(options_cell.item()),
      code_(code_cell.item()),
      branch_start_(code_),
      last_code_(code_),
      previous_item_(MV_NATURAL_8_POINTER::make_null()),
      previous_callout_(MV_NATURAL_8_POINTER::make_null()),
      first_char_flags_(CHAR_FLAGS_UNSET),
      req_char_flags_(CHAR_FLAGS_UNSET),
      fallback_first_char_flags_(CHAR_FLAGS_UNSET),
      fallback_req_char_flags_(CHAR_FLAGS_UNSET),
      char_case_flag_((options_ & OPT_IGNORE_CASE) != 0 ? CHAR_FLAG_CASELESS : 0),
      greedy_default_((options_ & OPT_LAZY_BY_DEFAULT) != 0 ? 1 : 0),
      greedy_non_default_(1 - greedy_default_),
      class_map_(MV_NATURAL_8_ARRAY::make_with_dimensions({CLASS_MAP_SIZE})),
      posix_map_(MV_NATURAL_8_ARRAY::make_with_dimensions({CLASS_MAP_SIZE})),
      posix_end_cell_(MV_POINTER_ARRAY<MV_NATURAL_8_POINTER>::make_with_dimensions({1})) {
    PD_COMPILE_DATA_HANDLE fields = data();
    ctypes_ = fields.ctypes();
    start_pattern_ = fields.start_pattern();
    end_pattern_ = fields.end_pattern();
}

// ---------------------------------------------------------------- frame

bool BRANCH_COMPILATION::run(MV_NATURAL_32_POINTER first_char_out,
                             MV_INTEGER_32_POINTER first_char_flags_out,
                             MV_NATURAL_32_POINTER req_char_out,
                             MV_INTEGER_32_POINTER req_char_flags_out) {
    for (;; position_ = position_.plus(1)) {
        uint8_t c = position_.item();
        if (!check_room_before_item()) return false;
        if (in_quote_ && c != 0) {
            if (!compile_quoted(c)) return false;
            continue;
        }
        is_quantifier_ = starts_quantifier(c);
        if (!is_quantifier_ && !previous_callout_.is_null()) finish_pending_callout();
        if ((options_ & OPT_FREE_SPACING) != 0) {
            if (skip_blank_or_comment(c)) continue;
            c = position_.item();
        }
        bool called_out = (options_ & OPT_AUTO_CALLOUT) != 0 && !is_quantifier_;
        if (called_out && !write_auto_callout()) return false;
        if (c == 0 || c == ')' || c == '|') {
            if (is_length_pass() && !add_length(code_.difference(last_code_))) return false;
            end_branch(first_char_out, first_char_flags_out, req_char_out, req_char_flags_out);
            return true;
        }
        MV_NATURAL_8_POINTER item_code = code_;
        if (!compile_item(c)) return false;
        count_empty_item_callout(item_code, called_out);
    }
}

// The length pass measures what the last item wrote and rewinds the
// workspace to hold only the item a quantifier may still rewrite; the real
// pass keeps the forward-reference list inside its margin.
bool BRANCH_COMPILATION::check_room_before_item() {
    if (is_length_pass()) return measure_before_item();
    if (workspace_room(compile_data_, data().hwm()) < 0) return fail(ERROR_WORKSPACE_OVERRUN);
    return true;
}

bool BRANCH_COMPILATION::measure_before_item() {
    if (workspace_room(compile_data_, code_) < 0) return fail(ERROR_WORKSPACE_OVERRUN);
    // The measured length never shrinks, even when an item was taken out.
    if (code_.difference(last_code_) < 0) code_ = last_code_;
    if (!add_length(code_.difference(last_code_))) return false;
    if (previous_item_.is_null()) {
        code_ = branch_start_;
    } else if (previous_item_.difference(branch_start_) > 0) {
        int32_t kept = code_.difference(previous_item_);
        S_STRING_STATIC::move_memory(MV_VOID_POINTER::make_from_other(branch_start_),
                                     MV_VOID_POINTER::make_from_other(previous_item_), kept);
        code_ = branch_start_.plus(kept);
        previous_item_ = branch_start_;
    }
    last_code_ = code_;
    return true;
}

bool BRANCH_COMPILATION::add_length(int32_t byte_count) {
    int32_t so_far = length_accumulator_.item();
    if (LENGTH_OVERFLOW_LIMIT - so_far < byte_count) return fail(ERROR_PATTERN_TOO_LARGE);
    length_accumulator_.set_item(so_far + byte_count);
    return true;
}

// The real pass writes into a block of the measured size: every write asks
// first, so that code outgrowing the measure is an error, not an overrun.
bool BRANCH_COMPILATION::reserve(int32_t byte_count) {
    if (is_length_pass() || code_fits(compile_data_, code_, byte_count)) return true;
    return fail(ERROR_CODE_OVERFLOW);
}

void BRANCH_COMPILATION::emit(uint8_t byte) {
    code_.set_item(byte);
    code_ = code_.plus(1);
}

bool BRANCH_COMPILATION::fail(int32_t error) {
    error_code_.set_item(error);
    pattern_cell_.set_item(position_);
    return false;
}

bool BRANCH_COMPILATION::starts_quantifier(uint8_t c) const {
    return c == '*' || c == '+' || c == '?' || (c == '{' && is_brace_quantifier(position_.plus(1)));
}

// A callout's item length is known once the item after its item begins; a
// callout written in the pattern waits one item longer.
void BRANCH_COMPILATION::finish_pending_callout() {
    if (after_manual_callout_-- > 0) return;
    if (!is_length_pass()) finish_callout(previous_callout_, position_, compile_data_);
    previous_callout_ = MV_NATURAL_8_POINTER::make_null();
}

bool BRANCH_COMPILATION::write_auto_callout() {
    if (!reserve(opcode_length(CALLOUT_ITEM))) return false;
    previous_callout_ = code_;
    code_ = insert_auto_callout(code_, position_, compile_data_);
    return true;
}

// True when the byte at the position is white space or starts a comment
// that ends at a newline, the position then on the newline's last byte;
// false otherwise, the position on the NUL that ended a comment.
bool BRANCH_COMPILATION::skip_blank_or_comment(uint8_t c) {
    if ((ctypes_.item_at(c) & CTYPE_SPACE) != 0) return true;
    if (c != '#') return false;
    for (position_ = position_.plus(1); position_.item() != 0; position_ = position_.plus(1)) {
        int32_t newline_length = newline_length_at(position_, compile_data_, 0);
        if (newline_length > 0) {
            position_ = position_.plus(newline_length - 1);
            return true;
        }
    }
    return false;
}

// An item that wrote nothing leaves the item before it repeatable, with
// its own callout between the two.
void BRANCH_COMPILATION::count_empty_item_callout(MV_NATURAL_8_POINTER item_code, bool called_out) {
    if (code_.difference(item_code) != 0)
        empty_item_callouts_ = 0;
    else if (called_out)
        ++empty_item_callouts_;
}

bool BRANCH_COMPILATION::compile_item(uint8_t c) {
    switch (c) {
        case '^':
            return compile_circumflex();
        case '$':
            return compile_dollar();
        case '.':
            return compile_dot();
        case ']':
            return compile_closing_bracket();
        case '\\':
            return compile_backslash();
        case '[':
            return compile_class();
        case '{':
            if (!is_quantifier_) return compile_literal(c);
            return compile_quantifier(c);
        case '*':
        case '+':
        case '?':
            return compile_quantifier(c);
        case '(':
            return compile_parenthesis();
        default:
            if (!compile_literal(c)) return false;
            compile_literal_run();
            return true;
    }
}

// Inside "\Q...\E" every byte but the closing "\E" is a literal.
bool BRANCH_COMPILATION::compile_quoted(uint8_t c) {
    if (c == '\\' && position_.item_at(1) == 'E') {
        in_quote_ = false;
        position_ = position_.plus(1);
        return true;
    }
    if (!previous_callout_.is_null()) {
        if (!is_length_pass()) finish_callout(previous_callout_, position_, compile_data_);
        previous_callout_ = MV_NATURAL_8_POINTER::make_null();
    }
    if ((options_ & OPT_AUTO_CALLOUT) != 0 && !write_auto_callout()) return false;
    empty_item_callouts_ = 0;
    return compile_literal(c);
}

void BRANCH_COMPILATION::end_branch(MV_NATURAL_32_POINTER first_char_out,
                                    MV_INTEGER_32_POINTER first_char_flags_out,
                                    MV_NATURAL_32_POINTER req_char_out,
                                    MV_INTEGER_32_POINTER req_char_flags_out) {
    first_char_out.set_item(first_char_);
    first_char_flags_out.set_item(first_char_flags_);
    req_char_out.set_item(req_char_);
    req_char_flags_out.set_item(req_char_flags_);
    code_cell_.set_item(code_);
    pattern_cell_.set_item(position_);
}

// ------------------------------------------------- single-byte items

bool BRANCH_COMPILATION::compile_circumflex() {
    if (!reserve(1)) return false;
    previous_item_ = MV_NATURAL_8_POINTER::make_null();
    if ((options_ & OPT_LINE_ANCHORS) == 0) {
        emit(LINE_START_SINGLE);
        return true;
    }
    if (first_char_flags_ == CHAR_FLAGS_UNSET) first_char_flags_ = CHAR_FLAGS_NONE;
    emit(LINE_START_MULTI);
    return true;
}

bool BRANCH_COMPILATION::compile_dollar() {
    if (!reserve(1)) return false;
    previous_item_ = MV_NATURAL_8_POINTER::make_null();
    emit((options_ & OPT_LINE_ANCHORS) != 0 ? LINE_END_MULTI : LINE_END_SINGLE);
    return true;
}

bool BRANCH_COMPILATION::compile_dot() {
    if (!reserve(1)) return false;
    note_varying_char();
    save_fallbacks();
    previous_item_ = code_;
    emit((options_ & OPT_DOT_MATCHES_NEWLINE) != 0 ? ANY_CHAR : ANY_BUT_NEWLINE);
    return true;
}

bool BRANCH_COMPILATION::compile_closing_bracket() {
    if ((data().external_options() & OPT_JSCRIPT_COMPAT) != 0)
        return fail(ERROR_JSCRIPT_CLOSING_BRACKET);
    return compile_literal(']');
}

// Every literal byte is an item of its own.
bool BRANCH_COMPILATION::compile_literal(uint32_t c) {
    if (!reserve(LITERAL_ITEM_LENGTH)) return false;
    put_literal(c);
    note_literal(c);
    return true;
}

void BRANCH_COMPILATION::put_literal(uint32_t c) {
    previous_item_ = code_;
    emit((options_ & OPT_IGNORE_CASE) != 0 ? LITERAL_CASELESS : LITERAL);
    emit(static_cast<uint8_t>(c));
}

void BRANCH_COMPILATION::note_literal(uint32_t c) {
    if (c == '\r' || c == '\n') {
        PD_COMPILE_DATA_HANDLE fields = data();
        fields.set_external_flags(fields.external_flags() | FLAG_HAS_CR_OR_LF);
    }
    note_literal_char(c);
}

namespace {

// The bytes the item loop takes as literals of their own: no other item
// starts with one, and none ends a branch or repeats what comes before it.
constexpr std::array<bool, 256> PLAIN_LITERALS = [] {
    std::array<bool, 256> plain{};
    plain.fill(true);
    for (uint8_t c : std::string_view("^$.]\\[{*+?()|")) plain[c] = false;
    plain[0] = false;
    return plain;
}();

}  // namespace

// The plain literals after the literal just compiled. Item by item, each
// would pass the checks before an item with nothing to do there (no
// callout, no blank to skip, no callout to finish) and be compiled as a
// literal; only the last may be repeated, by what follows the run. So they
// are compiled in one step, to the same code, length and characters.
// Where a check would stop at one of them (no room, a length too large),
// the item loop takes them one by one instead and stops there.
void BRANCH_COMPILATION::compile_literal_run() {
    if ((options_ & (OPT_FREE_SPACING | OPT_AUTO_CALLOUT)) != 0 || !previous_callout_.is_null())
        return;
    MV_NATURAL_8_POINTER run = position_.plus(1);
    MV_NATURAL_8_POINTER end = run;
    while (PLAIN_LITERALS[end.item()]) end = end.plus(1);
    int32_t count = end.difference(run);
    if (count == 0) return;
    if (is_length_pass() ? !measure_literal_run(count) : !write_literal_run(run, end)) return;
    for (MV_NATURAL_8_POINTER at = run; at.difference(end) < 0; at = at.plus(1))
        note_literal(at.item());
    position_ = end.minus(1);
}

// Length pass: measuring before each literal of the run adds the length
// of the one before it and moves that one to the branch start, where the
// next measure writes over it; the literal after it is the item a
// quantifier may still rewrite.
bool BRANCH_COMPILATION::measure_literal_run(int32_t count) {
    bool only_the_literal_unmeasured = last_code_.is_equal(previous_item_);
    if (!only_the_literal_unmeasured || workspace_room(compile_data_, code_) < 0 ||
        (count > 1 &&
         workspace_room(compile_data_, branch_start_.plus(2 * LITERAL_ITEM_LENGTH)) < 0) ||
        int64_t{LENGTH_OVERFLOW_LIMIT} - length_accumulator_.item() <
            int64_t{LITERAL_ITEM_LENGTH} * count)
        return false;
    length_accumulator_.set_item(length_accumulator_.item() + LITERAL_ITEM_LENGTH * count);
    code_ = branch_start_.plus(LITERAL_ITEM_LENGTH);
    put_literal(position_.item_at(count));
    last_code_ = previous_item_;
    return true;
}

// Real pass: the literals one after another, when all of them fit.
bool BRANCH_COMPILATION::write_literal_run(MV_NATURAL_8_POINTER run, MV_NATURAL_8_POINTER end) {
    if (!code_fits(compile_data_, code_, LITERAL_ITEM_LENGTH * end.difference(run))) return false;
    for (MV_NATURAL_8_POINTER at = run; at.difference(end) < 0; at = at.plus(1))
        put_literal(at.item());
    return true;
}

// The first literal of a branch is its first character; every later one is
// the required character so far.
void BRANCH_COMPILATION::note_literal_char(uint32_t c) {
    if (first_char_flags_ == CHAR_FLAGS_UNSET) {
        fallback_first_char_flags_ = CHAR_FLAGS_NONE;
        fallback_req_char_ = req_char_;
        fallback_req_char_flags_ = req_char_flags_;
        first_char_ = c;
        first_char_flags_ = char_case_flag_;
        return;
    }
    save_fallbacks();
    req_char_ = c;
    req_char_flags_ = char_case_flag_ | data().req_varyopt();
}

void BRANCH_COMPILATION::save_fallbacks() {
    fallback_first_char_ = first_char_;
    fallback_first_char_flags_ = first_char_flags_;
    fallback_req_char_ = req_char_;
    fallback_req_char_flags_ = req_char_flags_;
}

// An item matching one of several characters, or a varying text, leaves
// the branch without a first character.
void BRANCH_COMPILATION::note_varying_char() {
    if (first_char_flags_ == CHAR_FLAGS_UNSET) first_char_flags_ = CHAR_FLAGS_NONE;
}

// ------------------------------------------------------ backslash items

// Reads the escape at the position, which moves to its last byte; a
// failure is left in `error_code_`.
int32_t BRANCH_COMPILATION::read_escape_here(uint32_t& character, bool in_class) {
    MV_NATURAL_32_ARRAY escaped_char = MV_NATURAL_32_ARRAY::make_with_dimensions({1});
    pattern_cell_.set_item(position_);
    int32_t result = read_escape(pattern_cell_, escaped_char, error_code_,
                                 static_cast<int32_t>(data().bracount()), options_, in_class);
    position_ = pattern_cell_.item();
    character = escaped_char.item();
    return result;
}

bool BRANCH_COMPILATION::compile_backslash() {
    uint32_t character = 0;
    int32_t result = read_escape_here(character, false);
    if (error_code_.item() != 0) return fail(error_code_.item());
    if (result == 0) return compile_literal(character);
    if (result == ESCAPE_QUOTE_START) {
        if (position_.item_at(1) == '\\' && position_.item_at(2) == 'E')
            position_ = position_.plus(2);
        else
            in_quote_ = true;
        return true;
    }
    if (result == ESCAPE_QUOTE_END) return true;
    if (is_single_char_escape(result)) note_varying_char();
    save_fallbacks();
    if (result == ESCAPE_G_REFERENCE) return compile_subroutine_escape();
    if (result == ESCAPE_NAMED_REFERENCE) return compile_named_back_reference();
    if (result < 0) return write_back_reference(-result);
    return compile_escape_kind(result);
}

bool BRANCH_COMPILATION::compile_escape_kind(int32_t kind) {
    if (kind == ESCAPE_GRAPHEME || kind == ESCAPE_NOT_PROPERTY || kind == ESCAPE_PROPERTY)
        return fail(ERROR_NO_PROPERTY_ESCAPES);
    if (kind == ESCAPE_WORD_BOUNDARY || kind == ESCAPE_NOT_WORD_BOUNDARY) {
        PD_COMPILE_DATA_HANDLE fields = data();
        if (fields.max_lookbehind() == 0) fields.set_max_lookbehind(1);
    }
    if (!reserve(1)) return false;
    previous_item_ = is_single_char_escape(kind) ? code_ : MV_NATURAL_8_POINTER::make_null();
    emit(kind == ESCAPE_ANY_BYTE ? uint8_t{ANY_CHAR} : static_cast<uint8_t>(kind));
    return true;
}

// "\g<...>" and "\g'...'": the text up to the terminator must be a signed
// number, an unsigned one or a name. A malformed one is only recorded, and
// compiling goes on after the opener.
bool BRANCH_COMPILATION::compile_subroutine_escape() {
    save_hwm();
    position_ = position_.plus(1);
    uint8_t terminator = position_.item() == '<' ? '>' : '\'';
    MV_NATURAL_8_POINTER scan = position_.plus(1);
    bool is_signed = scan.item() == '+' || scan.item() == '-';
    bool all_digits = true;
    if (is_signed) {
        for (scan = scan.plus(1); (ctypes_.item_at(scan.item()) & CTYPE_DIGIT) != 0;
             scan = scan.plus(1)) {
        }
    } else {
        for (; scan.item() != 0 && scan.item() != terminator; scan = scan.plus(1)) {
            uint8_t type = ctypes_.item_at(scan.item());
            if ((type & CTYPE_WORD) == 0) break;
            all_digits = all_digits && (type & CTYPE_DIGIT) != 0;
        }
    }
    if (scan.item() != terminator) {
        error_code_.set_item(ERROR_BAD_G_REFERENCE);
        return true;
    }
    if (!all_digits) return read_named_reference(true, terminator);
    position_ = position_.plus(1);
    return read_numbered_recursion(terminator);
}

// "\k" and "\g{name}": a back reference by name.
bool BRANCH_COMPILATION::compile_named_back_reference() {
    uint8_t opener = position_.item_at(1);
    if (opener != '<' && opener != '\'' && opener != '{') {
        error_code_.set_item(ERROR_BAD_K_REFERENCE);
        return true;
    }
    position_ = position_.plus(1);
    uint8_t terminator = opener == '<' ? '>' : opener == '\'' ? '\'' : '}';
    return read_named_reference(false, terminator);
}

bool BRANCH_COMPILATION::write_back_reference(int32_t group_number) {
    note_varying_char();
    if (!reserve(shared_length<BACK_REFERENCE, BACK_REFERENCE_CASELESS>())) return false;
    previous_item_ = code_;
    // One call for each kind keeps each step constant.
    uint32_t number = static_cast<uint32_t>(group_number) & 0xFFFF;
    if ((options_ & OPT_IGNORE_CASE) != 0)
        emit_with_operand(BACK_REFERENCE_CASELESS, number);
    else
        emit_with_operand(BACK_REFERENCE, number);
    PD_COMPILE_DATA_HANDLE fields = data();
    fields.set_backref_map(fields.backref_map() |
                           (group_number < 32 ? uint32_t{1} << group_number : uint32_t{1}));
    raise_top_backref(group_number);
    flag_open_capture(group_number);
    return true;
}

// The match entry gives the core a vector with room for this group, so that
// its capture is kept to be compared or tested even when the caller's
// vector is shorter.
void BRANCH_COMPILATION::raise_top_backref(int32_t group_number) {
    if (group_number > data().top_backref()) data().set_top_backref(group_number);
}

// A group referred to from inside itself is made atomic when it closes.
void BRANCH_COMPILATION::flag_open_capture(int32_t group_number) {
    for (MV_CLASS_POINTER<PD_OPEN_CAPITEM> link = data().open_caps(); !link.is_null();) {
        PD_OPEN_CAPITEM_HANDLE open = handle_of(link);
        if (open.number() == group_number) {
            open.set_flag(1);
            return;
        }
        link = open.next();
    }
}

int32_t newline_length_at(MV_NATURAL_8_POINTER position,
                          MV_CLASS_POINTER<PD_COMPILE_DATA> compile_data, int32_t utf8_mode) {
    PD_COMPILE_DATA_HANDLE fields = handle_of(compile_data);
    return length_of_newline_at(position, fields.end_pattern(), fields.nltype(), fields.nllen(),
                                fields.nl(), nllen_cell(fields), utf8_mode);
}

int32_t compile_branch_code(
    MV_INTEGER_32_POINTER options_cell, MV_POINTER_POINTER<MV_NATURAL_8_POINTER> code_cell,
    MV_POINTER_POINTER<MV_NATURAL_8_POINTER> pattern_cell, MV_INTEGER_32_POINTER error_code_cell,
    MV_NATURAL_32_POINTER first_char_out, MV_INTEGER_32_POINTER first_char_flags_out,
    MV_NATURAL_32_POINTER req_char_out, MV_INTEGER_32_POINTER req_char_flags_out,
    MV_CLASS_POINTER<PD_BRANCH_CHAIN> branch_chain, int32_t condition_depth,
    MV_CLASS_POINTER<PD_COMPILE_DATA> compile_data, MV_INTEGER_32_POINTER length_cell) {
    BRANCH_COMPILATION branch(options_cell, code_cell, pattern_cell, error_code_cell, branch_chain,
                              condition_depth, compile_data, length_cell);
    bool compiled =
        branch.run(first_char_out, first_char_flags_out, req_char_out, req_char_flags_out);
    return compiled ? 1 : 0;
}

}  // namespace vestra::P_VESTRA_COMPILE_STATIC
