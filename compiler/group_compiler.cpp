/*
 * Compiles one group by framing the branches that the branch compiler writes. A GROUP_COMPILATION
 * copies the caller's code and pattern positions into cells of its own, which the branch compiler
 * then moves forward, one branch per call. Between branches it joins the alternatives by links
 * and, in the real pass, merges their first and required characters. At the end it writes the
 * closing item, and after success it hands the new positions back. The length pass takes the same
 * path but counts bytes and overwrites one branch with the next, while the real pass checks for
 * room before it writes.
 */
#include "compiler/group_compiler.hpp"

#include "compiler/branch_compiler.hpp"
#include "compiler/code_scanners.hpp"
#include "compiler/compile_errors.hpp"
#include "compiler/compile_workspace.hpp"
#include "compiler/lookbehind_length.hpp"
#include "memory/mv_array.hpp"
#include "platform/machine_stack.hpp"
#include "records/compiled_pattern_format.hpp"
#include "records/opcodes.hpp"

namespace vestra::P_VESTRA_COMPILE_STATIC {

namespace {

// One call of compile_group_code: the group's frame around its branches.
class GROUP_COMPILATION {
public:
    // Whether `length_cell` is null decides the pass once, here; everything that differs between
    // the passes tests `is_real_pass_` afterwards.
    GROUP_COMPILATION(int32_t options, MV_POINTER_POINTER<MV_NATURAL_8_POINTER> code_cell,
                      MV_POINTER_POINTER<MV_NATURAL_8_POINTER> pattern_cell,
                      MV_INTEGER_32_POINTER error_code_cell, bool is_lookbehind,
                      bool reset_bracount, int32_t skip_bytes, int32_t condition_depth,
                      MV_CLASS_POINTER<PD_BRANCH_CHAIN> enclosing_branch,
                      MV_CLASS_POINTER<PD_COMPILE_DATA> compile_data,
                      MV_INTEGER_32_POINTER length_cell)
        : code_cell_(code_cell),
          pattern_cell_(pattern_cell),
          error_code_cell_(error_code_cell),
          is_lookbehind_(is_lookbehind),
          reset_bracount_(reset_bracount),
          skip_bytes_(skip_bytes),
          condition_depth_(condition_depth),
          enclosing_branch_(enclosing_branch),
          compile_data_(compile_data),
          length_cell_(length_cell),
          is_real_pass_(length_cell.is_null()),
          group_options_(options) {}

    // The caller's code cell and the four character cells are written only once the group is
    // closed, so a failure before that leaves them as they were. The pattern cell is the
    // exception: it also reports where a failure happened.
    bool run(MV_NATURAL_32_POINTER first_char_out, MV_INTEGER_32_POINTER first_char_flags_out,
             MV_NATURAL_32_POINTER req_char_out, MV_INTEGER_32_POINTER req_char_flags_out) {
        set_up();
        if (!compile_branches() || !close_group()) return false;
        code_cell_.set_item(code_position_.item());
        pattern_cell_.set_item(pattern_position_.item());
        first_char_out.set_item(first_char_);
        first_char_flags_out.set_item(first_char_flags_);
        req_char_out.set_item(req_char_);
        req_char_flags_out.set_item(req_char_flags_);
        return is_real_pass_ || add_to_caller_length();
    }

private:
    // Must run before the other steps, which read the cells and marks filled here. The caller has
    // already written the opcode and, for a capturing group, its number.
    void set_up() {
        options_cell_.set_item(group_options_);
        pattern_position_.set_item(pattern_cell_.item());
        code_position_.set_item(code_cell_.item());
        group_start_ = code_cell_.item();
        branch_start_ = group_start_;

        PD_BRANCH_CHAIN_HANDLE link = handle_of(chain_link_);
        link.set_outer(enclosing_branch_);
        link.set_current_branch(group_start_);

        // Counts the opening and closing items before any branch is read; the branches add to the
        // same cell. The option setting code relies on this start value: a total still equal to
        // EMPTY_GROUP_LENGTH tells it that nothing has been counted yet.
        running_length_.set_item(EMPTY_GROUP_LENGTH + skip_bytes_);
        if (group_start_.item() == CAPTURING_GROUP) open_capture();
        // The zero marks the first head, and the backward walk in turn_links_forward stops at it.
        set_link_of(group_start_, 0);
        code_position_.set_item(first_branch_start());
        PD_COMPILE_DATA_HANDLE fields = data();
        // When start_numbered_group has numbered this group, the count already includes it, so the
        // groups inside begin at the next number.
        entry_bracount_ = fields.bracount();
        largest_bracount_ = entry_bracount_;
        entry_hwm_offset_ = fields.hwm().difference(fields.start_workspace());
    }

