// The compile data as the compile entry sets it up before a pass, for tests
// that call a compiler routine directly, with the cells such a call takes.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "compiler/compile_workspace.hpp"
#include "memory/mv_address_array.hpp"
#include "memory/mv_array.hpp"
#include "memory/mv_class_pointer.hpp"
#include "memory/mv_utilities.hpp"
#include "records/character_tables.hpp"
#include "records/compiled_pattern_format.hpp"
#include "records/engine_records.hpp"

namespace vestra::test_support {

// Default character tables, a single "\n" as newline, a fresh initial
// workspace and the pattern's text; where the code starts is each test's
// own choice. A workspace grown during a test is released at its end.
class CompileDataTest : public ::testing::Test {
protected:
    ~CompileDataTest() override {
        PD_COMPILE_DATA grown = data();
        if (grown.workspace_size > INITIAL_WORKSPACE_SIZE)
            MV_UTILITIES::free_c_memory(grown.start_workspace);
    }

    void set_up_compile_data(const std::string& pattern) {
        pattern_ = MV_UTILITIES::to_c_char_array(pattern);
        MV_NATURAL_8_POINTER tables =
            MV_NATURAL_8_POINTER::make_from_other(default_character_tables().item());
        MV_NATURAL_8_POINTER text = pattern_text();
        PD_COMPILE_DATA fresh = data();
        fresh.set_lcc(tables);
        fresh.set_fcc(tables.plus(CASE_FLIP_MAP_OFFSET));
        fresh.set_cbits(tables.plus(CLASS_BITMAPS_OFFSET));
        fresh.set_ctypes(tables.plus(CHARACTER_TYPES_OFFSET));
        fresh.set_nltype(NEWLINE_TYPE_FIXED);
        fresh.set_nllen(1);
        fresh.nl.put_at('\n', 0);
        fresh.set_start_workspace(workspace_);
        fresh.set_hwm(workspace_);
        fresh.set_workspace_size(INITIAL_WORKSPACE_SIZE);
        fresh.set_start_pattern(text);
        fresh.set_end_pattern(text.plus(static_cast<int32_t>(pattern.size())));
        pattern_cell_.set_item(text);
    }

    PD_COMPILE_DATA data() const { return compile_data_.item(); }
    MV_NATURAL_8_POINTER pattern_text() const {
        return MV_NATURAL_8_POINTER::make_from_other(pattern_);
    }
    // Where the compiler stopped reading, from the pattern's start.
    int32_t pattern_offset() const { return pattern_cell_.item().difference(pattern_); }

    MV_INTEGER_8_ARRAY pattern_;
    MV_NATURAL_8_ARRAY workspace_ =
        MV_NATURAL_8_ARRAY::make_with_dimensions({INITIAL_WORKSPACE_SIZE});
    MV_CLASS_ARRAY<PD_COMPILE_DATA> compile_data_ =
        MV_CLASS_ARRAY<PD_COMPILE_DATA>::make_with_dimensions({1});
    MV_POINTER_ARRAY<MV_NATURAL_8_POINTER> code_cell_ =
        MV_POINTER_ARRAY<MV_NATURAL_8_POINTER>::make_with_dimensions({1});
    MV_POINTER_ARRAY<MV_NATURAL_8_POINTER> pattern_cell_ =
        MV_POINTER_ARRAY<MV_NATURAL_8_POINTER>::make_with_dimensions({1});
    MV_INTEGER_32_ARRAY error_cell_ = MV_INTEGER_32_ARRAY::make_with_dimensions({1});
    // Flags of 5 are none a compiler hands back: a cell left unwritten shows.
    MV_NATURAL_32_ARRAY first_char_ = MV_NATURAL_32_ARRAY::make_from_array({77});
    MV_INTEGER_32_ARRAY first_flags_ = MV_INTEGER_32_ARRAY::make_from_array({5});
    MV_NATURAL_32_ARRAY req_char_ = MV_NATURAL_32_ARRAY::make_from_array({77});
    MV_INTEGER_32_ARRAY req_flags_ = MV_INTEGER_32_ARRAY::make_from_array({5});
};

}  // namespace vestra::test_support
