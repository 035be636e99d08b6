// The compile workspace: its growth, the forward-reference list kept in it,
// and the callout items. Grown blocks that are not released, or the initial
// block released, show under the sanitizers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compiler/compile_workspace.hpp"
#include "memory/mv_array.hpp"
#include "memory/mv_class_pointer.hpp"
#include "records/compiled_pattern_format.hpp"
#include "records/engine_records.hpp"
#include "records/opcodes.hpp"
#include "tests/compiler/compile_data_fixture.hpp"

namespace vestra {
namespace {

namespace P = P_VESTRA_COMPILE_STATIC;

// The compile data over a fresh initial workspace, with code of its own and
// a pattern long enough for offsets past 16 bits.
class Workspace : public test_support::CompileDataTest {
protected:
    // The pattern is longer than 65535 characters so that the callout tests can point at offsets
    // 70000 and 70003. `code` is already built when this body runs, and it becomes the base from
    // which forward references are measured.
    Workspace() {
        set_up_compile_data(std::string(70010, 'a'));
        data().set_start_code(code);
    }

    // Measured from the current start, because growth replaces the block and a bare pointer could
    // not be compared across it.
    int32_t hwm_offset() const { return data().hwm.difference(data().start_workspace); }
    void set_hwm_offset(int32_t offset) { data().set_hwm(data().start_workspace.plus(offset)); }
    // Reads the list from the block in use, two bytes to an entry, up to but not including the
    // mark.
    std::vector<uint32_t> entries() const {
        std::vector<uint32_t> listed;
        for (int32_t at = 0; at < hwm_offset(); at += 2)
            listed.push_back(get_2_bytes(data().start_workspace, at));
        return listed;
    }