    MV_NATURAL_8_POINTER first_branch_start() const {
        return group_start_.plus(OPENING_LINK_END + skip_bytes_);
    }

    // The fill mark of the forward-reference list when the group began,
    // kept as an offset since the workspace may grow and move meanwhile.
    MV_NATURAL_8_POINTER entry_hwm() const {
        return data().start_workspace().plus(entry_hwm_offset_);
    }

    // Puts this group at the head of the open-capture list, which back
    // references inside the body consult.
    void open_capture() {
        // The number comes from the opening item, where the caller stored it, and not from the
        // running count.
        capture_number_ = static_cast<int32_t>(group_number_of(group_start_));
        PD_OPEN_CAPITEM_HANDLE entry = handle_of(open_capitem_);
        entry.set_number(static_cast<uint16_t>(capture_number_));
        entry.set_next(data().open_caps());
        entry.set_flag(0);
        data().set_open_caps(open_capitem_.pointer());
    }

    // One round for each alternative. It ends with the position on the byte that stopped the last
    // branch; anything other than "|" ends the group, and the caller checks whether it is the ")"
    // it needs.
    bool compile_branches() {
        for (;;) {
            // In a branch reset each alternative numbers its groups from the same start. With a
            // count of 0 on entry, "(?|(a)(b)|(c))" leaves 2 after the first branch, returns to 0
            // and leaves 1 after the second. The largest, 2, is what close_group restores, so the
            // next group is number 3.
            if (reset_bracount_) data().set_bracount(entry_bracount_);
            if (is_lookbehind_ && !open_step_back()) return false;
            if (!compile_branch()) return false;
            uint32_t bracount = data().bracount();
            if (bracount > largest_bracount_) largest_bracount_ = bracount;
            if (is_real_pass_) {
                merge_branch_characters();
                if (is_lookbehind_ && !measure_lookbehind_branch()) return false;
            }
            if (pattern_position_.item().item() != '|') return true;
            if (!start_next_branch()) return false;
            pattern_position_.set_item(pattern_position_.item().plus(1));
        }
    }

    // Each lookbehind branch gets its own step back, since the branches may differ in length. The
    // operand stays 0 until measure_lookbehind_branch has the finished branch to measure.
    bool open_step_back() {
        constexpr int32_t STEP_BACK_LENGTH = opcode_length(LOOKBEHIND_STEP_BACK);
        MV_NATURAL_8_POINTER code = code_position_.item();
        if (!room_for(code, STEP_BACK_LENGTH)) return fail(ERROR_CODE_OVERFLOW);
        code.set_item(LOOKBEHIND_STEP_BACK);
        set_operand_of(code, 0);
        step_back_ = code;
        code_position_.set_item(code.plus(STEP_BACK_LENGTH));
        running_length_.set_item(running_length_.item() + STEP_BACK_LENGTH);
        return true;
    }

    bool compile_branch() {
        MV_INTEGER_32_POINTER branch_length =
            is_real_pass_ ? MV_INTEGER_32_POINTER::make_null() : running_length_.pointer();
        // The options cell is shared by all branches of the group, so a setting such as "(?i)" in
        // one branch also holds in the alternatives after it.
        int32_t compiled = compile_branch_code(
            options_cell_, code_position_, pattern_position_, error_code_cell_, branch_first_char_,
            branch_first_char_flags_, branch_req_char_, branch_req_char_flags_, chain_link_,
            condition_depth_, compile_data_, branch_length);
        if (compiled == 0) {
            // The branch compiler was given the error cell itself, so only the position is passed
            // on here; calling fail would replace its error number.
            pattern_cell_.set_item(pattern_position_.item());
            return false;
        }
        // The branch compiler writes item by item; an overrun it left is
        // caught here, before this group writes anything after it.
        return room_for(code_position_.item(), 0) || fail(ERROR_CODE_OVERFLOW);
    }

