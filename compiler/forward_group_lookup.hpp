// Group numbers read from the pattern text itself, for references to
// groups that the compiler has not reached yet. It only reads, and keeps
// its open groups on the heap, so a pattern nested thousands deep costs no
// machine stack. Tested by tests/compiler/forward_lookup_test.cpp.
#pragma once

#include <cstdint>
#include <memory>

#include "memory/mv_class_pointer.hpp"
#include "memory/mv_pointer.hpp"
#include "records/engine_records.hpp"

namespace vestra::P_VESTRA_COMPILE_STATIC {

// The number of the first capturing group whose name is the
// `length_or_number` bytes at `name`; with a null `name`, `length_or_number`
// itself when a group of that number exists. -1 when there is none.
//
// The whole text from `start_pattern` is read by the compiler's own
// lexical rules: escapes, quotes, classes and their POSIX items, verbs with
// their arguments, comments, branch resets, and the free-spacing setting as
// the compile options and the pattern's option settings leave it at each
// place. So both passes find the number the real pass gives, whatever
// `end_pattern` holds; the walk keeps its open groups on the heap, not on
// the machine stack.
//
// While a FORWARD_GROUP_INDEX lives on the calling thread, the lookups
// answer from what it has met of the text and walk on from where it stopped
// only for a name or number not met yet: each stretch of the text is walked
// once for all the references of a compilation.
int32_t find_group_in_pattern(MV_CLASS_POINTER<PD_COMPILE_DATA> compile_data,
                              MV_NATURAL_8_POINTER name, int32_t length_or_number,
                              int32_t utf8_mode);

class GROUP_WALK;

// The groups the lookups have met in the text so far, for the thread that
// makes one, until it goes; the compile entry keeps one for each
// compilation. A lookup over a text, or under settings, other than the
// walk's starts the walk again.
class FORWARD_GROUP_INDEX {
public:
    FORWARD_GROUP_INDEX();
    ~FORWARD_GROUP_INDEX();
    FORWARD_GROUP_INDEX(const FORWARD_GROUP_INDEX&) = delete;
    FORWARD_GROUP_INDEX& operator=(const FORWARD_GROUP_INDEX&) = delete;

    // As find_group_in_pattern.
    int32_t find(MV_CLASS_POINTER<PD_COMPILE_DATA> compile_data, MV_NATURAL_8_POINTER name,
                 int32_t length_or_number, int32_t utf8_mode);

private:
    FORWARD_GROUP_INDEX* enclosing_;
    std::unique_ptr<GROUP_WALK> walk_;
};

}  // namespace vestra::P_VESTRA_COMPILE_STATIC
