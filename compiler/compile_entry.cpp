/*
 * Turns a pattern text into one heap block that holds a header, a name table and the compiled
 * code. Each call builds a COMPILATION on the stack, and its run() checks the arguments, compiles
 * once to measure and once to write, then studies the result. The stages share the compile data
 * record and one-element cells, through which the group compiler hands back positions, characters
 * and errors. The header must be filled from the length pass's counts before these are zeroed for
 * the real pass. The block belongs to the object until run() gives it to the caller.
 */
#include "compiler/compile_entry.hpp"

#include <optional>
#include <string_view>
#include <unordered_map>

#include "compiler/code_scanners.hpp"
#include "compiler/compile_errors.hpp"
#include "compiler/compile_workspace.hpp"
#include "compiler/forward_group_lookup.hpp"
#include "compiler/group_compiler.hpp"
#include "compiler/lookbehind_length.hpp"
#include "memory/mv_array.hpp"
#include "memory/mv_utilities.hpp"
#include "memory/mv_void_pointer.hpp"
#include "memory/s_string_static.hpp"
#include "records/character_tables.hpp"
#include "records/compiled_pattern_format.hpp"
#include "records/newline_tests.hpp"
#include "records/opcodes.hpp"

namespace vestra::P_VESTRA_COMPILE_STATIC {

namespace {

// A leading "(*NAME)" item: its text after "(*", closing ")" included, and
// the option bits it clears and then sets.
struct LEADING_ITEM {
    // The closing parenthesis keeps one name from matching the start of another: "CR)" does not
    // match the text "CRLF)".
    std::string_view name;
    uint32_t cleared;
    uint32_t set;
};

// Tried in this order; the first that matches wins.
constexpr LEADING_ITEM LEADING_ITEMS[] = {
    {"UTF8)", 0, OPT_UTF8},
    {"UTF)", 0, OPT_UTF8},
    {"UCP)", 0, OPT_UCP},
    {"NO_START_OPT)", 0, OPT_NO_START_OPT},
    {"CR)", OPT_NEWLINE_MASK, OPT_NEWLINE_CR},
    {"LF)", OPT_NEWLINE_MASK, OPT_NEWLINE_LF},
    {"CRLF)", OPT_NEWLINE_MASK, OPT_NEWLINE_CRLF},
    {"ANY)", OPT_NEWLINE_MASK, OPT_NEWLINE_ANY},
    {"ANYCRLF)", OPT_NEWLINE_MASK, OPT_NEWLINE_ANYCRLF},
    {"BSR_ANYCRLF)", OPT_BSR_MASK, OPT_BSR_ANYCRLF},
    {"BSR_UNICODE)", OPT_BSR_MASK, OPT_BSR_UNICODE},
};

MV_NATURAL_8_POINTER null_position() { return MV_NATURAL_8_POINTER::make_null(); }

// One call of compile_pattern_with_error_code. The stages run in order;
// each returns false once the error cell holds a number.
class COMPILATION {
public:
    // The options arrive signed and are kept unsigned, so that the masks below work on plain bits.
    // Nothing is checked here; run() does that, because only it can report.
    COMPILATION(MV_INTEGER_8_POINTER pattern_text, int32_t compile_options,
                MV_INTEGER_32_POINTER error_code_out,
                MV_POINTER_POINTER<MV_INTEGER_8_POINTER> error_text_out,
                MV_INTEGER_32_POINTER error_offset_out, MV_NATURAL_8_POINTER character_tables)
        : pattern_text_(MV_NATURAL_8_POINTER::make_from_other(pattern_text)),
          error_code_out_(error_code_out),
          error_text_out_(error_text_out),
          error_offset_out_(error_offset_out),
          tables_(character_tables),
          working_options_(static_cast<uint32_t>(compile_options)) {}

    // A copy would hold the same block_, and both destructors would free it.
    COMPILATION(const COMPILATION&) = delete;
    COMPILATION& operator=(const COMPILATION&) = delete;

