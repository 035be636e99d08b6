#include "compiler/forward_group_lookup.hpp"

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "compiler/branch_compiler.hpp"
#include "compiler/character_classes.hpp"
#include "compiler/escapes.hpp"
#include "memory/mv_address_array.hpp"
#include "memory/mv_array.hpp"
#include "memory/s_string_static.hpp"
#include "records/character_tables.hpp"
#include "records/compiled_pattern_format.hpp"
#include "records/newline_tests.hpp"

namespace vestra::P_VESTRA_COMPILE_STATIC {

namespace {

// One group level of the text: where its count started, the most groups an
// alternative of a branch reset reached, and its free-spacing setting.
struct GROUP_LEVEL {
    int32_t entry_count;
    int32_t high_count;
    bool is_branch_reset;
    bool is_free_spacing;
};

}  // namespace

// A walk over the text, item by item, that counts capturing groups as the
// compiler numbers them and notes what it has met: the first number of
// every group name, and the highest number. It walks on only as far as a
// lookup needs, and starts from the text's first byte with the settings
// that decide how the text reads.
class GROUP_WALK {
public:
    GROUP_WALK(MV_CLASS_POINTER<PD_COMPILE_DATA> compile_data, int32_t utf8_mode)
        : utf8_mode_(utf8_mode) {
        PD_COMPILE_DATA_HANDLE data = handle_of(compile_data);
        text_ = data.start_pattern();
        text_end_ = text_.plus(
            S_STRING_STATIC::string_length(MV_INTEGER_8_POINTER::make_from_other(text_)));
        options_ = data.external_options();
        ctypes_ = data.ctypes();
        nltype_ = data.nltype();
        fixed_newline_length_ = data.nllen();
        fixed_newline_ = data.nl();
        newline_length_out_ = nllen_cell(data);
        at_ = text_;
        levels_.push_back({0, 0, false, (options_ & OPT_FREE_SPACING) != 0});
    }

    // Whether the text at `compile_data` reads as this walk reads it.
    bool reads_as(MV_CLASS_POINTER<PD_COMPILE_DATA> compile_data, int32_t utf8_mode) const {
        PD_COMPILE_DATA_HANDLE data = handle_of(compile_data);
        bool same_newline =
            data.nltype() == nltype_ && (nltype_ != NEWLINE_TYPE_FIXED || same_fixed_newline(data));
        return utf8_mode == utf8_mode_ && data.start_pattern().is_equal(text_) &&
               static_cast<uint32_t>(data.external_options()) == options_ &&
               data.ctypes().is_equal(ctypes_) && same_newline;
    }

    // As find_group_in_pattern.
    int32_t find(MV_NATURAL_8_POINTER name, int32_t length_or_number) {
        if (name.is_null()) {
            walk_until([&] { return has_met(length_or_number); });
            return has_met(length_or_number) ? length_or_number : -1;
        }
        std::string key = name_key(name, length_or_number);
        walk_until([&] { return first_numbers_.contains(key); });
        auto found = first_numbers_.find(key);
        return found == first_numbers_.end() ? -1 : found->second;
    }

private:
    bool has_met(int32_t number) const { return number >= 1 && number <= highest_; }

    static std::string name_key(MV_NATURAL_8_POINTER name, int32_t length) {
        std::string key;
        for (int32_t i = 0; i < length; ++i) key += static_cast<char>(name.item_at(i));
        return key;
    }

    template <typename FOUND>
    void walk_until(FOUND found) {
        while (at_.item() != 0 && !found()) at_ = after_item(at_);
    }

    bool same_fixed_newline(PD_COMPILE_DATA_HANDLE data) const {
        if (data.nllen() != fixed_newline_length_) return false;
        for (int32_t i = 0; i < fixed_newline_length_; ++i)
            if (data.nl().item_at(i) != fixed_newline_.item_at(i)) return false;
        return true;
    }

    bool is_word(uint8_t c) const { return (ctypes_.item_at(c) & CTYPE_WORD) != 0; }
    bool is_letter(uint8_t c) const { return (ctypes_.item_at(c) & CTYPE_LETTER) != 0; }
    bool is_free_spacing() const { return levels_.back().is_free_spacing; }

    // Each `after_` step takes the item at `at` and returns where the next
    // begins, at the latest on the terminating NUL.
    MV_NATURAL_8_POINTER after_item(MV_NATURAL_8_POINTER at) {
        switch (at.item()) {
            case '\\':
                return after_escape(at, false);
            case '[':
                return after_class(at);
            case '(':
                return after_opening(at);
            case ')':
                close_level();
                return at.plus(1);
            case '|':
                next_alternative();
                return at.plus(1);
            case '#':
                return is_free_spacing() ? after_comment(at) : at.plus(1);
            default:
                return at.plus(1);
        }
    }

    // The escape reader knows how far each sequence runs ("\c(" takes the
    // "(" as its character); a "\Q" quote runs on to its "\E".
    MV_NATURAL_8_POINTER after_escape(MV_NATURAL_8_POINTER backslash, bool in_class) {
        escape_position_.set_item(backslash);
        int32_t kind = read_escape(escape_position_, escape_char_, escape_error_, count_,
                                   static_cast<int32_t>(options_), in_class);
        MV_NATURAL_8_POINTER last = escape_position_.item();
        if (last.item() == 0) return last;
        return kind == ESCAPE_QUOTE_START ? after_quote(last.plus(1)) : last.plus(1);
    }

