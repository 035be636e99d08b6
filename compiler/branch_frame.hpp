// The state one call of compile_branch_code shares among its item
// handlers. The frame and the simple items are in branch_compiler.cpp; each
// other kind of item adds its handlers in a file of its own. In the real
// pass a handler writes only bytes it has first been told fit the measured
// block, so no write passes it. Tested by tests/compiler/branch_test.cpp.
#pragma once

#include <cstdint>
#include <unordered_map>

#include "memory/mv_address_array.hpp"
#include "memory/mv_array.hpp"
#include "memory/mv_class_pointer.hpp"
#include "memory/mv_pointer.hpp"
#include "records/compiled_pattern_format.hpp"
#include "records/engine_records.hpp"
#include "records/opcodes.hpp"

namespace vestra::P_VESTRA_COMPILE_STATIC {

// Group numbers read from the pattern saturate here, above any group
// number (the code holds them in 2 bytes), so that a number too long for
// its digits names no group: ERROR_NONEXISTENT_SUBPATTERN, not a number
// wrapped round to an existing group. Tested by
// tests/compiler/references_test.cpp.
inline constexpr int32_t REFERENCE_NUMBER_LIMIT = 0x10000;

// The value of the decimal digits from `from` to `end`, saturated at
// REFERENCE_NUMBER_LIMIT; -1 when a byte there is no digit.
int32_t decimal_value(MV_NATURAL_8_POINTER from, MV_NATURAL_8_POINTER end);

// What a "(" opens, as far as it has been read.
struct GROUP_START {
    int32_t opcode;
    int32_t options;
    int32_t skip_bytes = 0;
    bool reset_group_count = false;
};

// A condition as read from "(?(...)"; the name is the run of word
// characters, its number the value of its digits or -1.
struct CONDITION {
    int32_t opcode = CONDITION_GROUP_SET;
    uint8_t sign = 0;
    uint8_t terminator = 0;
    MV_NATURAL_8_POINTER name;
    int32_t length = 0;
    int32_t number = 0;
};

class BRANCH_COMPILATION {
public:
    BRANCH_COMPILATION(MV_INTEGER_32_POINTER options_cell,
                       MV_POINTER_POINTER<MV_NATURAL_8_POINTER> code_cell,
                       MV_POINTER_POINTER<MV_NATURAL_8_POINTER> pattern_cell,
                       MV_INTEGER_32_POINTER error_code,
                       MV_CLASS_POINTER<PD_BRANCH_CHAIN> branch_chain, int32_t condition_depth,
                       MV_CLASS_POINTER<PD_COMPILE_DATA> compile_data,
                       MV_INTEGER_32_POINTER length_accumulator);

    // The item loop; false after a failure, the position stored.
    bool run(MV_NATURAL_32_POINTER first_char_out, MV_INTEGER_32_POINTER first_char_flags_out,
             MV_NATURAL_32_POINTER req_char_out, MV_INTEGER_32_POINTER req_char_flags_out);

private:
    // The frame (branch_compiler.cpp).
    PD_COMPILE_DATA_HANDLE data() const { return handle_of(compile_data_); }
    bool is_length_pass() const { return !length_accumulator_.is_null(); }
    bool check_room_before_item();
    bool measure_before_item();
    bool add_length(int32_t byte_count);
    bool reserve(int32_t byte_count);
    void emit(uint8_t byte);
    // Writes an item whose one operand is the 2-byte one after its opcode.
    void emit_with_operand(uint8_t opcode, uint32_t operand) {
        code_.set_item(opcode);
        set_operand_of(code_, operand);
        code_ = code_.plus(opcode_length(opcode));
    }
    bool fail(int32_t error);
    bool starts_quantifier(uint8_t c) const;
    void finish_pending_callout();
    bool write_auto_callout();
    bool skip_blank_or_comment(uint8_t c);
    bool compile_item(uint8_t c);
    void count_empty_item_callout(MV_NATURAL_8_POINTER item_code, bool called_out);
    bool compile_quoted(uint8_t c);
    void end_branch(MV_NATURAL_32_POINTER first_char_out,
                    MV_INTEGER_32_POINTER first_char_flags_out, MV_NATURAL_32_POINTER req_char_out,
                    MV_INTEGER_32_POINTER req_char_flags_out);