    // A block still held here was not handed to the caller.
    ~COMPILATION() { release_block(); }

    // Gives the finished pattern or null. Both stages answer false on an error, and error_exit
    // then does all the reporting, so a stage only has to put its number into error_cell_.
    MV_CLASS_POINTER<PD_COMPILED_PATTERN> run() {
        // Without a text cell the usual report has nowhere to go, so the number goes into the code
        // cell alone, if there is one, and the other cells stay untouched.
        if (error_text_out_.is_null()) {
            if (!error_code_out_.is_null()) error_code_out_.set_item(ERROR_TEXT_CELL_MISSING);
            return MV_CLASS_POINTER<PD_COMPILED_PATTERN>::make_null();
        }
        error_text_out_.set_item(MV_INTEGER_8_POINTER::make_null());
        if (!error_code_out_.is_null()) error_code_out_.set_item(ERROR_NONE);
        // Set before the checks, so that an error found by them is reported at offset 0:
        // error_exit subtracts pattern_text_ from this position.
        pattern_position_.set_item(pattern_text_);
        if (!check_arguments_and_options() || !compile_passes()) return error_exit();
        // Reads the header, the finished code and the character cells, so it may run only after
        // both passes have succeeded.
        study();
        auto result = MV_CLASS_POINTER<PD_COMPILED_PATTERN>::make_from_pointer(block_.c_pointer());
        // Passes ownership to the caller. Without this the destructor would free the block that
        // `result` points to.
        block_ = MV_VOID_POINTER::make_null();
        return result;
    }

private:
    // ---- Argument and option checks -------------------------------------

    bool check_arguments_and_options() {
        // Must be the first check: the next line writes through this cell, and so does error_exit
        // for every other error.
        if (error_offset_out_.is_null()) return fail(ERROR_OFFSET_CELL_MISSING);
        error_offset_out_.set_item(0);
        choose_tables();
        // Tests the caller's bits only. The bits that leading items set are added afterwards and
        // do not go through this test.
        if ((working_options_ & COMPILE_OPTIONS_REJECTED) != 0)
            return fail(ERROR_UNKNOWN_OPTION_BITS);
        read_leading_items();
        // Tested after the leading items, so "(*UTF8)" in the pattern fails in the same way as the
        // option bit passed by the caller.
        if ((working_options_ & OPT_UTF8) != 0) return fail(ERROR_NO_UTF_SUPPORT);
        if ((working_options_ & OPT_UCP) != 0) return fail(ERROR_NO_PROPERTY_SUPPORT);
        // Both line-break bits at once contradict each other. A leading BSR item clears the pair
        // before it sets its own bit, so it also settles such a clash in the caller's options.
        if ((working_options_ & OPT_BSR_MASK) == OPT_BSR_MASK)
            return fail(ERROR_INCONSISTENT_NEWLINE);
        std::optional<NEWLINE_CONVENTION> newline =
            newline_convention(working_options_ & OPT_NEWLINE_MASK);
        // An empty result means that the newline bits name no known convention.
        if (!newline) return fail(ERROR_INCONSISTENT_NEWLINE);
        PD_COMPILE_DATA_HANDLE fields = data();
        store_newline_convention(*newline, fields, fields.nl());
        return true;
    }

    // One table block holds four parts at fixed offsets, so a caller's own tables need the same
    // layout as the default ones.
    void choose_tables() {
        if (tables_.is_null()) tables_ = MV_NATURAL_8_POINTER::make_from_other(default_tables());
        PD_COMPILE_DATA_HANDLE fields = data();
        fields.set_lcc(tables_.plus(LOWER_CASE_MAP_OFFSET));
        fields.set_fcc(tables_.plus(CASE_FLIP_MAP_OFFSET));
        fields.set_cbits(tables_.plus(CLASS_BITMAPS_OFFSET));
        fields.set_ctypes(tables_.plus(CHARACTER_TYPES_OFFSET));
    }

