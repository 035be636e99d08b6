// Mirror kinds for test records: values that never reach memory, so that a
// test can declare field types no real mirror kind has.
#pragma once

#include "records/mv_class.hpp"

namespace vestra {

template <class T>
struct MV_INERT_MIRROR {
    static T blank() { return T(); }
    static T default_value(int32_t) { return T(); }
    static T read(const uint8_t*, const MV_STRUCTURE_FIELD&) { return T(); }
    static void write(T&, uint8_t*, const MV_STRUCTURE_FIELD&) {}
    static void store_in_new_block(T&, uint8_t*, const MV_STRUCTURE_FIELD&) {}
    static void copy(T&, const T&) {}
    static bool equal(const T&, const T&) { return true; }
};

// A mirror whose declared type is whatever `Declared` answers.
template <TYPE_ID (*Declared)()>
struct DECLARED_BY {};

template <TYPE_ID (*Declared)()>
struct MV_MIRROR<DECLARED_BY<Declared>> : MV_INERT_MIRROR<DECLARED_BY<Declared>> {
    static TYPE_ID declared_type() { return Declared(); }
};

}  // namespace vestra
