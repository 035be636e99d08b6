// Backtracking verbs: "(*NAME)" and "(*NAME:ARGUMENT)".
#include "compiler/verbs.hpp"

#include <vector>

#include "compiler/branch_frame.hpp"
#include "compiler/compile_errors.hpp"
#include "memory/mv_void_pointer.hpp"
#include "memory/s_string_static.hpp"
#include "platform/once.hpp"
#include "records/character_tables.hpp"
#include "records/compiled_pattern_format.hpp"
#include "records/opcodes.hpp"

namespace vestra::P_VESTRA_COMPILE_STATIC {

namespace {

// Sizes the record table and, through verb_table_count, bounds the search in verb_entry. Adding a
// verb means changing this count, the records and the name text together.
inline constexpr int32_t VERB_COUNT = 9;

}  // namespace

const MV_STATIC<MV_INTEGER_8_ARRAY>& verb_name_text() {
    static ONCE<MV_STATIC<MV_INTEGER_8_ARRAY>> text;
    return text.get([] {
        // The literal's implicit 0 closes the last name and sizeof counts it, so the text takes 43
        // bytes, the sum of each name's length plus 1. The names must stand in the same order as
        // the records in verb_table, because verb_entry locates a name only by adding up the
        // lengths before it.
        static constexpr char NAMES[] = "\0MARK\0ACCEPT\0COMMIT\0F\0FAIL\0PRUNE\0SKIP\0THEN";
        MV_INTEGER_8_ARRAY bytes = MV_INTEGER_8_ARRAY::make_with_dimensions({sizeof NAMES});
        for (int32_t i = 0; i < static_cast<int32_t>(sizeof NAMES); ++i)
            bytes.put_at(static_cast<int8_t>(NAMES[i]), i);
        MV_STATIC<MV_INTEGER_8_ARRAY> cell;
        cell.put(std::move(bytes));
        return cell;
    });
}

const MV_STATIC<MV_CLASS_ARRAY<PD_VERBITEM>>& verb_table() {
    static ONCE<MV_STATIC<MV_CLASS_ARRAY<PD_VERBITEM>>> table;
    return table.get([] {
        struct TRIPLE {
            int32_t len, op, op_arg;
        };
        // Each length must equal that of the name at the same place in the text, since a wrong one
        // shifts the offset of the names after it. The first record makes "(*:NAME)" write the
        // same opcode as "(*MARK:NAME)", and F and FAIL share one too.
        static constexpr TRIPLE TRIPLES[VERB_COUNT] = {
            {0, -1, VERB_MARK},
            {4, -1, VERB_MARK},
            {6, VERB_ACCEPT, -1},
            {6, VERB_COMMIT, -1},
            {1, VERB_FAIL, -1},
            {4, VERB_FAIL, -1},
            {5, VERB_PRUNE, VERB_PRUNE_NAMED},
            {4, VERB_SKIP, VERB_SKIP_NAMED},
            {4, VERB_THEN, VERB_THEN_NAMED},
        };
        std::vector<PD_VERBITEM> verbs;
        verbs.reserve(VERB_COUNT);
        for (const TRIPLE& t : TRIPLES)
            verbs.push_back(PD_VERBITEM::make_from_values(t.len, t.op, t.op_arg));
        MV_STATIC<MV_CLASS_ARRAY<PD_VERBITEM>> cell;
        cell.put(MV_CLASS_ARRAY<PD_VERBITEM>::make_from_array(verbs));
        return cell;
    });
}

const MV_STATIC<int32_t>& verb_table_count() {
    static ONCE<MV_STATIC<int32_t>> count;
    return count.get([] {
        int32_t record_size = PD_VERBITEM::make().structure_size();
        MV_STATIC<int32_t> cell;
        cell.put(VERB_COUNT * record_size / record_size);
        return cell;
    });
}

// The position on the "*"; it ends on the ")".
bool BRANCH_COMPILATION::compile_verb() {
    // A verb leaves no latest item behind, unlike write_recursion_item, which stores its code
    // position here.
    previous_item_ = MV_NATURAL_8_POINTER::make_null();
    MV_NATURAL_8_POINTER name = position_.plus(1);
    position_ = name;
    while ((ctypes_.item_at(position_.item()) & CTYPE_LETTER) != 0) position_ = position_.plus(1);
    int32_t name_length = position_.difference(name);
    MV_NATURAL_8_POINTER argument = position_.plus(1);
    // The argument runs to the first ")", with no way to escape one, and the test for 0 stops the
    // scan at the end of an unterminated pattern. Without a colon the argument starts where the
    // name scan stopped, so its length comes out as 0.
    if (position_.item() == ':') {
        position_ = argument;
        while (position_.item() != 0 && position_.item() != ')') position_ = position_.plus(1);
    } else {
        argument = position_;
    }
    int32_t argument_length = position_.difference(argument);
    // Tested before the ")", so an overlong argument gives this error even when it is also
    // unterminated. The limit also lets write_verb store the length in a single byte.
    if (argument_length > VERB_NAME_LENGTH_LIMIT) return fail(ERROR_VERB_NAME_TOO_LONG);
    if (position_.item() != ')') return fail(ERROR_UNKNOWN_VERB);
    int32_t entry = verb_entry(name, name_length);
    if (entry < 0) return fail(ERROR_UNKNOWN_VERB);
    PD_VERBITEM verb = verb_table().item().item_at(entry);
    if (verb.op == VERB_ACCEPT) {
        if (argument_length > 0) return fail(ERROR_VERB_ARGUMENT_NOT_ALLOWED);
        return compile_accept();
    }
    // An empty argument counts as none: "(*PRUNE:)" is written as "(*PRUNE)" is, while "(*MARK:)"
    // and "(*:)" fail because their op is -1.
    if (argument_length == 0) {
        if (verb.op < 0) return fail(ERROR_MARK_NEEDS_ARGUMENT);
        note_verb(verb.op);
        return write_verb(verb.op, MV_NATURAL_8_POINTER::make_null(), 0);
    }
    if (verb.op_arg < 0) return fail(ERROR_VERB_ARGUMENT_NOT_ALLOWED);
    note_verb(verb.op_arg);
    return write_verb(verb.op_arg, argument, argument_length);
}

// The table entry of the verb named by `length` bytes at `name`; -1 for
// none. Names are compared case-sensitively.
int32_t BRANCH_COMPILATION::verb_entry(MV_NATURAL_8_POINTER name, int32_t length) const {
    MV_INTEGER_8_POINTER names = verb_name_text().item().pointer();
    const MV_CLASS_ARRAY<PD_VERBITEM>& table = verb_table().item();
    int32_t offset = 0;
    // At the top of each round, offset is the start of name i, the 0 after every earlier name
    // included: FAIL, entry 5, starts at 1 + 5 + 7 + 7 + 2 = 22.
    for (int32_t i = 0; i < verb_table_count().item(); ++i) {
        int32_t entry_length = table.item_at(i).len;
        // Equal lengths are required first, so F is not taken for the start of FAIL. A zero length
        // matches the empty first entry, as the compare then covers no bytes.
        if (entry_length == length &&
            S_STRING_STATIC::compare_strings_n(MV_INTEGER_8_POINTER::make_from_other(name),
                                               names.plus(offset), length) == 0)
            return i;
        offset += entry_length + 1;
    }
    return -1;
}

// Called in both passes, which does no harm: setting the same flag or the same 1 again changes
// nothing. Verbs outside the THEN, PRUNE and SKIP families leave both fields as they were.
void BRANCH_COMPILATION::note_verb(int32_t opcode) {
    PD_COMPILE_DATA_HANDLE fields = data();
    if (opcode == VERB_THEN || opcode == VERB_THEN_NAMED)
        fields.set_external_flags(fields.external_flags() | FLAG_HAS_THEN);
    if (opcode == VERB_PRUNE || opcode == VERB_PRUNE_NAMED || opcode == VERB_SKIP ||
        opcode == VERB_SKIP_NAMED)
        fields.set_had_pruneorskip(1);
}

// The verb's opcode, with its argument when it has one: its length, its
// bytes and a 0.
bool BRANCH_COMPILATION::write_verb(int32_t opcode, MV_NATURAL_8_POINTER argument,
                                    int32_t argument_length) {
    auto verb = static_cast<uint8_t>(opcode);
    bool named = has_trait(verb, TRAIT_NAMED_VERB);
    // This count must come out the same in both passes, since the length pass adds it up and the
    // real pass advances by it. For "(*SKIP:ab)" it is the opcode's fixed length plus 2.
    int32_t byte_count = opcode_length(verb) + (named ? argument_length : 0);
    // Only counted in the length pass: an argument may pass the margin that
    // the workspace keeps beyond the room test made before each item.
    if (is_length_pass()) return add_length(byte_count);
    if (!reserve(byte_count)) return false;
    code_.set_item(verb);
    if (named) {
        code_.put_at(static_cast<uint8_t>(argument_length), VERB_NAME_LENGTH_AT);
        MV_NATURAL_8_POINTER name = code_.plus(VERB_NAME_AT);
        S_STRING_STATIC::copy_memory(MV_VOID_POINTER::make_from_other(name),
                                     MV_VOID_POINTER::make_from_other(argument), argument_length);
        name.put_at(0, argument_length);
    }
    code_ = code_.plus(byte_count);
    return true;
}

// "(*ACCEPT)" closes every capturing group open around it first.
bool BRANCH_COMPILATION::compile_accept() {
    PD_COMPILE_DATA_HANDLE fields = data();
    fields.set_had_accept(1);
    note_varying_char();
    auto accept = fields.assert_depth() > 0 ? VERB_ACCEPT_IN_ASSERTION : VERB_ACCEPT;
    // The first walk over the open groups only counts and the second writes, so the room is
    // reserved before any byte goes out. Two open groups make two CLOSE_CAPTURE items and then the
    // accept opcode. The list itself is not changed, so the groups remain open for the code
    // compiled after the verb.
    int32_t byte_count = opcode_length(accept);
    for (MV_CLASS_POINTER<PD_OPEN_CAPITEM> link = fields.open_caps(); !link.is_null();
         link = link.item().next)
        byte_count += opcode_length(CLOSE_CAPTURE);
    // Only counted, as other verbs are: many open groups pass that margin too.
    if (is_length_pass()) return add_length(byte_count);
    if (!reserve(byte_count)) return false;
    for (MV_CLASS_POINTER<PD_OPEN_CAPITEM> link = fields.open_caps(); !link.is_null();
         link = link.item().next)
        emit_with_operand(CLOSE_CAPTURE, link.item().number);
    emit(accept);
    return true;
}

}  // namespace vestra::P_VESTRA_COMPILE_STATIC