    static MV_NATURAL_8_POINTER after_quote(MV_NATURAL_8_POINTER at) {
        while (at.item() != 0 && !(at.item() == '\\' && at.item_at(1) == 'E')) at = at.plus(1);
        return at.item() == 0 ? at : at.plus(2);
    }

    MV_NATURAL_8_POINTER after_class(MV_NATURAL_8_POINTER open) {
        MV_NATURAL_8_POINTER at = after_class_prefix(open.plus(1));
        if (at.item() == ']' && (options_ & OPT_JSCRIPT_COMPAT) != 0) return at.plus(1);
        // The first member may be a "]"; any later one ends the class.
        do {
            if (at.item() == 0) return at;
            at = after_class_member(at);
        } while (at.item() != ']');
        return at.plus(1);
    }

    // Empty quotes and one "^" before the first member.
    static MV_NATURAL_8_POINTER after_class_prefix(MV_NATURAL_8_POINTER at) {
        bool negated = false;
        for (;;) {
            if (at.item() == '\\' && at.item_at(1) == 'E') {
                at = at.plus(2);
            } else if (at.item() == '\\' && at.item_at(1) == 'Q' && at.item_at(2) == '\\' &&
                       at.item_at(3) == 'E') {
                at = at.plus(4);
            } else if (at.item() == '^' && !negated) {
                negated = true;
                at = at.plus(1);
            } else {
                return at;
            }
        }
    }

    MV_NATURAL_8_POINTER after_class_member(MV_NATURAL_8_POINTER at) {
        if (at.item() == '[' && is_posix_terminator(at.item_at(1)) &&
            is_posix_class_syntax(at, posix_end_cell_))
            return posix_end_cell_.item().plus(2);
        if (at.item() == '\\') return after_escape(at, true);
        return at.plus(1);
    }

    // A free-spacing comment runs to the end of its line.
    MV_NATURAL_8_POINTER after_comment(MV_NATURAL_8_POINTER hash) {
        MV_NATURAL_8_POINTER at = hash.plus(1);
        for (; at.item() != 0; at = at.plus(1)) {
            int32_t length = newline_length_at(at);
            if (length > 0) return at.plus(length);
        }
        return at;
    }

    int32_t newline_length_at(MV_NATURAL_8_POINTER at) {
        return length_of_newline_at(at, text_end_, nltype_, fixed_newline_length_, fixed_newline_,
                                    newline_length_out_, utf8_mode_);
    }

    MV_NATURAL_8_POINTER after_opening(MV_NATURAL_8_POINTER open) {
        uint8_t after = open.item_at(1);
        if (after == '*' && (open.item_at(2) == ':' || is_letter(open.item_at(2))))
            return after_closing_parenthesis(open.plus(2));
        if (after != '?') {
            if ((options_ & OPT_EXPLICIT_CAPTURE) == 0) count_group();
            open_level(false, is_free_spacing());
            return open.plus(1);
        }
        MV_NATURAL_8_POINTER at = open.plus(2);
        uint8_t c = at.item();
        uint8_t next = c == 0 ? 0 : at.item_at(1);
        switch (c) {
            case '|':
                open_level(true, is_free_spacing());
                return at.plus(1);
            case ':':
            case '=':
            case '!':
            case '>':
                open_level(false, is_free_spacing());
                return at.plus(1);
            case '<':
                if (next == '=' || next == '!') {
                    open_level(false, is_free_spacing());
                    return at.plus(2);
                }
                if (is_word(next)) return after_group_name(at.plus(1), '>');
                break;
            case '\'':
                return after_group_name(at.plus(1), '\'');
            case 'P':
                if (next == '<') return after_group_name(at.plus(2), '>');
                if (next == '=' || next == '>') return after_closing_parenthesis(at);
                break;
            case '(':
                return after_condition_start(at);
            case '#':
            case 'C':
            case '&':
            case 'R':
            case '+':
                return after_closing_parenthesis(at);
            case '-':
                if (is_decimal_digit(next)) return after_closing_parenthesis(at);
                break;
            default:
                if (is_decimal_digit(c)) return after_closing_parenthesis(at);
                break;
        }
        return after_option_setting(at);
    }

    // Items whose text holds no parenthesis of its own: comments, callouts,
    // calls, references, and verbs, whose argument may hold anything.
    static MV_NATURAL_8_POINTER after_closing_parenthesis(MV_NATURAL_8_POINTER at) {
        while (at.item() != 0 && at.item() != ')') at = at.plus(1);
        return at.item() == 0 ? at : at.plus(1);
    }

    // A group name is its run of word characters; only one followed by its
    // terminator names a group.
    MV_NATURAL_8_POINTER after_group_name(MV_NATURAL_8_POINTER name_start, uint8_t terminator) {
        count_group();
        MV_NATURAL_8_POINTER end = name_start;
        while (is_word(end.item())) end = end.plus(1);
        if (end.item() == terminator)
            first_numbers_.try_emplace(name_key(name_start, end.difference(name_start)), count_);
        open_level(false, is_free_spacing());
        return end;
    }

