// The eleven engine records. Each lists its fields once, in declaration
// order; the layout pass turns the list into offsets and a size (8-byte
// addresses align at 4), and the compile-time check below holds each size
// to the same rule. Each record also has a handle (PD_X_HANDLE) that reads
// and writes its fields in place at offsets fixed by that rule. Tested by
// tests/records/record_layout_test.cpp and tests/records/record_handle_test.cpp.
#pragma once

#include <cstdint>

#include "memory/mv_address_array.hpp"
#include "memory/mv_array.hpp"
#include "memory/mv_class_pointer.hpp"
#include "memory/mv_pointer.hpp"
#include "memory/mv_void_pointer.hpp"
#include "records/mv_class.hpp"
#include "records/record_handle.hpp"

namespace vestra {

// One link of the compiler's list of the capturing groups open here.
#define PD_OPEN_CAPITEM_FIELDS(FIELD, FIELD_WITHOUT_SETTER, ARRAY_FIELD) \
    FIELD(next, MV_CLASS_POINTER<PD_OPEN_CAPITEM>)                       \
    FIELD(number, uint16_t)                                              \
    FIELD(flag, uint16_t)

// The address `next` sits at offset 0, `number` at 8 and `flag` at 10, so the record ends at 12.
// Since addresses align at 4, that end needs no padding; at an alignment of 8 the record would
// grow to 16 bytes.
class PD_OPEN_CAPITEM final : public MV_RECORD<PD_OPEN_CAPITEM> {
    // The list's name is passed without parentheses, so the preprocessor does not expand it here
    // and the same list can feed the size check and the handle further down. A field added to the
    // list therefore reaches all three.
    VESTRA_RECORD(PD_OPEN_CAPITEM, PD_OPEN_CAPITEM_FIELDS)
};

// One link of the compiler's chain of enclosing branches.
#define PD_BRANCH_CHAIN_FIELDS(FIELD, FIELD_WITHOUT_SETTER, ARRAY_FIELD) \
    FIELD(outer, MV_CLASS_POINTER<PD_BRANCH_CHAIN>)                      \
    FIELD(current_branch, MV_NATURAL_8_POINTER)

// Two addresses fill the record, `outer` at 0 and `current_branch` at 8. `outer` refers to the
// record's own class, which is possible only because it holds an address: a record cannot contain
// itself.
class PD_BRANCH_CHAIN final : public MV_RECORD<PD_BRANCH_CHAIN> {
    VESTRA_RECORD(PD_BRANCH_CHAIN, PD_BRANCH_CHAIN_FIELDS)
};

// One link of the matcher's chain of subject positions saved at group starts.
#define PD_EPTRBLOCK_FIELDS(FIELD, FIELD_WITHOUT_SETTER, ARRAY_FIELD) \
    FIELD(epb_prev, MV_CLASS_POINTER<PD_EPTRBLOCK>)                   \
    FIELD(epb_saved_eptr, MV_NATURAL_8_POINTER)

// `epb_prev` is at 0 and `epb_saved_eptr` at 8. Both have setters, so a link can be filled in and
// chained after it has been made.
class PD_EPTRBLOCK final : public MV_RECORD<PD_EPTRBLOCK> {
    VESTRA_RECORD(PD_EPTRBLOCK, PD_EPTRBLOCK_FIELDS)
};

// One link of the matcher's chain of active recursions.
#define PD_RECURSION_INFO_FIELDS(FIELD, FIELD_WITHOUT_SETTER, ARRAY_FIELD) \
    FIELD(prevrec, MV_CLASS_POINTER<PD_RECURSION_INFO>)                    \
    FIELD(group_num, uint32_t)                                             \
    FIELD(offset_save, MV_INTEGER_32_POINTER)                              \
    FIELD(saved_max, int32_t)                                              \
    FIELD(subject_position, MV_NATURAL_8_POINTER)

// The offsets are `prevrec` 0, `group_num` 8, `offset_save` 12, `saved_max` 20 and
// `subject_position` 24, ending at 32. `offset_save` is not on a multiple of 8, so a plain C++
// struct whose pointers align at 8 would take 40 bytes and could not be laid over this record.
class PD_RECURSION_INFO final : public MV_RECORD<PD_RECURSION_INFO> {
    VESTRA_RECORD(PD_RECURSION_INFO, PD_RECURSION_INFO_FIELDS)
};

// One row of the backtracking-verb table.
#define PD_VERBITEM_FIELDS(FIELD, FIELD_WITHOUT_SETTER, ARRAY_FIELD) \
    FIELD_WITHOUT_SETTER(len, int32_t)                               \
    FIELD_WITHOUT_SETTER(op, int32_t)                                \
    FIELD_WITHOUT_SETTER(op_arg, int32_t)

// The three numbers sit at offsets 0, 4 and 8. They have no setters, so the factory below is what
// gives a new row its values.
class PD_VERBITEM final : public MV_RECORD<PD_VERBITEM> {
    VESTRA_RECORD(PD_VERBITEM, PD_VERBITEM_FIELDS)

