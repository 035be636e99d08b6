/*
 * Checks a static storage cell and the argument list that packs values into one block of bytes.
 * Lists of values are built by a helper that puts a fixed argument in front; the tests then ask
 * for the byte offsets and for the block, whose layout rests on those offsets. Other lists are
 * laid over an existing slot and have nothing to pack. Several failure checks repeat the call,
 * because a first error must not leave half-made state that a second call would take for a result.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "memory/mv_static.hpp"
#include "memory/mv_utilities.hpp"
#include "memory/mv_va_list.hpp"
#include "memory_test_support.hpp"

namespace vestra {
namespace {

TEST(StaticCell, HoldsTheDefaultUntilPutThenTheValueItself) {
    MV_STATIC<MV_NATURAL_8_ARRAY> table;
    EXPECT_TRUE(table.item().is_null());
    auto built = MV_NATURAL_8_ARRAY::make_from_array({1, 2});
    // The address is noted before the move, since afterwards it is the only way to tell that the
    // cell holds this very block.
    void* block = built.c_pointer();
    table.put(std::move(built));
    EXPECT_EQ(table.item().c_pointer(), block);  // moved in, not copied
    EXPECT_TRUE(table.item().is_allocated_memory());

    MV_STATIC<int32_t> count;
    EXPECT_EQ(count.item(), 0);
    count.put(27);
    EXPECT_EQ(count.item(), 27);
    EXPECT_EQ(TYPE_REGISTRY::name_of(MV_STATIC<int32_t>::type_id()), "MV_STATIC [INTEGER_32]");
}

// The index counts from 1 and includes the fixed argument, so the default 2 means the first entry
// of `variable`.
MV_VA_LIST list_of(std::vector<MV_VA_ARGUMENT> variable, int32_t index = 2) {
    // One fixed argument first, as in a call.
    variable.insert(variable.begin(), MV_VA_ARGUMENT{int32_t{0}});
    return MV_VA_LIST::make_from_arguments(std::move(variable), 2, index);
}

std::vector<int32_t> entries(const MV_INTEGER_32_ARRAY& array) {
    std::vector<int32_t> values;
    for (int32_t i = 0; i < array.total_count(); ++i) values.push_back(array.item_at(i));
    return values;
}

TEST(VaList, PacksArgumentsWithNoPaddingOrPromotion) {
    MV_VA_LIST list = list_of({int8_t{-3}, 2.5, int16_t{0x1234}});
    // There is one more offset than there are arguments: the last is the size of the whole block.
    // Widths 1, 8 and 2 give 0, 1, 9 and 11, and the fixed argument takes no room.
    EXPECT_EQ(entries(list.byte_offset()), (std::vector<int32_t>{0, 1, 9, 11}));
    auto packed = MV_NATURAL_8_POINTER::make_from_pointer(list.va_list());
    // -3 in a single byte is 0xFD. A variadic C call would have widened it to an int.
    EXPECT_EQ(packed.item_at(0), 0xFD);
    double real;
    std::memcpy(&real, packed.plus(1).c_pointer(), sizeof real);  // unaligned
    EXPECT_EQ(real, 2.5);
    EXPECT_EQ(MV_INTEGER_16_POINTER::make_from_pointer(packed.plus(9).c_pointer()).item(), 0x1234);
    // Computed once: the same block every time.
    EXPECT_EQ(list.va_list(), list.va_list());
}

TEST(VaList, APointerViewTakesEightBytesHoldingItsAddress) {
    uint8_t memory[4];
    auto view = MV_NATURAL_8_POINTER::make_from_pointer(memory);
    MV_VA_LIST list = list_of({uint32_t{7}, view});
    EXPECT_EQ(entries(list.byte_offset()), (std::vector<int32_t>{0, 4, 12}));
    void* stored;
    std::memcpy(&stored, static_cast<char*>(list.va_list()) + 4, sizeof stored);
    EXPECT_EQ(stored, memory);
    // Also through an object reference to a view.
    MV_BOXED_VIEW<MV_NATURAL_8_POINTER> boxed;
    // The address is one past the one used above, so a value left in `stored` by the first half
    // cannot pass the check.
    boxed.make_from_pointer(memory + 1);
    MV_VA_LIST by_object = list_of({static_cast<const ANY_OBJECT*>(&boxed)});
    std::memcpy(&stored, by_object.va_list(), sizeof stored);
    EXPECT_EQ(stored, memory + 1);
}

TEST(VaList, NoVariableArgumentsTakeNoBlock) {
    MV_VA_LIST list = list_of({});
    // With nothing to pack, the closing entry, the total size, is the only one left.
    EXPECT_EQ(entries(list.byte_offset()), (std::vector<int32_t>{0}));
    EXPECT_EQ(list.va_list(), nullptr);
}

TEST(VaList, CurrentArgumentFollowsTheIndex) {
    MV_VA_LIST list = list_of({int16_t{1}, int64_t{2}, int8_t{3}}, 3);
    // Index 3 is the int64_t, which lies behind the two bytes of the int16_t. Index 4 is the
    // int8_t, at 2 + 8 = 10.
    EXPECT_EQ(list.current_argument_pointer(), static_cast<char*>(list.va_list()) + 2);
    void* block = list.va_list();
    // Moving the index only selects another address in the same block; the arguments stay where
    // they were packed.
    list.set_index(4);
    EXPECT_EQ(list.current_argument_pointer(), static_cast<char*>(block) + 10);
}

TEST(VaList, OverAnArgumentSlotPresentsTheAreaStoredThere) {
    uint8_t area[8];
    void* slots[2] = {nullptr, area};
    auto slot_view = MV_VA_LIST_POINTER::make_from_pointer(slots);
    MV_VA_LIST list = slot_view.item_at(1);
    // The indirect address is that of the slot itself, the direct one is the address the slot
    // holds.
    EXPECT_EQ(list.indirect_c_pointer(), &slots[1]);
    EXPECT_EQ(list.direct_c_pointer(), area);
    EXPECT_EQ(list.current_argument_pointer(), area);
    // It has no arguments to pack, now or on any later call.
    EXPECT_THROW(list.byte_offset(), CHECK_VIOLATION);
    EXPECT_THROW(list.byte_offset(), CHECK_VIOLATION);
    EXPECT_THROW(list.va_list(), CHECK_VIOLATION);
    // Writing a list stores its current argument's address.
    MV_VA_LIST from_values = list_of({int32_t{5}});
    // Slot 0 held null until here. Slot 1 must keep its address, which the last check reads back
    // through plus(1).
    slot_view.put_at(from_values, 0);
    EXPECT_EQ(slots[0], from_values.current_argument_pointer());
    EXPECT_EQ(slot_view.plus(1).item().direct_c_pointer(), area);
}

TEST(VaList, ArgumentsWithoutAPackedFormAreRefusedEveryTime) {
    struct {
        const char* name;
        MV_VA_ARGUMENT argument;
        const char* message;
    } cases[] = {
        {"boolean", true, "Unmatched inspect value."},
        {"character", 'x', "Unmatched inspect value."},
        {"raw address", static_cast<void*>(nullptr), "Unmatched inspect value."},
        {"null object", static_cast<const ANY_OBJECT*>(nullptr), "MV_VA_LIST.byte_offset"},
    };
    for (const auto& c : cases) {
        // The int8_t in front can be packed, so the list fails partway. The second call must raise
        // the same error rather than return offsets that cover only the first argument.
        MV_VA_LIST list = list_of({int8_t{1}, c.argument});
        for (int call = 0; call < 2; ++call) {
            // Caught as VESTRA_ERROR, so the cases need not share one exception class; the message
            // is what gets compared.
            try {
                list.byte_offset();
                ADD_FAILURE() << c.name;
            } catch (const VESTRA_ERROR& error) {
                EXPECT_STREQ(error.what(), c.message) << c.name;
            }
        }
        // The block cannot be laid out without offsets, so asking for it directly has to fail too.
        EXPECT_THROW(list.va_list(), VESTRA_ERROR) << c.name;
    }
}

TEST(VaList, AnArgumentReplacedAfterTheOffsetsAreFixed) {
    MV_VA_LIST replaced_by_null = list_of({int8_t{1}});
    replaced_by_null.byte_offset();
    // replace_argument accepts the null object without complaint. The offsets are already there,
    // so the error comes from the packing step and carries the name va_list, not byte_offset.
    replaced_by_null.replace_argument(2, static_cast<const ANY_OBJECT*>(nullptr));
    expect_error<DEVELOPER_EXCEPTION>([&] { replaced_by_null.va_list(); }, "MV_VA_LIST.va_list");

    // A wider argument than the offsets made room for must not write past
    // the block.
    MV_VA_LIST replaced_by_wider = list_of({int8_t{1}});
    replaced_by_wider.byte_offset();
    // The offsets gave this argument 1 byte, while a double needs 8.
    replaced_by_wider.replace_argument(2, 1.5);
    EXPECT_THROW(replaced_by_wider.va_list(), CHECK_VIOLATION);
    EXPECT_THROW(replaced_by_wider.va_list(), CHECK_VIOLATION);
}

TEST(VaList, SlotArraysOwnTheirSlots) {
    auto slots = MV_VA_LIST_ARRAY::make_with_dimensions({2});
    EXPECT_EQ(slots.byte_count(), 16);
    // item_at presents the slot inside the array's own block: slot 1 begins at byte 8. In a new
    // array the slot holds a null address.
    EXPECT_EQ(slots.item_at(1).indirect_c_pointer(), static_cast<char*>(slots.c_pointer()) + 8);
    EXPECT_EQ(slots.item_at(1).direct_c_pointer(), nullptr);
    EXPECT_EQ(MV_UTILITIES::mv_type_code(MV_VA_LIST::type_id()), MV_TYPE_VA_LIST);
}

}  // namespace
}  // namespace vestra