    // Items of one byte or one escape (branch_compiler.cpp).
    bool compile_circumflex();
    bool compile_dollar();
    bool compile_dot();
    bool compile_closing_bracket();
    bool compile_literal(uint32_t c);
    void put_literal(uint32_t c);
    void note_literal(uint32_t c);
    void compile_literal_run();
    bool measure_literal_run(int32_t count);
    bool write_literal_run(MV_NATURAL_8_POINTER run, MV_NATURAL_8_POINTER end);
    void note_literal_char(uint32_t c);
    void save_fallbacks();
    void note_varying_char();
    bool compile_backslash();
    int32_t read_escape_here(uint32_t& character, bool in_class);
    bool compile_escape_kind(int32_t kind);
    bool compile_subroutine_escape();
    bool compile_named_back_reference();
    bool write_back_reference(int32_t group_number);
    void flag_open_capture(int32_t group_number);
    void raise_top_backref(int32_t group_number);

    // Character classes (character_classes.cpp).
    struct CLASS_STATE {
        bool negated = false;
        // A negated escape or POSIX class was met.
        bool flip_negation = false;
        // 0 before any member, 1 after one single character, 2 or more
        // after anything else.
        int32_t char_count = 0;
    };
    // How one member of a class ended.
    enum class CLASS_TURN { NEXT, SINGLE_ITEM, FAILED };
    bool compile_class();
    bool skip_class_start();
    bool write_jscript_empty_class(bool negated);
    CLASS_TURN compile_class_member(CLASS_STATE& state, uint32_t& single_char);
    CLASS_TURN compile_posix_member(CLASS_STATE& state);
    CLASS_TURN compile_class_escape(CLASS_STATE& state, uint32_t& single_char);
    bool add_class_escape(CLASS_STATE& state, int32_t kind);
    CLASS_TURN compile_class_range(CLASS_STATE& state, uint32_t m, uint32_t& single_char);
    void skip_range_end_quotes();
    void note_class_cr_or_lf(uint32_t c);
    CLASS_TURN add_class_single(CLASS_STATE& state, uint32_t m, uint32_t& single_char);
    bool write_single_char_class(const CLASS_STATE& state, uint32_t m);
    bool write_class_map(const CLASS_STATE& state);

    // Quantifiers (quantifiers.cpp).
    struct REPEAT {
        int32_t minimum = 0;
        int32_t maximum = 0;  // -1 for no upper limit
        int32_t type = 0;     // 0 greedy, 1 lazy
        // Where the repeated item's block of the repeat grid starts,
        // counted from its first opcode.
        int32_t block_offset = 0;
        bool possessive = false;
        // The opener of the atomic group that a possessive repeat without a
        // possessive form of its own goes in.
        uint8_t atomic_opener = ATOMIC_GROUP;
        MV_NATURAL_8_POINTER repeated_item;
        int32_t varies_flag = 0;
    };
    // How a repeat's code ended: the possessive step may still follow.
    enum class REPEAT_END { DONE, POSSESSIVE_STEP, FAILED };
    bool compile_quantifier(uint8_t c);
    void take_back_empty_item_callouts();
    bool read_repeat_counts(REPEAT& repeat);
    void restore_fallbacks();
    void read_repeat_suffix(REPEAT& repeat);
    REPEAT_END compile_repeat(REPEAT& repeat);
    REPEAT_END compile_single_repeat(REPEAT& repeat, uint8_t value);
    REPEAT_END write_repeat_grid(const REPEAT& repeat, uint8_t value);
    REPEAT_END write_repeat_suffix(const REPEAT& repeat);
    class REPEAT_BYTES;
    REPEAT_END write_repeat_bytes(const REPEAT_BYTES& bytes);
    bool make_possessive(const REPEAT& repeat);
    bool wrap_code(MV_NATURAL_8_POINTER start, uint8_t opener);