    // "(?(": the group opens here; an assertion condition is read next as a
    // group of its own, any other condition is passed over.
    MV_NATURAL_8_POINTER after_condition_start(MV_NATURAL_8_POINTER inner) {
        open_level(false, is_free_spacing());
        uint8_t kind = inner.item_at(1) == '?' ? inner.item_at(2) : 0;
        if (kind == '=' || kind == '!' || kind == '<') return inner;
        return after_closing_parenthesis(inner.plus(1));
    }

    // "(?letters)" changes the setting to the end of the enclosing group,
    // "(?letters:" only inside the group it opens.
    MV_NATURAL_8_POINTER after_option_setting(MV_NATURAL_8_POINTER at) {
        bool free_spacing = is_free_spacing();
        bool unsetting = false;
        for (; at.item() != ')' && at.item() != ':'; at = at.plus(1)) {
            if (at.item() == 0) return at;
            if (at.item() == '-') unsetting = true;
            if (at.item() == 'x') free_spacing = !unsetting;
        }
        if (at.item() == ':')
            open_level(false, free_spacing);
        else
            levels_.back().is_free_spacing = free_spacing;
        return at.plus(1);
    }

    void count_group() {
        ++count_;
        if (count_ > highest_) highest_ = count_;
    }

    void open_level(bool is_branch_reset, bool is_free_spacing) {
        levels_.push_back({count_, count_, is_branch_reset, is_free_spacing});
    }

    // Every alternative of a branch reset numbers its groups from the same
    // start; after the group, numbering goes on from the highest reached.
    void next_alternative() {
        GROUP_LEVEL& level = levels_.back();
        if (!level.is_branch_reset) return;
        if (count_ > level.high_count) level.high_count = count_;
        count_ = level.entry_count;
    }

    // An unmatched ")" ends no level: the compiler refuses it later.
    void close_level() {
        if (levels_.size() == 1) return;
        GROUP_LEVEL level = levels_.back();
        levels_.pop_back();
        if (level.is_branch_reset && count_ < level.high_count) count_ = level.high_count;
    }

    int32_t utf8_mode_;
    MV_NATURAL_8_POINTER text_;
    MV_NATURAL_8_POINTER text_end_;
    uint32_t options_ = 0;
    MV_NATURAL_8_POINTER ctypes_;
    int32_t nltype_ = 0;
    int32_t fixed_newline_length_ = 0;
    MV_NATURAL_8_POINTER fixed_newline_;
    MV_INTEGER_32_POINTER newline_length_out_;

    // Where the walk stands, and what it has met before.
    MV_NATURAL_8_POINTER at_;
    int32_t count_ = 0;
    int32_t highest_ = 0;
    std::unordered_map<std::string, int32_t> first_numbers_;
    std::vector<GROUP_LEVEL> levels_;
    MV_POINTER_ARRAY<MV_NATURAL_8_POINTER> posix_end_cell_ =
        MV_POINTER_ARRAY<MV_NATURAL_8_POINTER>::make_with_dimensions({1});
    MV_POINTER_ARRAY<MV_NATURAL_8_POINTER> escape_position_ =
        MV_POINTER_ARRAY<MV_NATURAL_8_POINTER>::make_with_dimensions({1});
    MV_NATURAL_32_ARRAY escape_char_ = MV_NATURAL_32_ARRAY::make_with_dimensions({1});
    MV_INTEGER_32_ARRAY escape_error_ = MV_INTEGER_32_ARRAY::make_with_dimensions({1});
};

namespace {

// The index of the compilation in progress on this thread, if any.
constinit thread_local FORWARD_GROUP_INDEX* current_index = nullptr;

}  // namespace

FORWARD_GROUP_INDEX::FORWARD_GROUP_INDEX() : enclosing_(current_index) { current_index = this; }

FORWARD_GROUP_INDEX::~FORWARD_GROUP_INDEX() { current_index = enclosing_; }

int32_t FORWARD_GROUP_INDEX::find(MV_CLASS_POINTER<PD_COMPILE_DATA> compile_data,
                                  MV_NATURAL_8_POINTER name, int32_t length_or_number,
                                  int32_t utf8_mode) {
    if (walk_ == nullptr || !walk_->reads_as(compile_data, utf8_mode))
        walk_ = std::make_unique<GROUP_WALK>(compile_data, utf8_mode);
    return walk_->find(name, length_or_number);
}

int32_t find_group_in_pattern(MV_CLASS_POINTER<PD_COMPILE_DATA> compile_data,
                              MV_NATURAL_8_POINTER name, int32_t length_or_number,
                              int32_t utf8_mode) {
    if (current_index != nullptr)
        return current_index->find(compile_data, name, length_or_number, utf8_mode);
    GROUP_WALK walk(compile_data, utf8_mode);
    return walk.find(name, length_or_number);
}

}  // namespace vestra::P_VESTRA_COMPILE_STATIC