    // Keeps only what holds for every alternative so far. A flags value of 0 or more means that
    // there is a character, a negative one that there is none.
    void merge_branch_characters() {
        uint32_t bc = branch_first_char_.item();
        int32_t bf = branch_first_char_flags_.item();
        uint32_t rc = branch_req_char_.item();
        int32_t rf = branch_req_char_flags_.item();
        // The branch start leaves the group start only when a second head is written, so equality
        // means this is the first branch, with nothing to merge into yet.
        if (branch_start_.is_equal(group_start_)) {
            first_char_ = bc;
            first_char_flags_ = bf;
            req_char_ = rc;
            req_char_flags_ = rf;
            return;
        }
        // When the first characters disagree, the earlier one can still serve as a required
        // character if there was none. For "a|ba", with first "a" and no required one, then first
        // "b" and required "a", the "a" moves to required, matches the second branch's and is
        // kept, while the group has no first character.
        if (first_char_flags_ >= 0 && (first_char_flags_ != bf || first_char_ != bc)) {
            if (req_char_flags_ < 0) {
                req_char_ = first_char_;
                req_char_flags_ = first_char_flags_;
            }
            first_char_flags_ = CHAR_FLAGS_NONE;
        }
        // Likewise a branch's own first character counts as its required one when the group has no
        // common first character and the branch names no other.
        if (first_char_flags_ < 0 && bf >= 0 && rf < 0) {
            rc = bc;
            rf = bf;
        }
        // The varies flag is left out of the comparison, but once either branch has it, the merged
        // character keeps it.
        if ((req_char_flags_ & ~CHAR_FLAG_VARIES) == (rf & ~CHAR_FLAG_VARIES) && req_char_ == rc) {
            req_char_flags_ |= rf;
        } else {
            req_char_flags_ = CHAR_FLAGS_NONE;
        }
    }

    bool measure_lookbehind_branch() {
        MV_NATURAL_8_POINTER code = code_position_.item();
        if (!room_for(code, 1)) return fail(ERROR_CODE_OVERFLOW);
        // A temporary end mark for the length scan. The code position is not moved past it, so the
        // next item written replaces it.
        code.set_item(END_OF_PATTERN);
        int32_t utf8_mode = (options_cell_.item() & OPT_UTF8) != 0 ? 1 : 0;
        int32_t measure = find_fixedlength(branch_start_, utf8_mode, 0, compile_data_);
        // With a call inside, the length is not settled here: the operand stays 0 and the flag on
        // the compile data records that a lookbehind still needs checking.
        if (measure == LENGTH_HAS_CALL) {
            data().set_check_lookbehind(1);
            return true;
        }
        int32_t error = settle_lookbehind_length(step_back_, measure, compile_data_);
        return error == 0 || fail(error);
    }

    bool start_next_branch() {
        constexpr int32_t HEAD_LENGTH = opcode_length(NEXT_ALTERNATIVE);
        if (!is_real_pass_) {
            // The length pass needs no earlier branch any more, so the next one overwrites it in
            // the workspace, and only the head's bytes are added to the count.
            code_position_.set_item(first_branch_start());
            running_length_.set_item(running_length_.item() + HEAD_LENGTH);
            return true;
        }
        MV_NATURAL_8_POINTER code = code_position_.item();
        if (!room_for(code, HEAD_LENGTH)) return fail(ERROR_CODE_OVERFLOW);
        code.set_item(NEXT_ALTERNATIVE);
        // Links back to the previous head for now, because the distance to the next one is not
        // known until that branch ends.
        set_link_of(code, code.difference(branch_start_));
        branch_start_ = code;
        // Keeps the chain that nested groups receive pointing at the branch now being compiled.
        handle_of(chain_link_).set_current_branch(code);
        code_position_.set_item(code.plus(HEAD_LENGTH));
        return true;
    }