    // Repeats of groups, assertions and calls (group_repeats.cpp).
    bool wrap_repeated_call();
    REPEAT_END compile_group_repeat(REPEAT& repeat);
    bool move_group_up(int32_t shift);
    bool repeat_required_copies(const REPEAT& repeat, int32_t length);
    bool write_optional_copies(const REPEAT& repeat, int32_t length,
                               MV_NATURAL_8_POINTER& wrapper_chain);
    bool copy_group(int32_t length, int32_t reference_shift);
    bool add_copies_length(int64_t byte_count);
    bool close_pending_wrappers(MV_NATURAL_8_POINTER wrapper_chain);
    REPEAT_END finish_unlimited_group_repeat(REPEAT& repeat, MV_NATURAL_8_POINTER skippable,
                                             bool possessive_group);
    void mark_check_empty(MV_NATURAL_8_POINTER opener, MV_NATURAL_8_POINTER closing);

    // Groups, option settings, assertions, comments, callouts
    // (group_items.cpp).
    bool compile_parenthesis();
    bool compile_question_item(GROUP_START& group);
    bool start_numbered_group(GROUP_START& group);
    bool open_assertion(GROUP_START& group, int32_t opcode, int32_t syntax_length);
    bool compile_negative_lookahead(GROUP_START& group);
    bool compile_angle_item(GROUP_START& group);
    bool compile_p_item(GROUP_START& group);
    bool skip_comment();
    bool compile_callout();
    bool compile_option_setting(GROUP_START& group);
    void apply_option_setting(int32_t new_options);
    bool compile_nested_group(const GROUP_START& group);
    bool cut_group_to_placeholder(int32_t group_length);
    void note_group_chars(int32_t opcode, uint32_t group_first_char, int32_t group_first_char_flags,
                          uint32_t group_req_char, int32_t group_req_char_flags,
                          int32_t req_vary_before);
    void change_assert_depth(int32_t by);

    // Backtracking verbs (verbs.cpp).
    bool compile_verb();
    int32_t verb_entry(MV_NATURAL_8_POINTER name, int32_t length) const;
    void note_verb(int32_t opcode);
    bool write_verb(int32_t opcode, MV_NATURAL_8_POINTER argument, int32_t argument_length);
    bool compile_accept();

    // Conditional groups (conditions.cpp).
    bool compile_condition(GROUP_START& group);
    bool read_condition(CONDITION& condition);
    bool settle_condition(CONDITION& condition, GROUP_START& group);
    bool is_define(const CONDITION& condition) const;
    bool check_condition_branches(MV_NATURAL_8_POINTER group_start, const GROUP_START& group,
                                  int32_t& opcode, int32_t& first_char_flags,
                                  int32_t& req_char_flags);

    // Named groups, back references by name, subroutine calls
    // (references.cpp).
    MV_NATURAL_8_POINTER word_run_end(MV_NATURAL_8_POINTER from) const;
    bool compile_named_group(GROUP_START& group);
    bool measure_group_name(int32_t length, uint8_t terminator);
    bool enter_group_name(MV_NATURAL_8_POINTER name, int32_t length);
    bool name_table_holds_number(uint32_t number) const;
    int32_t number_in_name_table(MV_NATURAL_8_POINTER name, int32_t length) const;
    int32_t named_group_number(MV_NATURAL_8_POINTER name, int32_t length) const;
    bool read_named_reference(bool is_recursion, uint8_t terminator);
    bool read_numbered_recursion(uint8_t terminator);
    bool compile_whole_pattern_call();
    MV_NATURAL_8_POINTER compiled_group(int32_t group_number);
    bool write_recursion_item(int32_t group_number);

