// The switch of the start loop's studied shortcuts and of the core's
// refuted steps, and what a test sees of each attempt. Only a test build of the matcher
// (VESTRA_SHORTCUT_PROOF) has either: there the shortcuts can be turned off, each attempt is shown
// to an observer, and the match entry can be handed to a check, so that a
// test can run each search with the shortcuts off and on and compare. In
// every other build the shortcuts are on and nothing is observed, at no
// cost. Tested by tests/proof/studied_shortcuts_test.cpp.
#pragma once

#include <cstdint>

#if defined(VESTRA_SHORTCUT_PROOF)
#include "memory/mv_class_pointer.hpp"
#include "memory/mv_pointer.hpp"
#include "records/engine_records.hpp"

namespace vestra::SHORTCUT_PROOF {

// One attempt as the start loop made it: its start, the entries it
// counted towards the match limit, and the core's result.
struct ATTEMPT {
    int32_t start;
    uint32_t calls;
    int32_t rc;
};

using ATTEMPT_OBSERVER = void (*)(const ATTEMPT& attempt);
using MATCH_ENTRY = int32_t (*)(MV_CLASS_POINTER<PD_COMPILED_PATTERN> compiled_pattern,
                                MV_CLASS_POINTER<PD_VESTRA_EXTRA> extra_block,
                                MV_NATURAL_8_POINTER subject, int32_t subject_length,
                                int32_t start_offset, int32_t match_options,
                                MV_INTEGER_32_POINTER capture_offsets,
                                int32_t capture_offsets_size);

// On unless a test turns them off.
extern bool studied_shortcuts_on;
extern bool core_shortcuts_on;
// Told of every attempt when set.
extern ATTEMPT_OBSERVER attempt_observer;
// Takes every call of the match entry when set; it calls the entry again
// with itself unset.
extern MATCH_ENTRY entry_check;

}  // namespace vestra::SHORTCUT_PROOF
#endif

namespace vestra::P_VESTRA_EXEC_STATIC {

// Whether the start loop takes its studied shortcuts, and whether the
// repeats take refuted steps together.
#if defined(VESTRA_SHORTCUT_PROOF)
inline bool studied_shortcuts_on() { return SHORTCUT_PROOF::studied_shortcuts_on; }
inline bool core_shortcuts_on() { return SHORTCUT_PROOF::core_shortcuts_on; }
#else
inline bool studied_shortcuts_on() { return true; }
inline bool core_shortcuts_on() { return true; }
#endif

inline void observe_attempt([[maybe_unused]] int32_t start, [[maybe_unused]] uint32_t calls,
                            [[maybe_unused]] int32_t rc) {
#if defined(VESTRA_SHORTCUT_PROOF)
    if (SHORTCUT_PROOF::attempt_observer != nullptr)
        SHORTCUT_PROOF::attempt_observer({start, calls, rc});
#endif
}

}  // namespace vestra::P_VESTRA_EXEC_STATIC