    static const MV_NATURAL_8_ARRAY& default_tables() { return default_character_tables().item(); }

    // Takes items for as long as they match. What follows the last known one, even an unknown
    // "(*NAME)", is left in place for the group compiler. Since a newline item clears the whole
    // mask first, the last one wins: "(*CR)(*LF)a" compiles with LF alone.
    void read_leading_items() {
        for (;;) {
            MV_NATURAL_8_POINTER at = pattern_text_.plus(leading_length_);
            // The second byte is read only after a '(', so an empty pattern is not read past its
            // terminating 0.
            if (at.item() != '(' || at.item_at(1) != '*') return;
            const LEADING_ITEM* item = leading_item_at(at.plus(2));
            if (item == nullptr) return;
            // The 2 stands for "(*", which the name leaves out. "(*CRLF)" has the name "CRLF)" of
            // 5 bytes and advances by 7, to the byte after the parenthesis.
            leading_length_ += static_cast<int32_t>(item->name.size()) + 2;
            working_options_ = (working_options_ & ~item->cleared) | item->set;
        }
    }

    // Compares just as many bytes as the name has, because the pattern goes on after the item.
    // Null means that no known item starts here.
    static const LEADING_ITEM* leading_item_at(MV_NATURAL_8_POINTER text) {
        for (const LEADING_ITEM& item : LEADING_ITEMS) {
            const MV_INTEGER_8_ARRAY& name = MV_UTILITIES::cached_c_string(std::string(item.name));
            if (S_STRING_STATIC::compare_strings_n(MV_INTEGER_8_POINTER::make_from_other(text),
                                                   name,
                                                   static_cast<int32_t>(item.name.size())) == 0) {
                return &item;
            }
        }
        return nullptr;
    }

    // ---- The two passes ------------------------------------------------

    bool compile_passes() {
        set_up_length_pass();
        if (!run_length_pass()) return false;
        // Checked before the length goes into the block size, so an oversized pattern allocates
        // nothing.
        if (length_cell_.item() > COMPILED_LENGTH_LIMIT) return fail(ERROR_PATTERN_TOO_LARGE);
        if (!allocate_block()) return fail(ERROR_NO_MEMORY);
        // Has to precede the reset, which zeroes names_found and then works out the code start
        // from the name fields stored here.
        write_header();
        reset_for_real_pass();
        run_real_pass();
        close_code();
        fix_forward_references();
        // The list of forward references lies in this workspace, so it can be released only once
        // they have been filled in.
        release_grown_workspace();
        check_back_references();
        if (data().check_lookbehind() != 0) recheck_lookbehinds();
        // Copied after the recheck, which works on the same compile data and may still change the
        // longest lookbehind.
        header().set_max_lookbehind(static_cast<uint16_t>(data().max_lookbehind()));
        // The stages from the real pass on return nothing and only set the cell, so this is where
        // their errors turn into a failure.
        return error_cell_.item() == ERROR_NONE;
    }

    // Gives the compile data its starting values. The code start, the workspace start and the
    // high-water mark all point at workspace_, since there is no block yet to write to.
    void set_up_length_pass() {
        MV_NATURAL_8_POINTER workspace = MV_NATURAL_8_POINTER::make_from_other(workspace_);
        PD_COMPILE_DATA_HANDLE fields = data();
        fields.set_top_backref(0);
        fields.set_backref_map(0);
        fields.set_final_bracount(0);
        fields.set_bracount(0);
        fields.set_names_found(0);
        fields.set_name_entry_size(0);
        fields.set_name_table(null_position());
        fields.set_start_code(workspace);
        fields.set_hwm(workspace);
        fields.set_start_workspace(workspace);
        fields.set_workspace_size(INITIAL_WORKSPACE_SIZE);
        fields.set_start_pattern(pattern_text_);
        // The pattern ends at its first 0 byte; close_code relies on the same mark to see whether
        // all of it was read.
        fields.set_end_pattern(pattern_text_.plus(
            S_STRING_STATIC::string_length(MV_INTEGER_8_POINTER::make_from_other(pattern_text_))));
        fields.set_req_varyopt(0);
        fields.set_assert_depth(0);
        fields.set_max_lookbehind(0);
        fields.set_external_options(static_cast<int32_t>(working_options_));
        fields.set_external_flags(0);
        fields.set_open_caps(MV_CLASS_POINTER<PD_OPEN_CAPITEM>::make_null());
    }