    // The links are turned first, while the code position still marks the end of the last branch;
    // the closing item then goes there, with its distance back to the group's opening item.
    bool close_group() {
        if (is_real_pass_) turn_links_forward();
        MV_NATURAL_8_POINTER code = code_position_.item();
        if (!room_for(code, opcode_length(GROUP_END))) return fail(ERROR_CODE_OVERFLOW);
        write_group_end(code, code.difference(group_start_));
        code_position_.set_item(code.plus(opcode_length(GROUP_END)));
        if (capture_number_ > 0 && !close_capture()) return false;
        data().set_bracount(largest_bracount_);
        return true;
    }

    // Until the group ends, every branch head links back to the one before;
    // the walk back from the last head turns them into forward links.
    void turn_links_forward() {
        // With heads at 0, 10 and 18 and the end at 30, the back links are 0, 10 and 8. The walk
        // sets 12 at 18, then 8 at 10, then 10 at 0, and stops there. Each back link has to be
        // read before it is overwritten.
        MV_NATURAL_8_POINTER head = branch_start_;
        int32_t distance = code_position_.item().difference(head);
        for (;;) {
            int32_t back = link_of(head);
            set_link_of(head, distance);
            if (back <= 0) return;
            head = head.minus(back);
            distance = back;
        }
    }

    static void write_group_end(MV_NATURAL_8_POINTER at, int32_t link) {
        at.set_item(GROUP_END);
        set_link_of(at, link);
    }

    // A capturing group that refers back to itself is made atomic, so that a
    // failing reference cannot backtrack into the capture it depends on. The
    // calls inside it follow it up.
    bool close_capture() {
        PD_OPEN_CAPITEM_HANDLE entry = handle_of(data().open_caps());
        if (entry.flag() != 0) {
            MV_NATURAL_8_POINTER code = code_position_.item();
            if (!room_for(code, GROUP_WRAPPER_LENGTH)) return fail(ERROR_CODE_OVERFLOW);
            code_position_.set_item(
                wrap_in_group(group_start_, code, ATOMIC_GROUP, compile_data_, entry_hwm()));
            running_length_.set_item(running_length_.item() + GROUP_WRAPPER_LENGTH);
        }
        // Takes this group off the list, so that the enclosing open capture is at its head again.
        data().set_open_caps(entry.next());
        return true;
    }

    bool add_to_caller_length() {
        int32_t so_far = length_cell_.item();
        // Compares with the room that is left instead of adding first, so the sum cannot overflow.
        // With a limit of 100 and 90 used, a group of 11 is refused and one of 10 accepted.
        if (running_length_.item() > LENGTH_OVERFLOW_LIMIT - so_far)
            return fail(ERROR_PATTERN_TOO_LARGE);
        length_cell_.set_item(so_far + running_length_.item());
        return true;
    }

    PD_COMPILE_DATA_HANDLE data() const { return handle_of(compile_data_); }

    // Only the real pass writes into the exactly sized block.
    bool room_for(MV_NATURAL_8_POINTER code, int32_t byte_count) const {
        return !is_real_pass_ || code_fits(compile_data_, code, byte_count);
    }

    bool fail(int32_t error) {
        error_code_cell_.set_item(error);
        pattern_cell_.set_item(pattern_position_.item());
        return false;
    }

    MV_POINTER_POINTER<MV_NATURAL_8_POINTER> code_cell_;
    MV_POINTER_POINTER<MV_NATURAL_8_POINTER> pattern_cell_;
    MV_INTEGER_32_POINTER error_code_cell_;
    bool is_lookbehind_;
    bool reset_bracount_;
    int32_t skip_bytes_;
    int32_t condition_depth_;
    MV_CLASS_POINTER<PD_BRANCH_CHAIN> enclosing_branch_;
    MV_CLASS_POINTER<PD_COMPILE_DATA> compile_data_;
    MV_INTEGER_32_POINTER length_cell_;
    bool is_real_pass_;
    int32_t group_options_;