    // An unbound row holding the three numbers; it gets its block when a
    // record array stores it.
    static PD_VERBITEM make_from_values(int32_t len, int32_t op, int32_t op_arg);
};

// The header at the start of every compiled pattern.
#define PD_COMPILED_PATTERN_FIELDS(FIELD, FIELD_WITHOUT_SETTER, ARRAY_FIELD) \
    FIELD(magic_number, uint32_t)                                            \
    FIELD(size, uint32_t)                                                    \
    FIELD(options, uint32_t)                                                 \
    FIELD(flags, uint16_t)                                                   \
    FIELD(max_lookbehind, uint16_t)                                          \
    FIELD(top_bracket, uint16_t)                                             \
    FIELD(top_backref, uint16_t)                                             \
    FIELD(first_char, uint16_t)                                              \
    FIELD(req_char, uint16_t)                                                \
    FIELD(name_table_offset, uint16_t)                                       \
    FIELD(name_entry_size, uint16_t)                                         \
    FIELD(name_count, uint16_t)                                              \
    FIELD(ref_count, uint16_t)                                               \
    FIELD(tables, MV_NATURAL_8_POINTER)                                      \
    FIELD(nullpad, MV_NATURAL_8_POINTER)

// Three 32-bit fields fill bytes 0 to 11 and ten 16-bit fields bytes 12 to 31, which puts `tables`
// at 32 and `nullpad` at 40 without padding. One more 16-bit field before `tables` would end at
// 34, push `tables` to 36 and make the header 52 bytes long, moving whatever follows it in a
// pattern.
class PD_COMPILED_PATTERN final : public MV_RECORD<PD_COMPILED_PATTERN> {
    VESTRA_RECORD(PD_COMPILED_PATTERN, PD_COMPILED_PATTERN_FIELDS)
};

// The working state of one compilation.
#define PD_COMPILE_DATA_FIELDS(FIELD, FIELD_WITHOUT_SETTER, ARRAY_FIELD) \
    FIELD(lcc, MV_NATURAL_8_POINTER)                                     \
    FIELD(fcc, MV_NATURAL_8_POINTER)                                     \
    FIELD(cbits, MV_NATURAL_8_POINTER)                                   \
    FIELD(ctypes, MV_NATURAL_8_POINTER)                                  \
    FIELD(start_workspace, MV_NATURAL_8_POINTER)                         \
    FIELD(start_code, MV_NATURAL_8_POINTER)                              \
    FIELD(start_pattern, MV_NATURAL_8_POINTER)                           \
    FIELD(end_pattern, MV_NATURAL_8_POINTER)                             \
    FIELD(open_caps, MV_CLASS_POINTER<PD_OPEN_CAPITEM>)                  \
    FIELD(hwm, MV_NATURAL_8_POINTER)                                     \
    FIELD(name_table, MV_NATURAL_8_POINTER)                              \
    FIELD(names_found, int32_t)                                          \
    FIELD(name_entry_size, int32_t)                                      \
    FIELD(workspace_size, int32_t)                                       \
    FIELD(bracount, uint32_t)                                            \
    FIELD(final_bracount, int32_t)                                       \
    FIELD(max_lookbehind, int32_t)                                       \
    FIELD(top_backref, int32_t)                                          \
    FIELD(backref_map, uint32_t)                                         \
    FIELD(assert_depth, int32_t)                                         \
    FIELD(external_options, int32_t)                                     \
    FIELD(external_flags, int32_t)                                       \
    FIELD(req_varyopt, int32_t)                                          \
    FIELD(had_accept, int32_t)                                           \
    FIELD(had_pruneorskip, int32_t)                                      \
    FIELD(check_lookbehind, int32_t)                                     \
    FIELD(nltype, int32_t)                                               \
    FIELD(nllen, int32_t)                                                \
    ARRAY_FIELD(nl, MV_NATURAL_8_ARRAY, 4)

// Eleven addresses take bytes 0 to 87, seventeen 32-bit fields bytes 88 to 155, and `nl` the last
// 4. `name_entry_size`, `max_lookbehind` and `top_backref` have 32 bits here but 16 in
// PD_COMPILED_PATTERN, so a value carried from here into the header keeps its meaning only up to
// 65535.
class PD_COMPILE_DATA final : public MV_RECORD<PD_COMPILE_DATA> {
    VESTRA_RECORD(PD_COMPILE_DATA, PD_COMPILE_DATA_FIELDS)
};

// The working state of one match call. No routine writes `eptrchain` or
// `eptrn`: they have no setters.
#define PD_MATCH_DATA_FIELDS(FIELD, FIELD_WITHOUT_SETTER, ARRAY_FIELD) \
    FIELD(match_call_count, uint32_t)                                  \
    FIELD(match_limit, uint32_t)                                       \
    FIELD(match_limit_recursion, uint32_t)                             \
    FIELD(offset_vector, MV_INTEGER_32_POINTER)                        \
    FIELD(offset_end, int32_t)                                         \
    FIELD(offset_max, int32_t)                                         \
    FIELD(nltype, int32_t)                                             \
    FIELD(nllen, int32_t)                                              \
    FIELD(name_count, int32_t)                                         \
    FIELD(name_entry_size, int32_t)                                    \
    FIELD(name_table, MV_NATURAL_8_POINTER)                            \
    ARRAY_FIELD(nl, MV_NATURAL_8_ARRAY, 4)                             \
    FIELD(lcc, MV_NATURAL_8_POINTER)                                   \
    FIELD(fcc, MV_NATURAL_8_POINTER)                                   \
    FIELD(ctypes, MV_NATURAL_8_POINTER)                                \
    FIELD(offset_overflow, int32_t)                                    \
    FIELD(notbol, int32_t)                                             \
    FIELD(noteol, int32_t)                                             \
    FIELD(utf, int32_t)                                                \
    FIELD(jscript_compat, int32_t)                                     \
    FIELD(use_ucp, int32_t)                                            \
    FIELD(endonly, int32_t)                                            \
    FIELD(notempty, int32_t)                                           \
    FIELD(notempty_atstart, int32_t)                                   \
    FIELD(hitend, int32_t)                                             \
    FIELD(bsr_anycrlf, int32_t)                                        \
    FIELD(hasthen, int32_t)                                            \
    FIELD(ignore_skip_arg, int32_t)                                    \
    FIELD(start_code, MV_NATURAL_8_POINTER)                            \
    FIELD(start_subject, MV_NATURAL_8_POINTER)                         \
    FIELD(end_subject, MV_NATURAL_8_POINTER)                           \
    FIELD(start_match_ptr, MV_NATURAL_8_POINTER)                       \
    FIELD(end_match_ptr, MV_NATURAL_8_POINTER)                         \
    FIELD(start_used_ptr, MV_NATURAL_8_POINTER)                        \
    FIELD(partial, int32_t)                                            \
    FIELD(end_offset_top, int32_t)                                     \
    FIELD(capture_last, int32_t)                                       \
    FIELD(start_offset, int32_t)                                       \
    FIELD(match_function_type, int32_t)                                \
    FIELD_WITHOUT_SETTER(eptrchain, MV_CLASS_POINTER<PD_EPTRBLOCK>)    \
    FIELD_WITHOUT_SETTER(eptrn, int32_t)                               \
    FIELD(recursive, MV_CLASS_POINTER<PD_RECURSION_INFO>)              \
    FIELD(callout_data, MV_VOID_POINTER)                               \
    FIELD(mark, MV_NATURAL_8_POINTER)                                  \
    FIELD(nomatch_mark, MV_NATURAL_8_POINTER)                          \
    FIELD(once_target, MV_NATURAL_8_POINTER)

// Some fields share a name with PD_COMPILE_DATA but not a place: `nltype` is at 28 here and at 148
// there, and `nl` is at 52 here and at 156 there. Such values have to be carried over field by
// field, not as a block of bytes.
class PD_MATCH_DATA final : public MV_RECORD<PD_MATCH_DATA> {
    // `eptrchain` and `eptrn` still take up bytes 200 to 211 and so keep `recursive` at 212.
    // Dropping them would move `recursive` and the fields after it down by 12 and shrink the
    // record to 240 bytes.
    VESTRA_RECORD(PD_MATCH_DATA, PD_MATCH_DATA_FIELDS)
};

// Values of the match data's `partial`.
inline constexpr int32_t PARTIAL_MODE_OFF = 0;
// Both partial modes are nonzero, so a comparison with PARTIAL_MODE_OFF separates partial matching
// from none; telling soft from hard takes a comparison with the mode itself.
inline constexpr int32_t PARTIAL_MODE_SOFT = 1;
inline constexpr int32_t PARTIAL_MODE_HARD = 2;

// Study data reached through the extra block; only read.
#define PD_VESTRA_STUDY_DATA_FIELDS(FIELD, FIELD_WITHOUT_SETTER, ARRAY_FIELD) \
    FIELD_WITHOUT_SETTER(size, uint32_t)                                      \
    FIELD_WITHOUT_SETTER(flags, uint32_t)                                     \
    ARRAY_FIELD(start_bits, MV_NATURAL_8_ARRAY, 32)                           \
    FIELD_WITHOUT_SETTER(minlength, uint32_t)

// `size` is at 0, `flags` at 4, `start_bits` at 8 and `minlength` at 40. The array lies inside the
// record, so its 32 bytes, or 256 bits, are part of the block and are not reached through an
// address.
class PD_VESTRA_STUDY_DATA final : public MV_RECORD<PD_VESTRA_STUDY_DATA> {
    VESTRA_RECORD(PD_VESTRA_STUDY_DATA, PD_VESTRA_STUDY_DATA_FIELDS)
};

// Bits of the study data's `flags`.
inline constexpr uint32_t STUDY_FLAG_START_BITS = 0x01;
// The two flags are separate bits and can be set together, giving 0x03, so each has to be tested
// with a mask and not by equality.
inline constexpr uint32_t STUDY_FLAG_MIN_LENGTH = 0x02;

// The optional extra block a caller may pass to the match entry; only read.
#define PD_VESTRA_EXTRA_FIELDS(FIELD, FIELD_WITHOUT_SETTER, ARRAY_FIELD) \
    FIELD_WITHOUT_SETTER(flags, uint32_t)                                \
    FIELD_WITHOUT_SETTER(study_data, MV_VOID_POINTER)                    \
    FIELD_WITHOUT_SETTER(match_limit, uint32_t)                          \
    FIELD_WITHOUT_SETTER(callout_data, MV_VOID_POINTER)                  \
    FIELD_WITHOUT_SETTER(tables, MV_NATURAL_8_POINTER)                   \
    FIELD_WITHOUT_SETTER(match_limit_recursion, uint32_t)                \
    FIELD_WITHOUT_SETTER(mark, MV_POINTER_POINTER<MV_NATURAL_8_POINTER>) \
    FIELD_WITHOUT_SETTER(executable_jit, MV_VOID_POINTER)

// `study_data` starts at 4, straight after `flags`, and the later fields follow at 12, 16, 24, 32,
// 36 and 44, ending at 52. With addresses aligned at 8 the block would be 64 bytes long, and all
// fields but `flags` would be elsewhere.
class PD_VESTRA_EXTRA final : public MV_RECORD<PD_VESTRA_EXTRA> {
    // `mark` holds the address of a cell that itself holds an address, so getting to the bytes
    // takes two steps; in this block it still occupies only 8 bytes.
    VESTRA_RECORD(PD_VESTRA_EXTRA, PD_VESTRA_EXTRA_FIELDS)
};

// Bits of the extra block's `flags`: which of its fields apply.
inline constexpr uint32_t EXTRA_FLAG_STUDY = 0x01;
// Each flag is one bit, to be tested alone. With `flags` at 0x21, the study data and the mark
// apply, while 0x21 & 0x02 is 0, so `match_limit` holds nothing to go by.
inline constexpr uint32_t EXTRA_FLAG_MATCH_LIMIT = 0x02;
inline constexpr uint32_t EXTRA_FLAG_CALLOUT_DATA = 0x04;
inline constexpr uint32_t EXTRA_FLAG_TABLES = 0x08;
inline constexpr uint32_t EXTRA_FLAG_MATCH_LIMIT_RECURSION = 0x10;
// The six bits together make 0x3f and follow the order of the fields they stand for.
// `executable_jit` has no bit among them.
inline constexpr uint32_t EXTRA_FLAG_MARK = 0x20;

// A callout block; callout items call nothing out, so no field is set.
#define PD_VESTRA_CALLOUT_BLOCK_FIELDS(FIELD, FIELD_WITHOUT_SETTER, ARRAY_FIELD) \
    FIELD_WITHOUT_SETTER(version, int32_t)                                       \
    FIELD_WITHOUT_SETTER(callout_number, int32_t)                                \
    FIELD_WITHOUT_SETTER(offset_vector, MV_INTEGER_32_POINTER)                   \
    FIELD_WITHOUT_SETTER(subject, MV_INTEGER_8_POINTER)                          \
    FIELD_WITHOUT_SETTER(subject_length, int32_t)                                \
    FIELD_WITHOUT_SETTER(start_match, int32_t)                                   \
    FIELD_WITHOUT_SETTER(current_position, int32_t)                              \
    FIELD_WITHOUT_SETTER(capture_top, int32_t)                                   \
    FIELD_WITHOUT_SETTER(capture_last, int32_t)                                  \
    FIELD_WITHOUT_SETTER(callout_data, MV_VOID_POINTER)                          \
    FIELD_WITHOUT_SETTER(pattern_position, int32_t)                              \
    FIELD_WITHOUT_SETTER(next_item_length, int32_t)                              \
    FIELD_WITHOUT_SETTER(mark, MV_NATURAL_8_POINTER)

// The two numbers at 0 and 4 are followed by the addresses at 8 and 16, five 32-bit fields from 24
// to 43, `callout_data` at 44, two more numbers at 52 and 56, and `mark` at 60. `callout_data` and
// `mark` are on multiples of 4 but not of 8, which the alignment rule for addresses allows.
class PD_VESTRA_CALLOUT_BLOCK final : public MV_RECORD<PD_VESTRA_CALLOUT_BLOCK> {
    VESTRA_RECORD(PD_VESTRA_CALLOUT_BLOCK, PD_VESTRA_CALLOUT_BLOCK_FIELDS)
};

// This is the size of the C++ pointer object, not of a pointer field in a record, which takes just
// the 8 bytes of the address. That is why PD_EPTRBLOCK, with two pointers, is checked as 16 bytes
// below and not as 32. Never work out a record offset with sizeof on a pointer class.
static_assert(sizeof(MV_CLASS_POINTER<PD_EPTRBLOCK>) == 16,
              "a record pointer is an address and a count");
// Adding, dropping or widening a field changes the computed total and stops the build here until
// the number is brought in line. Swapping two fields of equal width, say `top_bracket` and
// `top_backref`, leaves the total at 48 and passes, although both offsets have changed; the order
// in the list needs care of its own.
static_assert(VESTRA_COMPILE_TIME_SIZE(PD_COMPILED_PATTERN_FIELDS) == 48);
// 11 addresses of 8 bytes, 17 fields of 4 and the 4 bytes of `nl`: 88 + 68 + 4 = 160.
static_assert(VESTRA_COMPILE_TIME_SIZE(PD_COMPILE_DATA_FIELDS) == 160);
// 17 addresses, 28 fields of 4 bytes and `nl` give 136 + 112 + 4 = 252. This is no multiple of 8,
// so it holds only while the largest alignment in the record is 4.
static_assert(VESTRA_COMPILE_TIME_SIZE(PD_MATCH_DATA_FIELDS) == 252);
// 5 addresses and 3 fields of 4 bytes: 40 + 12 = 52.
static_assert(VESTRA_COMPILE_TIME_SIZE(PD_VESTRA_EXTRA_FIELDS) == 52);
// The array counts with its full 32 bytes: 4 + 4 + 32 + 4 = 44.
static_assert(VESTRA_COMPILE_TIME_SIZE(PD_VESTRA_STUDY_DATA_FIELDS) == 44);
// 4 addresses and 9 fields of 4 bytes: 32 + 36 = 68.
static_assert(VESTRA_COMPILE_TIME_SIZE(PD_VESTRA_CALLOUT_BLOCK_FIELDS) == 68);
static_assert(VESTRA_COMPILE_TIME_SIZE(PD_EPTRBLOCK_FIELDS) == 16);
// 3 addresses and 2 fields of 4 bytes: 24 + 8 = 32.
static_assert(VESTRA_COMPILE_TIME_SIZE(PD_RECURSION_INFO_FIELDS) == 32);
static_assert(VESTRA_COMPILE_TIME_SIZE(PD_OPEN_CAPITEM_FIELDS) == 12);
static_assert(VESTRA_COMPILE_TIME_SIZE(PD_BRANCH_CHAIN_FIELDS) == 16);
static_assert(VESTRA_COMPILE_TIME_SIZE(PD_VERBITEM_FIELDS) == 12);

// Each handle takes the same list as its record class, so a record must be paired with its own
// list here or the two would disagree on the offsets. The handles come after all eleven classes,
// so records named in pointer fields, such as PD_EPTRBLOCK in PD_MATCH_DATA, are already complete.
VESTRA_RECORD_HANDLE(PD_OPEN_CAPITEM, PD_OPEN_CAPITEM_FIELDS)
VESTRA_RECORD_HANDLE(PD_BRANCH_CHAIN, PD_BRANCH_CHAIN_FIELDS)
VESTRA_RECORD_HANDLE(PD_EPTRBLOCK, PD_EPTRBLOCK_FIELDS)
VESTRA_RECORD_HANDLE(PD_RECURSION_INFO, PD_RECURSION_INFO_FIELDS)
VESTRA_RECORD_HANDLE(PD_VERBITEM, PD_VERBITEM_FIELDS)
VESTRA_RECORD_HANDLE(PD_COMPILED_PATTERN, PD_COMPILED_PATTERN_FIELDS)
VESTRA_RECORD_HANDLE(PD_COMPILE_DATA, PD_COMPILE_DATA_FIELDS)
VESTRA_RECORD_HANDLE(PD_MATCH_DATA, PD_MATCH_DATA_FIELDS)
VESTRA_RECORD_HANDLE(PD_VESTRA_STUDY_DATA, PD_VESTRA_STUDY_DATA_FIELDS)
VESTRA_RECORD_HANDLE(PD_VESTRA_EXTRA, PD_VESTRA_EXTRA_FIELDS)
VESTRA_RECORD_HANDLE(PD_VESTRA_CALLOUT_BLOCK, PD_VESTRA_CALLOUT_BLOCK_FIELDS)

}  // namespace vestra