    // Arguments.
    MV_INTEGER_32_POINTER options_cell_;
    MV_POINTER_POINTER<MV_NATURAL_8_POINTER> code_cell_;
    MV_POINTER_POINTER<MV_NATURAL_8_POINTER> pattern_cell_;
    MV_INTEGER_32_POINTER error_code_;
    MV_CLASS_POINTER<PD_BRANCH_CHAIN> branch_chain_;
    int32_t condition_depth_;
    MV_CLASS_POINTER<PD_COMPILE_DATA> compile_data_;
    MV_INTEGER_32_POINTER length_accumulator_;

    // Fields of the compile data that stay put for the whole compilation.
    MV_NATURAL_8_POINTER ctypes_;
    MV_NATURAL_8_POINTER start_pattern_;
    MV_NATURAL_8_POINTER end_pattern_;

    // The local state every item handler shares.
    MV_NATURAL_8_POINTER position_;
    int32_t options_;
    MV_NATURAL_8_POINTER code_;
    MV_NATURAL_8_POINTER branch_start_;
    MV_NATURAL_8_POINTER last_code_;
    MV_NATURAL_8_POINTER previous_item_;
    MV_NATURAL_8_POINTER previous_callout_;
    int32_t after_manual_callout_ = 0;
    bool in_quote_ = false;
    bool is_quantifier_ = false;
    // Automatic callouts written since the last item that wrote code, each
    // for an item that wrote none ("\E", "(?#...)", a recorded error).
    int32_t empty_item_callouts_ = 0;
    // Read by the repeat of a group or a "\g" call: the forward-reference
    // list's fill mark when it began, from the workspace start, so that it
    // stays true when the workspace grows meanwhile.
    int32_t saved_hwm_offset_ = 0;
    void save_hwm() { saved_hwm_offset_ = data().hwm().difference(data().start_workspace()); }
    MV_NATURAL_8_POINTER saved_hwm() const {
        return data().start_workspace().plus(saved_hwm_offset_);
    }
    // Where the calls to later groups made in the last copy of a repeated
    // group begin in that list; the group's own mark stays, so that moving
    // the copies moves every one of their calls.
    int32_t copied_hwm_offset_ = 0;
    uint32_t first_char_ = 0;
    int32_t first_char_flags_;
    uint32_t req_char_ = 0;
    int32_t req_char_flags_;
    // What the first and required characters become when the item just
    // compiled is repeated with a minimum of 0.
    uint32_t fallback_first_char_ = 0;
    int32_t fallback_first_char_flags_;
    uint32_t fallback_req_char_ = 0;
    int32_t fallback_req_char_flags_;
    int32_t char_case_flag_;
    // The repeat types of a quantifier without and with a trailing "?".
    int32_t greedy_default_;
    int32_t greedy_non_default_;
    // Scratch maps of the classes of the branch, and where the POSIX
    // syntax test leaves its terminator.
    MV_NATURAL_8_ARRAY class_map_;
    MV_NATURAL_8_ARRAY posix_map_;
    MV_POINTER_ARRAY<MV_NATURAL_8_POINTER> posix_end_cell_;
    // Where the last search of the code for a group's opener ended, for the
    // groups it did not find.
    std::unordered_map<int32_t, MV_NATURAL_8_POINTER> unfound_group_ends_;
    // Read by the repeat of the group just compiled.
    int32_t group_length_ = 0;
    bool group_set_first_char_ = false;
    // Whether its body holds a then verb, and whether it or its body
    // captures.
    bool group_holds_then_ = false;
    bool group_captures_ = false;
    // The opener of an atomic group around the group just compiled, or of
    // the atomic group itself: one that captures nothing ends where its body
    // does.
    uint8_t atomic_opener_around_group() const {
        return group_captures_ ? ATOMIC_GROUP : ATOMIC_GROUP_NO_CAPTURE;
    }
};

}  // namespace vestra::P_VESTRA_COMPILE_STATIC