    bool run_length_pass() {
        // The length cell makes this the measuring pass; the real pass hands over a null pointer
        // in its place.
        compile_outermost_group(MV_NATURAL_8_POINTER::make_from_other(workspace_),
                                data().external_options(), length_cell_);
        return error_cell_.item() == ERROR_NONE;
    }

    // Writes the outermost group's opening item at `code_start` and compiles
    // the pattern after the leading items into it.
    void compile_outermost_group(MV_NATURAL_8_POINTER code_start, int32_t options,
                                 MV_INTEGER_32_POINTER length) {
        // Both passes start again from here, so they read the same text. The leading items are
        // skipped because their effect is already in the options.
        pattern_position_.set_item(pattern_text_.plus(leading_length_));
        code_position_.set_item(code_start);
        code_start.set_item(NON_CAPTURING_GROUP);
        compile_group_code(options, code_position_, pattern_position_, error_cell_, false, false, 0,
                           0, first_char_, first_char_flags_, req_char_, req_char_flags_,
                           MV_CLASS_POINTER<PD_BRANCH_CHAIN>::make_null(), compile_data_, length);
    }

    bool allocate_block() {
        PD_COMPILE_DATA_HANDLE fields = data();
        // Room for the header, the names and the code, in that order of layout. Three names with
        // entries of 8 bytes, for example, add 24 bytes between the header and the code.
        block_size_ =
            header_size() + length_cell_.item() + fields.names_found() * fields.name_entry_size();
        block_ = MV_UTILITIES::new_void_pointer(block_size_);
        if (block_.is_null()) return false;
        // Bytes the real pass leaves alone must not be uninitialised memory.
        S_STRING_STATIC::fill_memory(block_, 0, block_size_);
        return true;
    }

    static int32_t header_size() { return PD_COMPILED_PATTERN_HANDLE::layout.size; }

    PD_COMPILED_PATTERN_HANDLE header() const {
        return PD_COMPILED_PATTERN_HANDLE::make_from_pointer(block_.c_pointer());
    }

    PD_COMPILE_DATA_HANDLE data() const { return handle_of(compile_data_); }

    void write_header() {
        PD_COMPILE_DATA_HANDLE fields = data();
        PD_COMPILED_PATTERN_HANDLE head = header();
        head.set_magic_number(PATTERN_MAGIC);
        head.set_size(static_cast<uint32_t>(block_size_));
        // Taken from the compile data, not from working_options_, so that a change the length pass
        // made to them is kept.
        head.set_options(static_cast<uint32_t>(fields.external_options()));
        head.set_flags(static_cast<uint16_t>(fields.external_flags()));
        head.set_first_char(0);
        head.set_req_char(0);
        head.set_name_table_offset(static_cast<uint16_t>(header_size()));
        head.set_name_entry_size(static_cast<uint16_t>(fields.name_entry_size()));
        head.set_name_count(static_cast<uint16_t>(fields.names_found()));
        head.set_ref_count(0);
        // The default tables are stored as null, whether the caller passed null or their actual
        // address; only other tables are stored as a pointer.
        head.set_tables(default_tables().is_equal(tables_) ? null_position() : tables_);
        head.set_nullpad(null_position());
    }

