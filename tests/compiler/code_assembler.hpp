// A tiny assembler of compiled code for the tests of the code walkers:
// groups get their links and closing item from the branches they are given,
// and calls are written with their group's number until `resolve_calls`
// turns it into the group's offset, as the compile entry does.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "compiler/code_scanners.hpp"
#include "memory/mv_pointer.hpp"
#include "records/compiled_pattern_format.hpp"
#include "records/opcodes.hpp"

namespace vestra::test_support {

using BYTES = std::vector<uint8_t>;

inline BYTES seq(std::initializer_list<BYTES> parts) {
    BYTES out;
    for (const BYTES& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}

inline void put_link(BYTES& code, size_t at, size_t value) {
    code[at + 1] = static_cast<uint8_t>(value >> 8);
    code[at + 2] = static_cast<uint8_t>(value & 0xFF);
}

inline BYTES group(uint8_t opener, std::vector<BYTES> branches, BYTES after_opener = {}) {
    BYTES out = seq({{opener, 0, 0}, after_opener});
    size_t head = 0;
    for (size_t i = 0; i < branches.size(); ++i) {
        if (i > 0) {
            put_link(out, head, out.size() - head);
            head = out.size();
            out.insert(out.end(), {NEXT_ALTERNATIVE, 0, 0});
        }
        out.insert(out.end(), branches[i].begin(), branches[i].end());
    }
    put_link(out, head, out.size() - head);
    size_t end = out.size();
    out.insert(out.end(), {GROUP_END, 0, 0});
    put_link(out, end, end);
    return out;
}

inline BYTES capture(uint8_t number, std::vector<BYTES> branches) {
    return group(CAPTURING_GROUP, std::move(branches), {0, number});
}
inline BYTES pattern(std::vector<BYTES> branches) {
    return seq({group(NON_CAPTURING_GROUP, std::move(branches)), {END_OF_PATTERN}});
}
// A lookbehind whose branches each begin with a step-back of 0.
inline BYTES behind(std::vector<BYTES> branches) {
    for (BYTES& branch : branches) branch.insert(branch.begin(), {LOOKBEHIND_STEP_BACK, 0, 0});
    return group(LOOKBEHIND, std::move(branches));
}
inline BYTES lit(char c) { return {LITERAL, static_cast<uint8_t>(c)}; }
inline BYTES lit_any_case(char c) { return {LITERAL_CASELESS, static_cast<uint8_t>(c)}; }
inline BYTES op(uint8_t code) { return {code}; }
inline BYTES star(uint8_t type) { return {CHAR_TYPE_ZERO_OR_MORE, type}; }
inline BYTES ahead(std::vector<BYTES> branches) { return group(LOOKAHEAD, std::move(branches)); }
inline BYTES group_set(uint8_t number) { return {CONDITION_GROUP_SET, 0, number}; }
inline BYTES conditional(std::vector<BYTES> branches) {
    return group(CONDITIONAL_GROUP, std::move(branches));
}
inline BYTES call(uint8_t number) { return {RECURSIVE_CALL, 0, number}; }

inline MV_NATURAL_8_POINTER at(BYTES& code, int32_t offset = 0) {
    return MV_NATURAL_8_POINTER::make_from_pointer(code.data()).plus(offset);
}

inline int32_t offset_of(BYTES& code, MV_NATURAL_8_POINTER found) {
    return found.is_null() ? -1 : found.difference(at(code));
}

// Every call's operand becomes the offset of the group it names, 0 being
// the whole pattern.
inline void resolve_calls(BYTES& code) {
    using namespace P_VESTRA_COMPILE_STATIC;
    for (MV_NATURAL_8_POINTER item = find_recursion_item(at(code), 0); !item.is_null();
         item = find_recursion_item(item.plus(3), 0)) {
        auto number = static_cast<int32_t>(get_2_bytes(item, 1));
        MV_NATURAL_8_POINTER target =
            number == 0 ? at(code) : find_group_by_number(at(code), 0, number);
        put_2_bytes(item, 1, static_cast<uint32_t>(offset_of(code, target)));
    }
}

}  // namespace vestra::test_support
