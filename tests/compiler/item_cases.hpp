// The two ways an item is checked through the compile entry: the code it
// compiles to, and the error it fails with. The tests are defined once
// (branch_test.cpp); each file instantiates them with its own items.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "compiler/compile_errors.hpp"
#include "records/opcodes.hpp"

namespace vestra::test_support {

struct ITEM_CODE_CASE {
    const char* pattern;
    uint32_t options;
    std::vector<uint8_t> code;  // between the outermost group's frame items
};

struct ITEM_ERROR_CASE {
    const char* pattern;
    uint32_t options;
    int32_t error;
    int32_t offset;
};

// The pieces of an expected code, one after the other.
inline std::vector<uint8_t> joined(std::vector<std::vector<uint8_t>> pieces) {
    std::vector<uint8_t> code;
    for (const std::vector<uint8_t>& piece : pieces)
        code.insert(code.end(), piece.begin(), piece.end());
    return code;
}

// The callout item OPT_AUTO_CALLOUT writes before the item at `offset`,
// which is `length` bytes of the pattern long.
inline std::vector<uint8_t> auto_callout(uint8_t offset, uint8_t length) {
    return {CALLOUT_ITEM, 255, 0, offset, 0, length};
}

class ItemCode : public ::testing::TestWithParam<ITEM_CODE_CASE> {};
class ItemError : public ::testing::TestWithParam<ITEM_ERROR_CASE> {};

}  // namespace vestra::test_support