    // Clears what the real pass counts anew and moves the code start from the workspace into the
    // block. top_backref and backref_map are not cleared, so they carry over from the length pass.
    void reset_for_real_pass() {
        PD_COMPILE_DATA_HANDLE fields = data();
        PD_COMPILED_PATTERN_HANDLE head = header();
        // Saves the total number of groups before the counter is zeroed two lines below, so that
        // the real pass knows the total from its start.
        fields.set_final_bracount(static_cast<int32_t>(fields.bracount()));
        fields.set_assert_depth(0);
        fields.set_bracount(0);
        fields.set_max_lookbehind(0);
        fields.set_names_found(0);
        MV_NATURAL_8_POINTER name_table =
            MV_NATURAL_8_POINTER::make_from_other(block_).plus(head.name_table_offset());
        fields.set_name_table(name_table);
        // The code begins right after the last name entry. With no names the product is 0 and it
        // begins where the name table would.
        code_start_ = name_table.plus(head.name_entry_size() * head.name_count());
        fields.set_start_code(code_start_);
        // Goes back to start_workspace, not to workspace_, because the length pass may have
        // replaced the workspace with a larger one.
        fields.set_hwm(fields.start_workspace());
        fields.set_req_varyopt(0);
        fields.set_had_accept(0);
        fields.set_had_pruneorskip(0);
        fields.set_check_lookbehind(0);
        fields.set_open_caps(MV_CLASS_POINTER<PD_OPEN_CAPITEM>::make_null());
    }

    void run_real_pass() {
        compile_outermost_group(code_start_, static_cast<int32_t>(header().options()),
                                MV_INTEGER_32_POINTER::make_null());
        PD_COMPILE_DATA_HANDLE fields = data();
        PD_COMPILED_PATTERN_HANDLE head = header();
        head.set_top_bracket(static_cast<uint16_t>(fields.bracount()));
        head.set_top_backref(static_cast<uint16_t>(fields.top_backref()));
        // Replaces the flags that write_header stored, since the real pass may have added some.
        head.set_flags(static_cast<uint16_t>(fields.external_flags() | FLAG_CODE_UNIT_8));
        // An accept verb can end a match before the required character is reached, so demanding
        // that character would reject subjects that do match.
        if (fields.had_accept() != 0) {
            req_char_.set_item(0);
            req_char_flags_.set_item(CHAR_FLAGS_NONE);
        }
    }

    // Ends the code. The group compiler has kept every real-pass write
    // within the measured length, the END_OF_PATTERN byte reserved.
    void close_code() {
        // The outermost group ends at a closing parenthesis as well as at the end of the text. In
        // "a)b" the position stays on the ')', which no group opened.
        if (error_cell_.item() == ERROR_NONE && pattern_position_.item().item() != 0) {
            error_cell_.set_item(ERROR_UNMATCHED_PARENTHESES);
        }
        MV_NATURAL_8_POINTER code = code_position_.item();
        code.set_item(END_OF_PATTERN);
        code_position_.set_item(code.plus(opcode_length(END_OF_PATTERN)));
        if (code_position_.item().difference(code_start_) > length_cell_.item()) {
            error_cell_.set_item(ERROR_CODE_OVERFLOW);
        }
    }

    // Calls of groups compiled later hold the group number until here; the
    // list runs backwards. Filling in an operand changes no item, so each
    // group is searched for once.
    void fix_forward_references() {
        std::unordered_map<int32_t, MV_NATURAL_8_POINTER> groups;
        for (;;) {
            PD_COMPILE_DATA_HANDLE fields = data();
            if (error_cell_.item() != ERROR_NONE ||
                fields.hwm().difference(fields.start_workspace()) <= 0)
                return;
            // Entries are LINK_SIZE bytes each and the high-water mark lies just past the last
            // one, so stepping back gives the newest entry and also removes it from the list.
            MV_NATURAL_8_POINTER entry = fields.hwm().minus(LINK_SIZE);
            fields.set_hwm(entry);
            // The entry holds the place of the call's operand.
            MV_NATURAL_8_POINTER call =
                code_start_.plus(static_cast<int32_t>(listed_operand_offset(entry)))
                    .minus(OPERAND_AT);
            auto number = static_cast<int32_t>(operand_of(call));
            // A second call of the same group gets the place found the first time. A failed search
            // leaves null here, and the error it sets ends the loop at its next turn.
            auto [group, is_new] = groups.try_emplace(number);
            if (is_new) group->second = find_group_by_number(code_start_, 0, number);
            if (group->second.is_null()) {
                error_cell_.set_item(ERROR_FORWARD_REFERENCE_NOT_FOUND);
            } else {
                // From here on the operand is an offset from the code start and no longer a group
                // number, so a call must not be handled twice.
                set_operand_of(call, static_cast<uint32_t>(group->second.difference(code_start_)));
            }
        }
    }