    MV_NATURAL_8_ARRAY code = MV_NATURAL_8_ARRAY::make_with_dimensions({64});
};

TEST_F(Workspace, GrowthKeepsTheBytesAndTheMark) {
    // Multiplying by 7 makes neighbouring bytes differ and repeats only after 256 bytes, so a copy
    // that is shifted by a few bytes shows.
    for (int32_t i = 0; i < INITIAL_WORKSPACE_SIZE; ++i)
        workspace_.put_at(static_cast<uint8_t>(i * 7), i);
    set_hwm_offset(4000);
    ASSERT_EQ(P::grow_workspace(compile_data_), 0);
    EXPECT_EQ(data().workspace_size, 8192);
    EXPECT_FALSE(data().start_workspace.is_equal(workspace_));
    EXPECT_EQ(hwm_offset(), 4000);
    // The whole old block is compared, including the bytes past the mark at 4000.
    for (int32_t i = 0; i < INITIAL_WORKSPACE_SIZE; ++i)
        ASSERT_EQ(data().start_workspace.item_at(i), static_cast<uint8_t>(i * 7)) << i;
}

TEST_F(Workspace, DoublesUpToTheLimitThenRefusesWithoutChange) {
    // Each size is twice the one before except the last: 2 * 262144 = 524288 is above the limit,
    // so the size is cut to 409600.
    const std::vector<int32_t> sizes{8192, 16384, 32768, 65536, 131072, 262144, 409600};
    for (int32_t expected : sizes) {
        ASSERT_EQ(P::grow_workspace(compile_data_), 0);
        EXPECT_EQ(data().workspace_size, expected);
        EXPECT_EQ(hwm_offset(), 0);
    }
    // Taken before the refused growth, to show that the start and the mark still name the same
    // block afterwards.
    MV_NATURAL_8_POINTER start = data().start_workspace;
    EXPECT_EQ(P::grow_workspace(compile_data_), 72);
    EXPECT_EQ(data().workspace_size, WORKSPACE_SIZE_LIMIT);
    EXPECT_TRUE(data().start_workspace.is_equal(start));
    EXPECT_TRUE(data().hwm.is_equal(start));
}

TEST_F(Workspace, RefusesAGrowthSmallerThanTheMargin) {
    // A size just under the limit: this workspace is not grown, only its
    // size is claimed, so that nothing is copied out of it.
    data().set_workspace_size(WORKSPACE_SIZE_LIMIT - WORKSPACE_MARGIN + 1);
    EXPECT_EQ(P::grow_workspace(compile_data_), 72);
    EXPECT_EQ(data().workspace_size, WORKSPACE_SIZE_LIMIT - WORKSPACE_MARGIN + 1);
    // Puts back the true size of the block, as the fixture's data outlives this test body.
    data().set_workspace_size(INITIAL_WORKSPACE_SIZE);
}

TEST_F(Workspace, ForwardReferencesAreOperandOffsetsHighByteFirst) {
    ASSERT_EQ(P::append_forward_reference(compile_data_, code.plus(3)), 0);
    ASSERT_EQ(P::append_forward_reference(compile_data_, code.plus(0x12)), 0);
    EXPECT_EQ(entries(), (std::vector<uint32_t>{3, 0x12}));
    // The second entry takes bytes 2 and 3, so 0x12 must be in the later one.
    EXPECT_EQ(workspace_.item_at(2), 0x00);
    EXPECT_EQ(workspace_.item_at(3), 0x12);
}

TEST_F(Workspace, AppendGrowsOnlyOnceTheMarginIsReached) {
    // One entry below the margin: the first append ends exactly on it without growing, and the
    // second, which starts there, grows the block before it writes.
    set_hwm_offset(INITIAL_WORKSPACE_SIZE - WORKSPACE_MARGIN - 2);
    ASSERT_EQ(P::append_forward_reference(compile_data_, code.plus(5)), 0);
    EXPECT_EQ(data().workspace_size, INITIAL_WORKSPACE_SIZE);
    ASSERT_EQ(P::append_forward_reference(compile_data_, code.plus(6)), 0);
    EXPECT_EQ(data().workspace_size, 8192);
    EXPECT_EQ(hwm_offset(), INITIAL_WORKSPACE_SIZE - WORKSPACE_MARGIN + 2);
    // The entry 5 was written to the old block and must have been carried over at the same offset.
    EXPECT_EQ(get_2_bytes(data().start_workspace, INITIAL_WORKSPACE_SIZE - WORKSPACE_MARGIN - 2),
              5u);
    EXPECT_EQ(get_2_bytes(data().start_workspace, INITIAL_WORKSPACE_SIZE - WORKSPACE_MARGIN), 6u);
}

TEST_F(Workspace, CopiedEntriesAreShiftedModulo65536) {
    ASSERT_EQ(P::append_forward_reference(compile_data_, code.plus(3)), 0);
    // Written by hand, because no operand in the 64 bytes of `code` has so high an offset.
    put_2_bytes(workspace_, 2, 0xFFFE);
    set_hwm_offset(4);
    // Entries from byte 0 up to 4 are appended again with 5 added: 3 becomes 8, and 0xFFFE + 5 =
    // 0x10003 wraps to 3. The originals stay as they were.
    ASSERT_EQ(P::copy_forward_references(compile_data_, 0, 4, 5), 0);
    EXPECT_EQ(entries(), (std::vector<uint32_t>{3, 0xFFFE, 8, 3}));
}

TEST_F(Workspace, CopyGrowsFirstWhenTheEntriesWouldReachTheMargin) {
    // Room for one more entry before the margin, but the copy adds two, ending 2 bytes past it.
    int32_t mark = INITIAL_WORKSPACE_SIZE - WORKSPACE_MARGIN - 2;
    put_2_bytes(workspace_, mark - 4, 0x0100);
    put_2_bytes(workspace_, mark - 2, 0x0200);
    set_hwm_offset(mark);
    // The range is given as offsets, which still name the same entries after the growth has moved
    // them to another block.
    ASSERT_EQ(P::copy_forward_references(compile_data_, mark - 4, mark, 0x10), 0);
    EXPECT_EQ(data().workspace_size, 8192);
    EXPECT_EQ(hwm_offset(), mark + 4);
    EXPECT_EQ(get_2_bytes(data().start_workspace, mark), 0x0110u);
    EXPECT_EQ(get_2_bytes(data().start_workspace, mark + 2), 0x0210u);
}

TEST_F(Workspace, CallOutItemsCarryTheItemOffsetAndLength) {
    MV_NATURAL_8_POINTER after =
        P::insert_auto_callout(code, pattern_text().plus(1), compile_data_);
    EXPECT_EQ(after.difference(code), opcode_length(CALLOUT_ITEM));
    // The length can only be filled in once the end of the item is known: 3 - 1 = 2. Until then
    // the callout holds the start offset, 1.
    P::finish_callout(code, pattern_text().plus(3), compile_data_);
    std::vector<uint8_t> item(
        static_cast<const uint8_t*>(code.c_pointer()),
        static_cast<const uint8_t*>(code.c_pointer()) + opcode_length(CALLOUT_ITEM));
    EXPECT_EQ(item, (std::vector<uint8_t>{CALLOUT_ITEM, 255, 0x00, 0x01, 0x00, 0x02}));
}

TEST_F(Workspace, CallOutFieldsHoldTheLow16BitsAndStayConsistent) {
    MV_NATURAL_8_POINTER callout = code;
    P::insert_auto_callout(callout, pattern_text().plus(70000), compile_data_);
    // 70000 - 65536 = 4464 is what fits in the two bytes.
    EXPECT_EQ(get_2_bytes(callout, CALLOUT_PATTERN_OFFSET_AT), 70000u & 0xFFFF);
    EXPECT_EQ(get_2_bytes(callout, CALLOUT_PATTERN_LENGTH_AT), 0u);
    P::finish_callout(callout, pattern_text().plus(70003), compile_data_);
    // The end offset 70003 cut to 16 bits is 4467, and 4467 - 4464 gives the true length 3
    // although both offsets lost their high bits.
    EXPECT_EQ(get_2_bytes(callout, CALLOUT_PATTERN_LENGTH_AT), 3u);
}

}  // namespace
}  // namespace vestra
