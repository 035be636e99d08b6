/*
 * Takes one match call from its raw arguments to a result code. The arguments are gathered into
 * one state record and checked, then that record, the pattern's header and the optional extra
 * block are turned into the match data the backtracking core works from. Only then does the loop
 * over start positions run, and its outcome is reported. Each set-up step fills its own part of
 * the state or the match data and later steps read what earlier ones stored, so their order
 * matters. A step that can fail answers 0 to go on, and its other results end the call before the
 * loop.
 */
#include "matcher/execute_match.hpp"

#include <algorithm>
#include <optional>

#include "matcher/match_core.hpp"
#include "matcher/match_results.hpp"
#include "matcher/shortcut_switch.hpp"
#include "matcher/start_positions.hpp"
#include "memory/mv_utilities.hpp"
#include "records/character_tables.hpp"
#include "records/compiled_pattern_format.hpp"
#include "records/newline_tests.hpp"

namespace vestra::P_VESTRA_EXEC_STATIC {

namespace {

// The magic number as a pattern made on a machine of the other byte order
// would hold it.
constexpr uint32_t SWAPPED_PATTERN_MAGIC = 0x45524350;

// True when at least one of `bits` is set, not only when all are, so a mask of several options can
// be tested in one call.
constexpr bool has(uint32_t word, uint32_t bits) { return (word & bits) != 0; }

// Must be asked before argument_refusal, which would turn the null pattern of a probe into
// EXEC_NULL_ARGUMENT. The options and the capture vector play no part in the answer.
bool is_stack_probe(const MATCH_ENTRY_STATE& state) {
    return state.compiled_pattern.is_null() && state.extra_block.is_null() &&
           state.subject.is_null() && state.subject_length == STACK_PROBE_VALUE &&
           state.start_offset == STACK_PROBE_VALUE;
}

// The first check that fails decides the code, so a call with several faults reports only the
// earliest. The order also protects the reads: the header is touched only once the pattern is
// known not to be null.
int32_t argument_refusal(const MATCH_ENTRY_STATE& state) {
    if (has(static_cast<uint32_t>(state.match_options), MATCH_OPTIONS_REJECTED))
        return EXEC_BAD_OPTION;
    // A null vector is accepted with size 0. With a negative size it passes here too and is
    // refused by the next check as EXEC_BAD_VECTOR_SIZE.
    if (state.compiled_pattern.is_null() || state.subject.is_null() ||
        (state.capture_offsets.is_null() && state.capture_offsets_size > 0))
        return EXEC_NULL_ARGUMENT;
    if (state.capture_offsets_size < 0) return EXEC_BAD_VECTOR_SIZE;
    if (state.subject_length < 0) return EXEC_BAD_LENGTH;
    // An offset equal to the length is allowed, since an empty match can still be found at the
    // very end: for a length of 5, offsets 0 to 5 pass and 6 is refused.
    if (state.start_offset < 0 || state.start_offset > state.subject_length)
        return EXEC_BAD_START_OFFSET;
    PD_COMPILED_PATTERN header = state.compiled_pattern.item();
    // The magic number comes before the flags, because the flags mean nothing in a block that is
    // not a pattern of this byte order.
    if (header.magic_number != PATTERN_MAGIC)
        return header.magic_number == SWAPPED_PATTERN_MAGIC ? EXEC_SWAPPED_MAGIC : EXEC_BAD_MAGIC;
    if (!has(header.flags, FLAG_CODE_UNIT_8)) return EXEC_BAD_MODE;
    return 0;
}

int32_t partial_mode(uint32_t match_options) {
    // Hard is tested first, so it wins when a call sets both partial options.
    if (has(match_options, OPT_PARTIAL_HARD)) return PARTIAL_MODE_HARD;
    if (has(match_options, OPT_PARTIAL_SOFT)) return PARTIAL_MODE_SOFT;
    return PARTIAL_MODE_OFF;
}

// The fields that depend only on the header and the extra block; returns
// the character tables in use.
MV_NATURAL_8_POINTER set_up_limits_and_tables(MATCH_ENTRY_STATE& state,
                                              const PD_COMPILED_PATTERN& header,
                                              PD_MATCH_DATA& data) {
    MV_NATURAL_8_POINTER pattern_start =
        MV_NATURAL_8_POINTER::make_from_other(state.compiled_pattern);
    data.set_utf(state.utf ? 1 : 0);
    data.set_partial(partial_mode(static_cast<uint32_t>(state.match_options)));
    data.set_name_table(pattern_start.plus(header.name_table_offset));
    data.set_name_count(header.name_count);
    data.set_name_entry_size(header.name_entry_size);
    // The defaults go in first; an extra block then replaces just the values whose flag it sets.
    // Its limits are taken as given, so they may raise a default as well as lower it.
    data.set_match_limit(DEFAULT_MATCH_LIMIT);
    data.set_match_limit_recursion(DEFAULT_MATCH_LIMIT_RECURSION);
    data.set_callout_data(MV_VOID_POINTER::make_null());

    // The pattern's own tables are the first choice and those of a flagged extra block replace
    // them. If the extra block's pointer is null, the default tables are used, not the pattern's.
    MV_NATURAL_8_POINTER tables = header.tables;
    if (!state.extra_block.is_null()) {
        PD_VESTRA_EXTRA extra = state.extra_block.item();
        uint32_t flags = extra.flags;
        if (has(flags, EXTRA_FLAG_STUDY))
            state.study_data =
                MV_CLASS_POINTER<PD_VESTRA_STUDY_DATA>::make_from_other(extra.study_data);
        if (has(flags, EXTRA_FLAG_MATCH_LIMIT)) data.set_match_limit(extra.match_limit);
        if (has(flags, EXTRA_FLAG_MATCH_LIMIT_RECURSION))
            data.set_match_limit_recursion(extra.match_limit_recursion);
        if (has(flags, EXTRA_FLAG_CALLOUT_DATA)) data.set_callout_data(extra.callout_data);
        if (has(flags, EXTRA_FLAG_TABLES)) tables = extra.tables;
    }
    if (tables.is_null())
        tables = MV_NATURAL_8_POINTER::make_from_other(default_character_tables().item());
    return tables;
}

void set_up_subject_fields(const MATCH_ENTRY_STATE& state, const PD_COMPILED_PATTERN& header,
                           MV_NATURAL_8_POINTER tables, PD_MATCH_DATA& data) {
    uint32_t options = header.options;
    auto match_options = static_cast<uint32_t>(state.match_options);
    // The compiled code follows the name table directly. With a table at offset 48 holding 3 names
    // of 10 bytes each, the code starts at 48 + 30 = 78 bytes from the pattern's start.
    data.set_start_code(
        MV_NATURAL_8_POINTER::make_from_other(state.compiled_pattern)
            .plus(header.name_table_offset + header.name_count * header.name_entry_size));
    data.set_start_subject(state.subject);
    data.set_start_offset(state.start_offset);
    // One past the last byte, found from the length alone, so zero bytes inside the subject do not
    // end it.
    data.set_end_subject(state.subject.plus(state.subject_length));
    data.set_endonly(has(options, OPT_DOLLAR_AT_END_ONLY));
    data.set_use_ucp(has(options, OPT_UCP));
    data.set_jscript_compat(has(options, OPT_JSCRIPT_COMPAT));
    data.set_ignore_skip_arg(0);
    data.set_notbol(has(match_options, OPT_NOT_LINE_START));
    data.set_noteol(has(match_options, OPT_NOT_LINE_END));
    data.set_notempty(has(match_options, OPT_NO_EMPTY_MATCH));
    data.set_notempty_atstart(has(match_options, OPT_NO_EMPTY_AT_START));
    data.set_hitend(0);
    data.set_nomatch_mark(MV_NATURAL_8_POINTER::make_null());
    data.set_mark(MV_NATURAL_8_POINTER::make_null());
    data.set_recursive(MV_CLASS_POINTER<PD_RECURSION_INFO>::make_null());
    data.set_hasthen(has(header.flags, FLAG_HAS_THEN));
    // The three maps lie at fixed offsets in one block, so they must all come from the same
    // `tables`.
    data.set_lcc(tables.plus(LOWER_CASE_MAP_OFFSET));
    data.set_fcc(tables.plus(CASE_FLIP_MAP_OFFSET));
    data.set_ctypes(tables.plus(CHARACTER_TYPES_OFFSET));
}

// What "\R" matches: 1 for CR, LF and CR LF only; nullopt when the match
// options ask for both conventions.
std::optional<int32_t> bsr_anycrlf(uint32_t match_options, uint32_t pattern_options) {
    uint32_t bits = match_options & OPT_BSR_MASK;
    if (bits == OPT_BSR_MASK) return std::nullopt;
    // The call's choice overrides the pattern's, which counts only when the call names none. When
    // neither names one, the answer is 0.
    if (bits == 0) bits = pattern_options & OPT_BSR_MASK;
    return has(bits, OPT_BSR_ANYCRLF) ? 1 : 0;
}

// The "\R" and newline conventions; EXEC_BAD_NEWLINE when either is
// asked for in a form that names none.
int32_t set_up_conventions(const MATCH_ENTRY_STATE& state, uint32_t pattern_options,
                           PD_MATCH_DATA& data) {
    auto match_options = static_cast<uint32_t>(state.match_options);
    std::optional<int32_t> bsr = bsr_anycrlf(match_options, pattern_options);
    if (!bsr) return EXEC_BAD_NEWLINE;
    data.set_bsr_anycrlf(*bsr);
    uint32_t field = match_options & OPT_NEWLINE_MASK;
    // The newline field is replaced as a whole and never merged: mixing bits of the call and the
    // pattern could name a convention neither asked for.
    if (field == 0) field = pattern_options & OPT_NEWLINE_MASK;
    std::optional<NEWLINE_CONVENTION> newline = newline_convention(field);
    if (!newline) return EXEC_BAD_NEWLINE;
    store_newline_convention(*newline, data, data.nl);
    return 0;
}

// Chooses the vector the core writes into and marks its work slots and
// pair 0 unset, writing no slot past the vector's end.
int32_t set_up_offset_vector(MATCH_ENTRY_STATE& state, const PD_COMPILED_PATTERN& header,
                             PD_MATCH_DATA& data) {
    int32_t top_backref = header.top_backref;
    int32_t top_bracket = header.top_bracket;
    MV_INTEGER_32_POINTER offset_vector = state.capture_offsets;
    int32_t size_in_use = state.usable_vector_size;
    int32_t vector_slots = state.capture_offsets_size;
    // Of each three slots, two hold a pair and one is a work slot, so pair n fits only if n is
    // below a third of the size. With 6 usable slots pairs 0 and 1 fit; a back reference to group
    // 2 needs a private vector of 3 * 2 + 3 = 9 slots, or the core could not look up what that
    // group captured.
    if (top_backref > 0 && top_backref >= state.usable_vector_size / 3) {
        size_in_use = 3 * top_backref + 3;
        MV_VOID_POINTER block = MV_UTILITIES::new_void_pointer(4 * size_in_use);
        // Tested before the state takes the block, so a failed allocation leaves the state owning
        // nothing.
        if (block.is_null()) return EXEC_NO_MEMORY;
        state.work_vector = MV_INTEGER_32_POINTER::make_from_other(block);
        state.owns_work_vector = true;
        // The block comes uncleared: a pair the core skips must not read as
        // whatever the allocator left there.
        unset_slots(state.work_vector, 0, size_in_use);
        offset_vector = state.work_vector;
        vector_slots = size_in_use;
    }
    // The core finds the work slot of group n by counting n back from offset_end, and gives a
    // group a pair only while 2 * n is below offset_max. For 9 slots these are 9 and 6: groups 1
    // and 2 have pairs, with work slots 8 and 7.
    data.set_offset_vector(offset_vector);
    data.set_offset_end(size_in_use);
    data.set_offset_max(2 * size_in_use / 3);
    data.set_offset_overflow(0);
    data.set_capture_last(-1);
    if (!offset_vector.is_null()) {
        // Work slots fill the vector from its end, one for each group. The lower bound of 2 keeps
        // clear of pair 0 and of negative indexes when groups outnumber slots: 6 slots and 10
        // groups would otherwise start at -4.
        unset_slots(offset_vector, std::max(2, size_in_use - top_bracket), size_in_use);
        // Uses the vector's real size, not the rounded one: a caller's vector of 1 slot has just
        // that slot unset, and one of 2 slots has both, though neither has a usable pair.
        unset_slots(offset_vector, 0, std::min(2, vector_slots));
    }
    return 0;
}

// Without caseless matching both stored characters are the same, so a test against either of them
// stays correct.
uint8_t other_case(uint8_t character, bool caseless, MV_NATURAL_8_POINTER fcc) {
    return caseless ? fcc.item_at(character) : character;
}

// Reads `anchored`, `line_start` and `study_data`, which must be set by now. The first character
// and the start bits exclude each other, and an anchored match gets neither; the required
// character is recorded for anchored matches too.
void set_up_start_data(MATCH_ENTRY_STATE& state, const PD_COMPILED_PATTERN& header,
                       MV_NATURAL_8_POINTER fcc) {
    uint32_t flags = header.flags;
    if (!state.anchored) {
        if (has(flags, FLAG_FIRST_CHAR_SET)) {
            auto first = static_cast<uint8_t>(header.first_char & 0xFF);
            state.first_char = first;
            state.first_char_other_case =
                other_case(first, has(flags, FLAG_FIRST_CHAR_CASELESS), fcc);
        } else if (!state.line_start && !state.study_data.is_null() &&
                   has(state.study_data.item().flags, STUDY_FLAG_START_BITS)) {
            state.start_bits =
                MV_NATURAL_8_POINTER::make_from_other(state.study_data.item().start_bits);
        }
    }
    if (has(flags, FLAG_REQ_CHAR_SET)) {
        auto required = static_cast<uint8_t>(header.req_char & 0xFF);
        state.req_char = required;
        state.req_char_other_case = other_case(required, has(flags, FLAG_REQ_CHAR_CASELESS), fcc);
    }
}

}  // namespace

MATCH_ENTRY_STATE entry_state_for(MV_CLASS_POINTER<PD_COMPILED_PATTERN> compiled_pattern,
                                  MV_CLASS_POINTER<PD_VESTRA_EXTRA> extra_block,
                                  MV_NATURAL_8_POINTER subject, int32_t subject_length,
                                  int32_t start_offset, int32_t match_options,
                                  MV_INTEGER_32_POINTER capture_offsets,
                                  int32_t capture_offsets_size) {
    MATCH_ENTRY_STATE state;
    state.compiled_pattern = compiled_pattern;
    state.extra_block = extra_block;
    state.subject = subject;
    state.subject_length = subject_length;
    state.start_offset = start_offset;
    state.match_options = match_options;
    state.capture_offsets = capture_offsets;
    state.capture_offsets_size = capture_offsets_size;
    // Rounds down to whole groups of three: a size of 10 gives 9 usable slots, of which the first
    // 6 can hold the caller's pairs. A negative size does no harm here, as argument_refusal
    // rejects it before the vector is used.
    state.usable_vector_size = capture_offsets_size / 3 * 3;
    state.caller_offset_limit = 2 * (capture_offsets_size / 3);
    return state;
}

// Steps that can refuse the call come before set_up_offset_vector, the first to write to the
// caller's vector, so a refused call leaves that vector as it was.
int32_t prepare_match(MATCH_ENTRY_STATE& state, MV_CLASS_POINTER<PD_MATCH_DATA> match_data) {
    if (int32_t refusal = argument_refusal(state); refusal != 0) return refusal;
    PD_COMPILED_PATTERN header = state.compiled_pattern.item();
    PD_MATCH_DATA data = match_data.item();
    uint32_t options = header.options;
    auto match_options = static_cast<uint32_t>(state.match_options);
    state.utf = has(options, OPT_UTF8);
    // Also stores the study data and the partial mode in passing, which set_up_start_data and the
    // partial check below depend on.
    MV_NATURAL_8_POINTER tables = set_up_limits_and_tables(state, header, data);
    // Either side can anchor the match or turn the start shortcuts off; neither can undo what the
    // other asked for.
    state.anchored = has(match_options | options, OPT_ANCHOR_START);
    state.line_start = has(header.flags, FLAG_START_AT_LINE_START);
    state.first_line = has(options, OPT_FIRST_LINE_ONLY);
    state.start_shortcuts = !has(match_options | options, OPT_NO_START_OPT);
    state.pattern_has_cr_or_lf = has(header.flags, FLAG_HAS_CR_OR_LF);
    set_up_subject_fields(state, header, tables, data);
    if (int32_t refusal = set_up_conventions(state, options, data); refusal != 0) return refusal;
    if (data.partial != PARTIAL_MODE_OFF && has(header.flags, FLAG_NO_PARTIAL))
        return EXEC_PARTIAL_REFUSED;
    // The last step that can fail. Any new check that refuses a call belongs above it, where no
    // work vector has been allocated yet.
    if (int32_t failure = set_up_offset_vector(state, header, data); failure != 0) return failure;
    set_up_start_data(state, header, tables.plus(CASE_FLIP_MAP_OFFSET));
    return 0;
}

int32_t execute_match(MV_CLASS_POINTER<PD_COMPILED_PATTERN> compiled_pattern,
                      MV_CLASS_POINTER<PD_VESTRA_EXTRA> extra_block, MV_NATURAL_8_POINTER subject,
                      int32_t subject_length, int32_t start_offset, int32_t match_options,
                      MV_INTEGER_32_POINTER capture_offsets, int32_t capture_offsets_size) {
#if defined(VESTRA_SHORTCUT_PROOF)
    // In builds with this macro, an installed hook takes over the whole call and its result is
    // returned as it is.
    if (SHORTCUT_PROOF::entry_check != nullptr)
        return SHORTCUT_PROOF::entry_check(compiled_pattern, extra_block, subject, subject_length,
                                           start_offset, match_options, capture_offsets,
                                           capture_offsets_size);
#endif
    MATCH_ENTRY_STATE state =
        entry_state_for(compiled_pattern, extra_block, subject, subject_length, start_offset,
                        match_options, capture_offsets, capture_offsets_size);
    if (is_stack_probe(state)) {
        // The core's answer to the probe goes straight back; no match data is made for it.
        return match_here(MV_NATURAL_8_POINTER::make_null(), MV_NATURAL_8_POINTER::make_null(),
                          MV_NATURAL_8_POINTER::make_null(), 0,
                          MV_CLASS_POINTER<PD_MATCH_DATA>::make_null(),
                          MV_CLASS_POINTER<PD_EPTRBLOCK>::make_null(), 0);
    }
    // Made afresh for each call, so nothing in it carries over from one match to the next.
    auto match_data = MV_CLASS_ARRAY<PD_MATCH_DATA>::make_with_dimensions({1});
    if (int32_t refusal = prepare_match(state, match_data); refusal != 0) return refusal;
    START_POSITION_OUTCOME outcome = try_start_positions(state, match_data);
    return report_match_results(state, match_data, outcome);
}

}  // namespace vestra::P_VESTRA_EXEC_STATIC