    void release_grown_workspace() {
        PD_COMPILE_DATA_HANDLE fields = data();
        // At the initial size start_workspace still points into workspace_, a member that frees
        // itself; only a larger one is a separate heap block.
        if (fields.workspace_size() > INITIAL_WORKSPACE_SIZE) {
            MV_UTILITIES::free_c_memory(MV_VOID_POINTER::make_from_other(fields.start_workspace()));
        }
    }

    // At full width: the header's 16-bit copy would let "\g{65536}" pass
    // as a reference to group 0.
    void check_back_references() {
        PD_COMPILE_DATA_HANDLE fields = data();
        if (error_cell_.item() == ERROR_NONE &&
            static_cast<int64_t>(fields.top_backref()) > static_cast<int64_t>(fields.bracount())) {
            // "(a)\2" gets here: its highest reference is 2 and it has 1 group. The test waits
            // until the end because a reference may come before its group.
            error_cell_.set_item(ERROR_NONEXISTENT_SUBPATTERN);
        }
    }

    // Lookbehind branches that call a group are measured once every group
    // is compiled and every call holds its group's offset, which an earlier
    // error may have left undone.
    void recheck_lookbehinds() {
        if (error_cell_.item() != ERROR_NONE) return;
        int32_t utf8_mode = (header().options() & OPT_UTF8) != 0 ? 1 : 0;
        // The number -1 makes the search stop at step-back items instead of a numbered group. Each
        // new search starts after the item just handled, or it would find the same one again.
        for (MV_NATURAL_8_POINTER step_back = find_group_by_number(code_start_, utf8_mode, -1);
             !step_back.is_null();
             step_back = find_group_by_number(step_back.plus(opcode_length(LOOKBEHIND_STEP_BACK)),
                                              utf8_mode, -1)) {
            // A step that is not 0 was settled while its branch was compiled; 0 marks one that may
            // still have to be measured.
            if (operand_of(step_back) != 0) continue;
            int32_t error = settle_lookbehind_length(
                step_back, find_fixedlength(step_back, utf8_mode, 1, compile_data_), compile_data_);
            if (error != ERROR_NONE) {
                error_cell_.set_item(error);
                return;
            }
        }
    }

    // ---- Start-of-match study ------------------------------------------

    void study() {
        // The start comes first: study_required_char depends on the anchor option and on
        // first_char_asserted_, and study_start may set both.
        PD_COMPILED_PATTERN_HANDLE head = header();
        if ((head.options() & OPT_ANCHOR_START) == 0) study_start();
        study_required_char();
    }

    void study_start() {
        PD_COMPILED_PATTERN_HANDLE head = header();
        // An anchored pattern is tried at one place only, so a first character or a line-start
        // flag would be of no use and the rest is skipped.
        if (is_always_anchored(code_start_, 0, compile_data_, 0) != 0) {
            head.set_options(head.options() | OPT_ANCHOR_START);
            return;
        }
        // Negative flags mean that the compiler found no first character. The call below writes
        // new flags into the same cell, and if they are 0 or more, the character came from this
        // search and is marked as asserted.
        if (first_char_flags_.item() < 0) {
            first_char_.set_item(asserted_first_char(code_start_, first_char_flags_, 0));
            first_char_asserted_ = first_char_flags_.item() >= 0;
        }
        if (first_char_flags_.item() >= 0) {
            auto c = static_cast<uint16_t>(first_char_.item() & 0xFF);
            head.set_first_char(c);
            add_flags(head, char_flags(c, first_char_flags_.item(), FLAG_FIRST_CHAR_SET,
                                       FLAG_FIRST_CHAR_CASELESS));
        } else if (always_starts_at_line_start(code_start_, 0, compile_data_, 0) != 0) {
            add_flags(head, FLAG_START_AT_LINE_START);
        }
    }

