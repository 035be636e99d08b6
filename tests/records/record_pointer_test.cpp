/*
 * Exercises arrays and pointers whose elements are fixed-size records, mostly with a 12-byte
 * record of three 32-bit integers. The array tests follow a block from allocation through storing,
 * viewing, copying and comparing, and separate arrays that own their memory from views that do
 * not. The pointer tests check that steps, byte counts and differences go by whole records. The
 * last test relies on state shared by the whole process, a counter and a size cache, so it needs a
 * record type that nothing else has measured.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "records/engine_records.hpp"
#include "tests/records/inert_mirror.hpp"

namespace vestra {

// A mirror that counts how often a blank record holding it is made.
struct BLANK_COUNTER {};
// Keeps its value across tests, so compare it with a reading taken beforehand, not with a fixed
// number.
int32_t blank_counters_made = 0;

// Has to stand outside the unnamed namespace below, because a specialization must be declared in a
// namespace that encloses its primary template.
template <>
struct MV_MIRROR<BLANK_COUNTER> : MV_INERT_MIRROR<BLANK_COUNTER> {
    static BLANK_COUNTER blank() {
        ++blank_counters_made;
        return BLANK_COUNTER();
    }
    static TYPE_ID declared_type() { return INTEGER_32_TYPE_ID; }
};

namespace {

using VERB_ARRAY = MV_CLASS_ARRAY<PD_VERBITEM>;

// The count is in 32-bit numbers, not records or bytes: 9 records need 27. Copying with memcpy
// avoids alignment and aliasing trouble on raw record memory.
std::vector<int32_t> numbers_of(const void* at, int32_t count) {
    std::vector<int32_t> numbers(static_cast<size_t>(count));
    std::memcpy(numbers.data(), at, numbers.size() * sizeof(int32_t));
    return numbers;
}

TEST(RecordArrays, OwnAZeroedBlockOfRecords) {
    VERB_ARRAY verbs = VERB_ARRAY::make_with_dimensions({9});
    EXPECT_TRUE(verbs.is_allocated_memory());
    EXPECT_EQ(verbs.element_size, 12);
    EXPECT_EQ(verbs.total_count(), 9);
    EXPECT_EQ(verbs.byte_count(), 108);
    EXPECT_EQ(verbs.count(), 9);
    EXPECT_EQ(numbers_of(verbs.c_pointer(), 27), std::vector<int32_t>(27, 0));
    for (int32_t i = 0; i < 9; ++i) {
        PD_VERBITEM verb = verbs.item_at(i);
        // The OR is zero only when all three fields are zero.
        EXPECT_EQ(verb.len | verb.op | verb.op_arg, 0) << i;
    }
    // Element 2 starts 2 * 12 = 24 bytes into the array's own block, so the item is a view, not a
    // copy.
    EXPECT_EQ(verbs.item_at(2).internal_c_pointer(), static_cast<uint8_t*>(verbs.c_pointer()) + 24);
    EXPECT_EQ(verbs.element_type_id(), PD_VERBITEM::type_id());
}

TEST(RecordArrays, MadeFromRecordsHoldTheirBlocksInOrder) {
    std::vector<PD_VERBITEM> rows;
    rows.push_back(PD_VERBITEM::make_from_values(4, 151, -1));
    rows.push_back(PD_VERBITEM::make_from_values(6, 143, 0));
    rows.push_back(PD_VERBITEM::make_from_values(0, 150, 2));
    VERB_ARRAY verbs = VERB_ARRAY::make_from_array(rows);
    EXPECT_TRUE(verbs.is_allocated_memory());
    EXPECT_EQ(verbs.total_count(), 3);
    EXPECT_EQ(numbers_of(verbs.c_pointer(), 9),
              (std::vector<int32_t>{4, 151, -1, 6, 143, 0, 0, 150, 2}));
    for (const PD_VERBITEM& row : rows) EXPECT_TRUE(row.is_allocated_memory());
}

TEST(RecordArrays, PutAtCopiesAndViewsWriteThrough) {
    VERB_ARRAY verbs = VERB_ARRAY::make_with_dimensions({2});
    PD_VERBITEM row = PD_VERBITEM::make_from_values(1, 2, 3);
    verbs.put_at(row, 0);
    verbs.set_item(PD_VERBITEM::make_from_values(7, 8, 9));  // a temporary replaces element 0
    verbs.put_at(row, 1);

    // The stored element is a copy: the row's later changes do not reach it.
    row.op = 20;
    // Assigning the member changes just this object; write_field carries the value into the
    // record's memory.
    row.write_field("op");
    EXPECT_EQ(verbs.item_at(1).op, 2);
    // Element 0 was stored as 1, 2, 3 and then replaced by 7, 8, 9, so op reads 8.
    EXPECT_EQ(verbs.item().op, 8);

    // A view of the element writes into it.
    PD_VERBITEM first = verbs.item_at(1);
    // Must be taken before the write below: its members keep the values loaded here, so len stays
    // 1 while a fresh item_at reads 5.
    PD_VERBITEM second = verbs.item_at(1);
    first.len = 5;
    first.write_field("len");
    EXPECT_NE(&first, &second);
    EXPECT_EQ(second.len, 1);
    EXPECT_EQ(verbs.item_at(1).len, 5);
}

TEST(RecordArrays, CopyAndEqualityGoByContent) {
    VERB_ARRAY verbs = VERB_ARRAY::make_with_dimensions({2});
    verbs.put_at(PD_VERBITEM::make_from_values(1, 2, 3), 1);
    VERB_ARRAY twin = verbs.duplicate();
    EXPECT_NE(twin.c_pointer(), verbs.c_pointer());
    EXPECT_TRUE(twin.is_allocated_memory());
    EXPECT_TRUE(twin.is_equal(verbs));
    twin.put_at(PD_VERBITEM::make_from_values(1, 2, 4), 1);
    EXPECT_FALSE(twin.is_equal(verbs));
    EXPECT_EQ(verbs.item_at(1).op_arg, 3);

    // Borrows the block of verbs, which must outlive this view.
    VERB_ARRAY view = VERB_ARRAY::make_from_pointer_with_dimensions(verbs.c_pointer(), {2});
    EXPECT_FALSE(view.is_allocated_memory());
    EXPECT_TRUE(view.is_equal(verbs));
    EXPECT_EQ(view.byte_count(), 24);
}

TEST(RecordArrays, RefuseACountedPointerCreation) {
    try {
        VERB_ARRAY::make_from_pointer_and_count(nullptr, 3);
        FAIL() << "no error";
    } catch (const DEVELOPER_EXCEPTION& error) {
        EXPECT_STREQ(error.what(), "Not possible for arrays.");
    }
}

TEST(RecordArrays, MadeOverAnAddressKnowNoSize) {
    int32_t numbers[3] = {4, 5, 6};
    VERB_ARRAY view = VERB_ARRAY::make_from_pointer(numbers);
    EXPECT_FALSE(view.is_allocated_memory());
    EXPECT_EQ(view.byte_count(), NO_SIZE);
    EXPECT_EQ(view.total_count(), NO_SIZE);
    EXPECT_EQ(view.item().op, 5);
}

struct STEP_CASE {
    const char* name;
    int32_t byte_count;
    int32_t step;
    int32_t byte_count_after;
};

TEST(RecordPointers, StepByWholeRecords) {
    uint8_t memory[48] = {};
    // Each step takes 12 bytes off the count: 36 - 12 = 24, and 24 - 36 = -12 with no clamping at
    // zero. NO_SIZE is a marker and must pass through unchanged.
    const STEP_CASE cases[] = {
        {"no size stays no size", NO_SIZE, 1, NO_SIZE},
        {"36 bytes less one record", 36, 1, 24},
        {"past the end goes negative", 24, 3, -12},
    };
    for (const STEP_CASE& c : cases) {
        SCOPED_TRACE(c.name);
        // Starting from a byte pointer lets each case set the byte count directly, instead of as a
        // number of records.
        auto records = MV_CLASS_POINTER<PD_VERBITEM>::make_from_other(
            MV_NATURAL_8_POINTER::make_from_pointer_and_count(memory, c.byte_count));
        MV_CLASS_POINTER<PD_VERBITEM> moved = records.plus(c.step);
        EXPECT_EQ(moved.c_pointer(), memory + 12 * c.step);
        EXPECT_EQ(moved.byte_count(), c.byte_count_after);
        EXPECT_EQ(moved.difference(records), c.step);
        EXPECT_TRUE(moved.minus(c.step).is_equal(records));
    }
    auto counted = MV_CLASS_POINTER<PD_VERBITEM>::make_from_pointer_and_count(memory, 4);
    EXPECT_EQ(counted.byte_count(), 48);
    // 48 - 12 leaves 36 bytes, which is 3 records.
    EXPECT_EQ(counted.plus(1).count(), 3);
    EXPECT_TRUE(MV_CLASS_POINTER<PD_VERBITEM>::make_null().is_null());
}

TEST(RecordPointers, ThePlusOfAnArrayIsAPointerThatOwnsNothing) {
    VERB_ARRAY verbs = VERB_ARRAY::make_with_dimensions({3});
    auto rest = verbs.plus(1);
    static_assert(std::is_same_v<decltype(rest), MV_CLASS_POINTER<PD_VERBITEM>>);
    EXPECT_EQ(rest.count(), 2);
    EXPECT_EQ(rest.c_pointer(), static_cast<uint8_t*>(verbs.c_pointer()) + 12);
}

#define COUNTED_FIELDS(FIELD, FIELD_WITHOUT_SETTER, ARRAY_FIELD) \
    FIELD_WITHOUT_SETTER(counter, BLANK_COUNTER) FIELD_WITHOUT_SETTER(value, int32_t)
class COUNTED_RECORD final : public MV_RECORD<COUNTED_RECORD> {
    VESTRA_RECORD(COUNTED_RECORD, COUNTED_FIELDS)
};

// No earlier use in the process may have resolved the size of COUNTED_RECORD, or the cache entry
// would no longer be -1.
TEST(RecordPointers, ResolveTheRecordSizeOnceThroughTheCache) {
    TYPE_ID counted = COUNTED_RECORD::type_id();
    EXPECT_EQ(element_size_cache[static_cast<size_t>(counted)], -1);
    int32_t before = blank_counters_made;
    auto first = MV_CLASS_POINTER<COUNTED_RECORD>::make_null();
    EXPECT_EQ(blank_counters_made, before + 1);  // the registry's blank instance
    EXPECT_EQ(element_size_cache[static_cast<size_t>(counted)], 8);
    auto second = MV_CLASS_ARRAY<COUNTED_RECORD>::make_with_dimensions({2});
    // The array finds the size 8 in the cache, so no second blank is made.
    EXPECT_EQ(blank_counters_made, before + 1);
    EXPECT_EQ(first.element_size, 8);
    EXPECT_EQ(second.byte_count(), 16);
}

}  // namespace
}  // namespace vestra
