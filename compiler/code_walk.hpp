// The frame that the compiler's non-recursive code walks share: the item
// being taken, the stack of levels the walk is inside (a group nested in
// the walked branch or a group it calls), and what the walk has learnt of
// each called group, kept for every later call of it. A walk over a pattern
// nested or calling itself thousands deep uses heap, not machine stack.
// Tested by tests/compiler/empty_match_test.cpp and
// tests/compiler/lookbehind_test.cpp.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "memory/mv_pointer.hpp"
#include "records/compiled_pattern_format.hpp"

namespace vestra::P_VESTRA_COMPILE_STATIC {

template <class LEVEL, class CALL_KNOWLEDGE>
class CODE_WALK {
protected:
    explicit CODE_WALK(MV_NATURAL_8_POINTER start_code) : start_code_(start_code) {}

    // Takes items with `take_item` from `first` on, `outermost` being the
    // level of the walked branch, until it answers false.
    template <class TAKE_ITEM>
    void walk(const LEVEL& outermost, MV_NATURAL_8_POINTER first, TAKE_ITEM take_item) {
        levels_.push_back(outermost);
        at_ = first;
        while (take_item()) {
        }
    }

    // The group a call item calls, from the offset it holds.
    MV_NATURAL_8_POINTER called_group(MV_NATURAL_8_POINTER call) const {
        return start_code_.plus(static_cast<int32_t>(operand_of(call)));
    }

    // What is known of the group at `opener`, or null.
    const CALL_KNOWLEDGE* known_call(MV_NATURAL_8_POINTER opener) const {
        auto known = calls_.find(opener.difference(start_code_));
        return known == calls_.end() ? nullptr : &known->second;
    }

    void learn_call(MV_NATURAL_8_POINTER opener, CALL_KNOWLEDGE knowledge) {
        calls_[opener.difference(start_code_)] = knowledge;
    }

    LEVEL pop_level() {
        LEVEL level = levels_.back();
        levels_.pop_back();
        return level;
    }

    MV_NATURAL_8_POINTER start_code_;
    MV_NATURAL_8_POINTER at_;
    std::vector<LEVEL> levels_;

private:
    // By the called group's offset from the code start.
    std::unordered_map<int32_t, CALL_KNOWLEDGE> calls_;
};

}  // namespace vestra::P_VESTRA_COMPILE_STATIC
