// The POSIX items a class may hold, found for a walk that meets their
// openers in text order.
#pragma once

#include <cstdint>

#include "memory/mv_pointer.hpp"

namespace vestra::P_VESTRA_COMPILE_STATIC {

inline bool is_posix_terminator(uint8_t c) { return c == ':' || c == '.' || c == '='; }

// The POSIX items ("[:name:]", "[.x.]", "[=x=]") a class may hold. The text
// of one opened at "[" and a terminator runs to the first "]" after it that
// no backslash escapes. It is an item when the terminator stands just
// before that "]" and no later "[" with the same terminator, an item of its
// own then, comes between. Each stretch up to such a "]" is looked at once,
// so that a class full of "[:" costs one pass and no nesting.
class POSIX_ITEMS {
public:
    // The closing terminator of the item opened at `open`, or a null view
    // when the text there is no item.
    MV_NATURAL_8_POINTER terminator_at(MV_NATURAL_8_POINTER open) {
        if (stretch_end_.is_null() || open.plus(2).difference(stretch_end_) > 0)
            look_at_stretch(open);
        MV_NATURAL_8_POINTER terminator = stretch_end_.minus(1);
        uint8_t kind = open.item_at(1);
        bool closes = stretch_end_.item() == ']' && terminator.difference(open) >= 2 &&
                      terminator.item() == kind && last_opener(kind).is_equal(open);
        return closes ? terminator : MV_NATURAL_8_POINTER::make_null();
    }

private:
    void look_at_stretch(MV_NATURAL_8_POINTER open) {
        MV_NATURAL_8_POINTER at = open.plus(2);
        for (; at.item() != 0 && at.item() != ']'; at = at.plus(1))
            if (at.item() == '\\' && at.item_at(1) == ']') at = at.plus(1);
        stretch_end_ = at;
        for (MV_NATURAL_8_POINTER& opener : last_openers_)
            opener = MV_NATURAL_8_POINTER::make_null();
        // An opener needs room for its own terminator before the "]".
        for (MV_NATURAL_8_POINTER x = open; x.difference(at) <= -3; x = x.plus(1))
            if (x.item() == '[' && is_posix_terminator(x.item_at(1))) last_opener(x.item_at(1)) = x;
    }

    MV_NATURAL_8_POINTER& last_opener(uint8_t kind) {
        return last_openers_[kind == ':' ? 0 : kind == '.' ? 1 : 2];
    }

    MV_NATURAL_8_POINTER stretch_end_ = MV_NATURAL_8_POINTER::make_null();
    MV_NATURAL_8_POINTER last_openers_[3];
};

}  // namespace vestra::P_VESTRA_COMPILE_STATIC
