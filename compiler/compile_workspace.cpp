/*
 * Does the arithmetic for two buffers: the growable workspace, where a list of two-byte operand
 * offsets is built up to `hwm`, and the compiled block, whose remaining room is only measured
 * here. Both list writers check the room first, grow the workspace if needed, and then write at
 * `hwm` and advance it. Growth moves the block, so a pointer into the workspace taken before such
 * a call is stale afterwards and has to be read again from the compile data. Callouts are written
 * in two steps, the item first and its pattern length once the next item's position is known.
 */
#include "compiler/compile_workspace.hpp"

#include <algorithm>

#include "compiler/compile_errors.hpp"
#include "memory/mv_utilities.hpp"
#include "memory/mv_void_pointer.hpp"
#include "memory/s_string_static.hpp"
#include "records/compiled_pattern_format.hpp"
#include "records/opcodes.hpp"

namespace vestra::P_VESTRA_COMPILE_STATIC {

int32_t workspace_room(MV_CLASS_POINTER<PD_COMPILE_DATA> compile_data,
                       MV_NATURAL_8_POINTER position) {
    PD_COMPILE_DATA_HANDLE data = handle_of(compile_data);
    return data.workspace_size() - WORKSPACE_MARGIN - position.difference(data.start_workspace());
}

bool code_fits(MV_CLASS_POINTER<PD_COMPILE_DATA> compile_data, MV_NATURAL_8_POINTER code,
               int32_t byte_count) {
    // The name table follows the header, whose `size` is the block's.
    MV_NATURAL_8_POINTER block =
        handle_of(compile_data).name_table().minus(COMPILED_PATTERN_HEADER_SIZE);
    auto header = PD_COMPILED_PATTERN_HANDLE::make_from_pointer(block.c_pointer());
    // `code.difference(block)` counts the header and name table too, matching `size`. The signed
    // 64-bit result may go negative, and then even a count of 0 does not fit.
    int64_t room = int64_t{header.size()} - opcode_length(END_OF_PATTERN) - code.difference(block);
    return byte_count <= room;
}

int32_t grow_workspace(MV_CLASS_POINTER<PD_COMPILE_DATA> compile_data) {
    PD_COMPILE_DATA_HANDLE data = handle_of(compile_data);
    int32_t old_size = data.workspace_size();
    if (old_size >= WORKSPACE_SIZE_LIMIT) return ERROR_TOO_MANY_FORWARD_REFERENCES;
    // From 4096 the sizes double to 262144, and the next step is cut to 409600 instead of 524288.
    // The check above keeps the doubling far from overflow.
    int32_t new_size = std::min(old_size * 2, WORKSPACE_SIZE_LIMIT);
    if (new_size - old_size < WORKSPACE_MARGIN) return ERROR_TOO_MANY_FORWARD_REFERENCES;
    MV_VOID_POINTER block = MV_UTILITIES::new_void_pointer(new_size);
    if (block.is_null()) return ERROR_NO_MEMORY;
    MV_NATURAL_8_POINTER old_start = data.start_workspace();
    S_STRING_STATIC::copy_memory(block, MV_VOID_POINTER::make_from_other(old_start), old_size);
    MV_NATURAL_8_POINTER new_start = MV_NATURAL_8_POINTER::make_from_other(block);
    // Taken as an offset while the old block still exists, since `hwm` has to be rebased onto the
    // new one.
    int32_t hwm_offset = data.hwm().difference(old_start);
    // The first block belongs to the compile entry; later ones to growth.
    if (old_size > INITIAL_WORKSPACE_SIZE) MV_UTILITIES::free_c_memory(old_start);
    data.set_hwm(new_start.plus(hwm_offset));
    data.set_start_workspace(new_start);
    data.set_workspace_size(new_size);
    return 0;
}

bool lists_forward_operand(MV_NATURAL_8_POINTER first_entry, MV_NATURAL_8_POINTER end_entry,
                           int32_t operand_offset) {
    // An empty range, with both ends equal, lists nothing and gives false.
    for (MV_NATURAL_8_POINTER entry = first_entry; entry.difference(end_entry) < 0;
         entry = entry.plus(LINK_SIZE))
        if (listed_operand_offset(entry) == static_cast<uint32_t>(operand_offset)) return true;
    return false;
}

int32_t append_forward_reference(MV_CLASS_POINTER<PD_COMPILE_DATA> compile_data,
                                 MV_NATURAL_8_POINTER operand) {
    PD_COMPILE_DATA_HANDLE data = handle_of(compile_data);
    // One entry may still be written when a single byte of room is left, because its second byte
    // then falls in the margin.
    if (workspace_room(compile_data, data.hwm()) <= 0) {
        int32_t error = grow_workspace(compile_data);
        if (error != 0) return error;
    }
    // Read only after the possible growth, which replaces `hwm`.
    MV_NATURAL_8_POINTER hwm = data.hwm();
    set_listed_operand_offset(hwm, static_cast<uint32_t>(operand.difference(data.start_code())));
    data.set_hwm(hwm.plus(LINK_SIZE));
    return 0;
}

int32_t copy_forward_references(MV_CLASS_POINTER<PD_COMPILE_DATA> compile_data,
                                int32_t first_offset, int32_t end_offset, int32_t shift) {
    PD_COMPILE_DATA_HANDLE data = handle_of(compile_data);
    // A loop, because one doubling may not make room for a long range.
    while (workspace_room(compile_data, data.hwm()) < end_offset - first_offset) {
        int32_t error = grow_workspace(compile_data);
        if (error != 0) return error;
    }
    MV_NATURAL_8_POINTER hwm = data.hwm();
    MV_NATURAL_8_POINTER start = data.start_workspace();
    for (int32_t entry = first_offset; entry < end_offset; entry += LINK_SIZE) {
        // A negative shift works through unsigned wraparound: 500 with a shift of -20 gives 480
        // after the mask.
        uint32_t moved = listed_operand_offset(start.plus(entry)) + static_cast<uint32_t>(shift);
        set_listed_operand_offset(hwm, moved & 0xFFFF);
        hwm = hwm.plus(LINK_SIZE);
    }
    data.set_hwm(hwm);
    return 0;
}

MV_NATURAL_8_POINTER write_callout(MV_NATURAL_8_POINTER code, uint8_t number,
                                   int32_t pattern_offset) {
    code.set_item(CALLOUT_ITEM);
    code.put_at(number, CALLOUT_NUMBER_AT);
    put_2_bytes(code, CALLOUT_PATTERN_OFFSET_AT, static_cast<uint32_t>(pattern_offset) & 0xFFFF);
    // Stays 0 until finish_callout runs on this item.
    put_2_bytes(code, CALLOUT_PATTERN_LENGTH_AT, 0);
    return code.plus(opcode_length(CALLOUT_ITEM));
}

MV_NATURAL_8_POINTER insert_auto_callout(MV_NATURAL_8_POINTER code,
                                         MV_NATURAL_8_POINTER pattern_position,
                                         MV_CLASS_POINTER<PD_COMPILE_DATA> compile_data) {
    return write_callout(code, AUTO_CALLOUT_NUMBER,
                         pattern_position.difference(handle_of(compile_data).start_pattern()));
}

void finish_callout(MV_NATURAL_8_POINTER callout, MV_NATURAL_8_POINTER pattern_position,
                    MV_CLASS_POINTER<PD_COMPILE_DATA> compile_data) {
    int32_t pattern_offset = pattern_position.difference(handle_of(compile_data).start_pattern());
    // The stored offset has only its low 16 bits, yet the masked difference is still right for
    // items shorter than 65536: an item from 70000 to 70010 has 4464 stored, and 70010 - 4464 =
    // 65546, which masks to 10.
    uint32_t item_length =
        static_cast<uint32_t>(pattern_offset) - get_2_bytes(callout, CALLOUT_PATTERN_OFFSET_AT);
    put_2_bytes(callout, CALLOUT_PATTERN_LENGTH_AT, item_length & 0xFFFF);
}

}  // namespace vestra::P_VESTRA_COMPILE_STATIC