    // The one-element arrays here serve as cells that the branch compiler can read and change
    // through a pointer.
    MV_INTEGER_32_ARRAY options_cell_ = MV_INTEGER_32_ARRAY::make_with_dimensions({1});
    MV_POINTER_ARRAY<MV_NATURAL_8_POINTER> code_position_ =
        MV_POINTER_ARRAY<MV_NATURAL_8_POINTER>::make_with_dimensions({1});
    MV_POINTER_ARRAY<MV_NATURAL_8_POINTER> pattern_position_ =
        MV_POINTER_ARRAY<MV_NATURAL_8_POINTER>::make_with_dimensions({1});
    MV_NATURAL_8_POINTER group_start_;
    MV_NATURAL_8_POINTER branch_start_;
    // The step back item of the current lookbehind branch, whose operand is filled in after
    // measuring; not set for other groups.
    MV_NATURAL_8_POINTER step_back_;
    MV_NATURAL_32_ARRAY branch_first_char_ = MV_NATURAL_32_ARRAY::make_with_dimensions({1});
    MV_INTEGER_32_ARRAY branch_first_char_flags_ = MV_INTEGER_32_ARRAY::make_with_dimensions({1});
    MV_NATURAL_32_ARRAY branch_req_char_ = MV_NATURAL_32_ARRAY::make_with_dimensions({1});
    MV_INTEGER_32_ARRAY branch_req_char_flags_ = MV_INTEGER_32_ARRAY::make_with_dimensions({1});
    // The group's size so far, handed to the caller only by the length pass.
    MV_INTEGER_32_ARRAY running_length_ = MV_INTEGER_32_ARRAY::make_with_dimensions({1});
    uint32_t entry_bracount_ = 0;
    uint32_t largest_bracount_ = 0;
    int32_t entry_hwm_offset_ = 0;
    // Stays 0 for a group that does not capture, which is how close_group knows there is no list
    // entry to remove.
    int32_t capture_number_ = 0;
    uint32_t first_char_ = 0;
    // Branches are merged only in the real pass, so the length pass hands these starting values to
    // its caller.
    int32_t first_char_flags_ = CHAR_FLAGS_UNSET;
    uint32_t req_char_ = 0;
    int32_t req_char_flags_ = CHAR_FLAGS_UNSET;
    MV_CLASS_ARRAY<PD_OPEN_CAPITEM> open_capitem_ =
        MV_CLASS_ARRAY<PD_OPEN_CAPITEM>::make_with_dimensions({1});
    MV_CLASS_ARRAY<PD_BRANCH_CHAIN> chain_link_ =
        MV_CLASS_ARRAY<PD_BRANCH_CHAIN>::make_with_dimensions({1});
};

}  // namespace

bool compile_group_code(
    int32_t options, MV_POINTER_POINTER<MV_NATURAL_8_POINTER> code_cell,
    MV_POINTER_POINTER<MV_NATURAL_8_POINTER> pattern_cell, MV_INTEGER_32_POINTER error_code_cell,
    bool is_lookbehind, bool reset_bracount, int32_t skip_bytes, int32_t condition_depth,
    MV_NATURAL_32_POINTER first_char_out, MV_INTEGER_32_POINTER first_char_flags_out,
    MV_NATURAL_32_POINTER req_char_out, MV_INTEGER_32_POINTER req_char_flags_out,
    MV_CLASS_POINTER<PD_BRANCH_CHAIN> branch_chain, MV_CLASS_POINTER<PD_COMPILE_DATA> compile_data,
    MV_INTEGER_32_POINTER length_cell) {
    // Each nesting level costs machine stack in this routine and the branch
    // compiler; a pattern nested too deeply is refused before it runs out.
    if (MACHINE_STACK::is_low()) {
        // No position has moved yet, so the pattern cell still points at the body's first byte,
        // and that is the place reported.
        error_code_cell.set_item(ERROR_NESTED_TOO_DEEPLY);
        return false;
    }
    GROUP_COMPILATION group(options, code_cell, pattern_cell, error_code_cell, is_lookbehind,
                            reset_bracount, skip_bytes, condition_depth, branch_chain, compile_data,
                            length_cell);
    return group.run(first_char_out, first_char_flags_out, req_char_out, req_char_flags_out);
}

}  // namespace vestra::P_VESTRA_COMPILE_STATIC