    // An anchored pattern needs a required character only where its
    // distance from the start varies.
    void study_required_char() {
        PD_COMPILED_PATTERN_HANDLE head = header();
        int32_t flags = req_char_flags_.item();
        // Negative flags mean that there is no required character.
        if (flags < 0) return;
        if ((head.options() & OPT_ANCHOR_START) != 0 && (flags & CHAR_FLAG_VARIES) == 0) return;
        auto c = static_cast<uint16_t>(req_char_.item() & 0xFF);
        if (may_be_the_asserted_first_char(c)) return;
        head.set_req_char(c);
        add_flags(head, char_flags(c, flags, FLAG_REQ_CHAR_SET, FLAG_REQ_CHAR_CASELESS));
    }

    // The start loop seeks the required character after the first one; a
    // first character that only a lookahead asserts is not consumed, and the
    // required one may be the very byte it looks at.
    bool may_be_the_asserted_first_char(uint16_t c) const {
        if (!first_char_asserted_) return false;
        auto first = static_cast<uint16_t>(first_char_.item() & 0xFF);
        // With a first character 'a', both 'a' and 'A' are refused. In the one-byte subject "a", a
        // search that begins after the first character would find no second 'a' and would rule out
        // a possible match. The case flip is applied whatever the flags say, which at worst gives
        // up a hint.
        return c == first || data().fcc().item_at(c) == first;
    }

    // The caseless bit is kept only for a character with another case, so
    // that the matcher compares any other exactly.
    uint16_t char_flags(uint16_t c, int32_t flags, uint16_t set_flag,
                        uint16_t caseless_flag) const {
        // A caseless 'k' flips to 'K' and keeps both flags; a caseless '7' flips to itself and
        // gets only the set flag.
        bool caseless = (flags & CHAR_FLAG_CASELESS) != 0 && data().fcc().item_at(c) != c;
        return static_cast<uint16_t>(set_flag | (caseless ? caseless_flag : 0));
    }

    static void add_flags(PD_COMPILED_PATTERN_HANDLE head, uint16_t flags) {
        head.set_flags(static_cast<uint16_t>(head.flags() | flags));
    }

    // ---- The error exit ------------------------------------------------

    bool fail(int32_t error) {
        error_cell_.set_item(error);
        return false;
    }

    // Sets the pointer to null after freeing, so the destructor can call this again after
    // error_exit without a second free.
    void release_block() {
        if (block_.is_null()) return;
        MV_UTILITIES::free_c_memory(block_);
        block_ = MV_VOID_POINTER::make_null();
    }

    MV_CLASS_POINTER<PD_COMPILED_PATTERN> error_exit() {
        release_block();
        int32_t error = error_cell_.item();
        // This one error means that the offset cell is null, so there is nothing to write through.
        if (error != ERROR_OFFSET_CELL_MISSING) {
            // Counted from the start of the whole text, leading items included, so the caller can
            // apply the offset to the pattern as it was passed.
            error_offset_out_.set_item(pattern_position_.item().difference(pattern_text_));
        }
        error_text_out_.set_item(error_message(error));
        if (!error_code_out_.is_null()) error_code_out_.set_item(error);
        return MV_CLASS_POINTER<PD_COMPILED_PATTERN>::make_null();
    }

