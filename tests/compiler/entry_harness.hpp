// Compiles a pattern through the compile entry and copies out what the tests
// look at, releasing the block at once.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "compiler/compile_entry.hpp"
#include "compiler/compile_errors.hpp"
#include "memory/mv_address_array.hpp"
#include "memory/mv_array.hpp"
#include "memory/mv_utilities.hpp"
#include "records/engine_records.hpp"

namespace vestra::test_support {

// Runs one pattern through the compile entry and keeps the result as plain values, so a test can
// compare fields without owning engine memory. The error number, offset and message are filled in
// on success and failure alike; the header fields, name table and code are copied only when a
// block comes back and stay zero or empty otherwise. The block is freed before the outcome is
// returned, so the vectors are real copies. The tables field is a bare address, meant for
// comparing.
struct COMPILE_OUTCOME {
    int32_t error = 0;
    int32_t offset = 0;
    std::string message;
    bool compiled = false;
    // Header fields.
    uint32_t magic_number = 0;
    uint32_t size = 0;
    uint32_t options = 0;
    uint16_t flags = 0;
    uint16_t top_bracket = 0;
    uint16_t top_backref = 0;
    uint16_t first_char = 0;
    uint16_t req_char = 0;
    uint16_t name_table_offset = 0;
    uint16_t name_entry_size = 0;
    uint16_t name_count = 0;
    uint16_t max_lookbehind = 0;
    const void* tables = nullptr;
    // The name table, and the code from its first byte to the end of the
    // block.
    std::vector<uint8_t> name_table;
    std::vector<uint8_t> code;
};

inline COMPILE_OUTCOME compile(const std::string& pattern, int32_t options = 0,
                               MV_NATURAL_8_POINTER tables = MV_NATURAL_8_POINTER::make_null()) {
    MV_INTEGER_8_ARRAY text = MV_UTILITIES::to_c_char_array(pattern);
    auto error_code = MV_INTEGER_32_ARRAY::make_with_dimensions({1});
    auto error_text = MV_POINTER_ARRAY<MV_INTEGER_8_POINTER>::make_with_dimensions({1});
    auto error_offset = MV_INTEGER_32_ARRAY::make_with_dimensions({1});
    MV_CLASS_POINTER<PD_COMPILED_PATTERN> compiled =
        P_VESTRA_COMPILE_STATIC::compile_pattern_with_error_code(text, options, error_code,
                                                                 error_text, error_offset, tables);
    COMPILE_OUTCOME outcome;
    outcome.error = error_code.item();
    outcome.offset = error_offset.item();
    // The text cell is null after a successful compile, and the message then stays empty.
    if (!error_text.item().is_null())
        outcome.message = MV_UTILITIES::string_from_c(error_text.item());
    if (compiled.is_null()) return outcome;
    outcome.compiled = true;
    PD_COMPILED_PATTERN header = compiled.item();
    outcome.magic_number = header.magic_number;
    outcome.size = header.size;
    outcome.options = header.options;
    outcome.flags = header.flags;
    outcome.top_bracket = header.top_bracket;
    outcome.top_backref = header.top_backref;
    outcome.first_char = header.first_char;
    outcome.req_char = header.req_char;
    outcome.name_table_offset = header.name_table_offset;
    outcome.name_entry_size = header.name_entry_size;
    outcome.name_count = header.name_count;
    outcome.max_lookbehind = header.max_lookbehind;
    outcome.tables = header.tables.c_pointer();
    auto block = static_cast<const uint8_t*>(compiled.c_pointer());
    // The code follows the name table directly. For an empty pattern this is 48 + 0 * 0 = 48, and
    // with a size of 55 the code is 7 bytes long. The entry size is widened first because two
    // 16-bit values would multiply as signed int and could overflow.
    uint32_t code_start =
        header.name_table_offset + uint32_t{header.name_entry_size} * header.name_count;
    outcome.name_table.assign(block + header.name_table_offset, block + code_start);
    outcome.code.assign(block + code_start, block + header.size);
    // Both vectors are filled by now; the block and header pointers must not be used after this.
    MV_UTILITIES::free_c_memory(compiled);
    return outcome;
}

}  // namespace vestra::test_support
