// The compile workspace: scratch code of the length pass, and in the real
// pass the list of calls to groups not compiled yet, which the compile
// entry resolves afterwards. Also the callout items and their lengths. A
// growth that is refused leaves the workspace as it was. Tested by
// tests/compiler/workspace_test.cpp.
#pragma once

#include <cstdint>

#include "memory/mv_class_pointer.hpp"
#include "memory/mv_pointer.hpp"
#include "records/compiled_pattern_format.hpp"
#include "records/engine_records.hpp"

namespace vestra {

// The workspace each compilation starts with: the length pass's scratch
// code of one item and a few hundred forward references fit in it, so most
// compilations never grow it. Tested by tests/compiler/workspace_test.cpp.
inline constexpr int32_t INITIAL_WORKSPACE_SIZE = 4096;
// The workspace doubles up to this size (about 200,000 forward references,
// 2 bytes each, more than a compiled pattern of 64 KiB can hold); past it
// the compilation fails with ERROR_TOO_MANY_FORWARD_REFERENCES. Tested by
// tests/compiler/workspace_test.cpp.
inline constexpr int32_t WORKSPACE_SIZE_LIMIT = 409600;
// Kept free at the end of the workspace, more than one item's scratch code
// writes between two checks, so no write passes the end; also the smallest
// growth taken (ERROR_TOO_MANY_FORWARD_REFERENCES below it). Tested by
// tests/compiler/workspace_test.cpp.
inline constexpr int32_t WORKSPACE_MARGIN = 100;

inline constexpr uint8_t AUTO_CALLOUT_NUMBER = 255;

}  // namespace vestra

namespace vestra::P_VESTRA_COMPILE_STATIC {

// Real pass: true when `byte_count` more bytes of code at `code` fit in the
// compiled-pattern block, the final END_OF_PATTERN byte still reserved.
// Every real-pass writer asks before it writes, so that code that outgrows
// the measured length is reported as error 23 instead of overrunning.
bool code_fits(MV_CLASS_POINTER<PD_COMPILE_DATA> compile_data, MV_NATURAL_8_POINTER code,
               int32_t byte_count);

// Bytes left between `position` and the workspace end less its margin;
// negative once `position` lies beyond it.
int32_t workspace_room(MV_CLASS_POINTER<PD_COMPILE_DATA> compile_data,
                       MV_NATURAL_8_POINTER position);

// Doubles the workspace, up to WORKSPACE_SIZE_LIMIT, keeping its bytes and
// `hwm`'s place in it. 0, or the error number (nothing changed then).
int32_t grow_workspace(MV_CLASS_POINTER<PD_COMPILE_DATA> compile_data);

// The forward-reference list runs from the workspace start up to `hwm`, one
// LINK_SIZE entry a call: the code offset of the call's operand.
inline uint32_t listed_operand_offset(MV_NATURAL_8_POINTER entry) { return get_2_bytes(entry, 0); }
inline void set_listed_operand_offset(MV_NATURAL_8_POINTER entry, uint32_t offset) {
    put_2_bytes(entry, 0, offset);
}
// Whether an entry from `first_entry` up to `end_entry` lists the operand
// at `operand_offset` from the code start.
bool lists_forward_operand(MV_NATURAL_8_POINTER first_entry, MV_NATURAL_8_POINTER end_entry,
                           int32_t operand_offset);

// Lists the RECURSIVE_CALL operand at `operand`, which holds a group number
// for now; the workspace grows first when the list has reached its margin.
// 0, or the error number of the growth.
int32_t append_forward_reference(MV_CLASS_POINTER<PD_COMPILE_DATA> compile_data,
                                 MV_NATURAL_8_POINTER operand);

// Lists again, each moved on by `shift` code bytes, the entries from
// `first_offset` to `end_offset` (offsets from the workspace start, so that
// they survive a growth): the calls inside a group's copy. 0, or the error
// number of the growth.
int32_t copy_forward_references(MV_CLASS_POINTER<PD_COMPILE_DATA> compile_data,
                                int32_t first_offset, int32_t end_offset, int32_t shift);

// Writes a callout item with `number` before the item at `pattern_offset`
// in the pattern, its length left for finish_callout; returns the code
// position after it.
MV_NATURAL_8_POINTER write_callout(MV_NATURAL_8_POINTER code, uint8_t number,
                                   int32_t pattern_offset);

// Writes an automatic callout for the item at `pattern_position`; returns
// the code position after it.
MV_NATURAL_8_POINTER insert_auto_callout(MV_NATURAL_8_POINTER code,
                                         MV_NATURAL_8_POINTER pattern_position,
                                         MV_CLASS_POINTER<PD_COMPILE_DATA> compile_data);

// Fills in the length of the callout's item, the next item beginning at
// `pattern_position`.
void finish_callout(MV_NATURAL_8_POINTER callout, MV_NATURAL_8_POINTER pattern_position,
                    MV_CLASS_POINTER<PD_COMPILE_DATA> compile_data);

}  // namespace vestra::P_VESTRA_COMPILE_STATIC