    MV_NATURAL_8_POINTER pattern_text_;
    MV_INTEGER_32_POINTER error_code_out_;
    MV_POINTER_POINTER<MV_INTEGER_8_POINTER> error_text_out_;
    MV_INTEGER_32_POINTER error_offset_out_;
    MV_NATURAL_8_POINTER tables_;
    uint32_t working_options_;
    // Bytes taken by the leading "(*NAME)" items; 0 when there are none.
    int32_t leading_length_ = 0;

    // What the forward lookups of this compilation meet in its text.
    FORWARD_GROUP_INDEX forward_groups_;
    // The one place where an error is kept. It is a one-element array so that the group compiler
    // can write to it through a pointer.
    MV_INTEGER_32_ARRAY error_cell_ = MV_INTEGER_32_ARRAY::make_with_dimensions({1});
    MV_POINTER_ARRAY<MV_NATURAL_8_POINTER> pattern_position_ =
        MV_POINTER_ARRAY<MV_NATURAL_8_POINTER>::make_with_dimensions({1});
    MV_CLASS_ARRAY<PD_COMPILE_DATA> compile_data_ =
        MV_CLASS_ARRAY<PD_COMPILE_DATA>::make_with_dimensions({1});

    MV_NATURAL_8_ARRAY workspace_ =
        MV_NATURAL_8_ARRAY::make_with_dimensions({INITIAL_WORKSPACE_SIZE});
    // Starts at 1, not 0: that byte is the room for END_OF_PATTERN, which close_code writes after
    // the measured code.
    MV_INTEGER_32_ARRAY length_cell_ = MV_INTEGER_32_ARRAY::make_from_array({1});
    MV_POINTER_ARRAY<MV_NATURAL_8_POINTER> code_position_ =
        MV_POINTER_ARRAY<MV_NATURAL_8_POINTER>::make_with_dimensions({1});
    MV_NATURAL_32_ARRAY first_char_ = MV_NATURAL_32_ARRAY::make_with_dimensions({1});
    MV_INTEGER_32_ARRAY first_char_flags_ = MV_INTEGER_32_ARRAY::make_with_dimensions({1});
    // True only if the first character came from asserted_first_char and not from the compiler's
    // own cells.
    bool first_char_asserted_ = false;
    MV_NATURAL_32_ARRAY req_char_ = MV_NATURAL_32_ARRAY::make_with_dimensions({1});
    MV_INTEGER_32_ARRAY req_char_flags_ = MV_INTEGER_32_ARRAY::make_with_dimensions({1});
    int32_t block_size_ = 0;
    MV_VOID_POINTER block_ = MV_VOID_POINTER::make_null();
    // The base of the offsets in the finished code; set by reset_for_real_pass, so it must not be
    // used during the length pass.
    MV_NATURAL_8_POINTER code_start_;
};

}  // namespace

MV_CLASS_POINTER<PD_COMPILED_PATTERN> compile_pattern(
    MV_INTEGER_8_POINTER pattern, int32_t options,
    MV_POINTER_POINTER<MV_INTEGER_8_POINTER> error_text_cell,
    MV_INTEGER_32_POINTER error_offset_cell, MV_NATURAL_8_POINTER tables) {
    // The null code cell just drops the number; the message and the offset are reported as usual.
    return compile_pattern_with_error_code(pattern, options, MV_INTEGER_32_POINTER::make_null(),
                                           error_text_cell, error_offset_cell, tables);
}

MV_CLASS_POINTER<PD_COMPILED_PATTERN> compile_pattern_with_error_code(
    MV_INTEGER_8_POINTER pattern, int32_t options, MV_INTEGER_32_POINTER error_code_cell,
    MV_POINTER_POINTER<MV_INTEGER_8_POINTER> error_text_cell,
    MV_INTEGER_32_POINTER error_offset_cell, MV_NATURAL_8_POINTER tables) {
    // Lives for this call only, and its destructor frees any block that run() did not hand over.
    COMPILATION compilation(pattern, options, error_code_cell, error_text_cell, error_offset_cell,
                            tables);
    return compilation.run();
}

}  // namespace vestra::P_VESTRA_COMPILE_STATIC
