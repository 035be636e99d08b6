// Record handles: their compile-time layout against the run-time layout
// pass, and accessors that read and write exactly one field, in place.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "records/engine_records.hpp"
#include "records/record_handle.hpp"

namespace vestra {

// The field list and the descriptor this class declares itself disagree on
// the order of its two fields. A handle class is declared in the namespace
// of the handles.
#define SWAPPED_FIELDS(FIELD, FIELD_WITHOUT_SETTER, ARRAY_FIELD) \
    FIELD(narrow, uint8_t)                                       \
    FIELD(wide, uint32_t)
// The field list puts narrow at 0 and wide at 4, while the descriptor below puts wide at 0 and
// narrow at 4.
class SWAPPED_RECORD final : public MV_RECORD<SWAPPED_RECORD> {
    VESTRA_RECORD_MIRRORS(SWAPPED_RECORD, SWAPPED_FIELDS)
    static MV_STRUCTURE new_structure() {
        // VESTRA_RECORD_MIRRORS leaves new_structure to the class, which makes it possible to give
        // an order other than the field list's.
        return MV_STRUCTURE::make_struct(
            {MV_STRUCTURE_FIELD::make("wide"), MV_STRUCTURE_FIELD::make("narrow")});
    }
};
VESTRA_RECORD_HANDLE(SWAPPED_RECORD, SWAPPED_FIELDS)

namespace {

// Compares names by position and offsets by name, then the total size. verify_handle_layout must
// accept the same handle, so the test and the library's own check agree.
template <class H>
void expect_layout_pass_agrees() {
    using R = typename H::record_type;
    SCOPED_TRACE(R::class_name);
    const MV_STRUCTURE& laid_out = R::structure();
    // Both lists are indexed together below, so unequal counts have to stop here. ASSERT leaves
    // only this helper, and the caller goes on to the next record.
    ASSERT_EQ(laid_out.fields.size(), H::layout.fields.size());
    for (size_t k = 0; k < H::layout.fields.size(); ++k) {
        const MV_FIXED_FIELD& fixed = H::layout.fields[k];
        EXPECT_EQ(laid_out.fields[k].name, fixed.name);
        EXPECT_EQ(R::field_offset(fixed.name), fixed.offset) << fixed.name;
    }
    EXPECT_EQ(R::structure_size(), H::layout.size);
    EXPECT_NO_THROW(verify_handle_layout<H>());
}

TEST(RecordHandleLayout, EveryEngineRecordAgreesWithTheLayoutPass) {
    expect_layout_pass_agrees<PD_OPEN_CAPITEM_HANDLE>();
    expect_layout_pass_agrees<PD_BRANCH_CHAIN_HANDLE>();
    expect_layout_pass_agrees<PD_EPTRBLOCK_HANDLE>();
    expect_layout_pass_agrees<PD_RECURSION_INFO_HANDLE>();
    expect_layout_pass_agrees<PD_VERBITEM_HANDLE>();
    expect_layout_pass_agrees<PD_COMPILED_PATTERN_HANDLE>();
    expect_layout_pass_agrees<PD_COMPILE_DATA_HANDLE>();
    expect_layout_pass_agrees<PD_MATCH_DATA_HANDLE>();
    expect_layout_pass_agrees<PD_VESTRA_STUDY_DATA_HANDLE>();
    expect_layout_pass_agrees<PD_VESTRA_EXTRA_HANDLE>();
    expect_layout_pass_agrees<PD_VESTRA_CALLOUT_BLOCK_HANDLE>();
}

TEST(RecordHandleLayout, AHandleThatDisagreesWithTheLayoutPassIsRefused) {
    // The handle rounds the byte after narrow up to 4, whereas the run-time layout has wide first.
    // A handle used in spite of that would access the wrong bytes.
    EXPECT_EQ(SWAPPED_RECORD_HANDLE::layout.fields[1].offset, 4);
    EXPECT_EQ(SWAPPED_RECORD::field_offset("wide"), 0);
    EXPECT_THROW(verify_handle_layout<SWAPPED_RECORD_HANDLE>(), CHECK_VIOLATION);
}

TEST(RecordHandleLayout, OffsetsByNameAreKnownAtCompileTime) {
    // A static_assert needs a constant expression, so these lines also prove that the lookup runs
    // in the compiler. Called at run time, an unknown name throws.
    static_assert(PD_MATCH_DATA_HANDLE::offset_of("nllen") == 32);
    static_assert(PD_MATCH_DATA_HANDLE::offset_of("once_target") == 244);
    static_assert(PD_COMPILED_PATTERN_HANDLE::offset_of("nullpad") == 40);
    EXPECT_THROW(PD_MATCH_DATA_HANDLE::offset_of("no_such_field"), CHECK_VIOLATION);
}

// A record block filled with a byte pattern, so that a write that strays
// into a neighbouring field shows.
template <class R>
class FILLED_BLOCK {
public:
    explicit FILLED_BLOCK(uint8_t fill = 0xA5)
        : records_(MV_CLASS_ARRAY<R>::make_with_dimensions({1})) {
        // The fill has to come before the snapshot in `before_`; otherwise each filled byte would
        // count as changed.
        std::memset(records_.c_pointer(), fill, static_cast<size_t>(R::structure_size()));
        before_ = bytes();
    }
    MV_HANDLE<R> handle() const { return handle_of(records_.pointer()); }
    // The record returned is a snapshot of numbers and pointers at the time of this call. Ask
    // again after a write.
    R view() const { return records_.item(); }
    uint8_t* at(int32_t offset) const {
        return static_cast<uint8_t*>(records_.c_pointer()) + offset;
    }
    // The offsets of the bytes that differ from the fill.
    std::vector<int32_t> changed_bytes() const {
        std::vector<uint8_t> now = bytes();
        std::vector<int32_t> changed;
        for (size_t k = 0; k < now.size(); ++k)
            if (now[k] != before_[k]) changed.push_back(static_cast<int32_t>(k));
        return changed;
    }

private:
    std::vector<uint8_t> bytes() const {
        // The second address is one past the end of the block and is not read.
        return std::vector<uint8_t>(at(0), at(R::structure_size()));
    }

    MV_CLASS_ARRAY<R> records_;
    std::vector<uint8_t> before_;
};

// The offsets of the bytes that `write` changes in a record's block. A
// written byte may happen to equal one fill, never two, so two blocks of
// different fills are written and their changes joined.
template <class R, class WRITE>
std::vector<int32_t> bytes_written_by(WRITE write) {
    // The set removes offsets seen in both blocks and keeps them in ascending order, so the result
    // can be compared with byte_range.
    std::set<int32_t> written;
    for (uint8_t fill : {uint8_t{0xA5}, uint8_t{0x5A}}) {
        FILLED_BLOCK<R> block(fill);
        write(block.handle());
        for (int32_t offset : block.changed_bytes()) written.insert(offset);
    }
    return {written.begin(), written.end()};
}

std::vector<int32_t> byte_range(int32_t first, int32_t count) {
    std::vector<int32_t> range;
    for (int32_t k = first; k < first + count; ++k) range.push_back(k);
    return range;
}

// None of the written values contains the byte 0xA5, so here a single fill is enough to show each
// byte written.
TEST(RecordHandleAccess, ANumberSetterWritesItsOwnBytesOnly) {
    struct CASE {
        const char* field;
        std::function<void(PD_COMPILED_PATTERN_HANDLE)> set;
        int32_t offset;
        int32_t width;
    };
    for (const CASE& c : std::vector<CASE>{
             {"size", [](PD_COMPILED_PATTERN_HANDLE h) { h.set_size(0x01020304); }, 4, 4},
             {"flags", [](PD_COMPILED_PATTERN_HANDLE h) { h.set_flags(0x0102); }, 12, 2},
             {"max_lookbehind", [](PD_COMPILED_PATTERN_HANDLE h) { h.set_max_lookbehind(0x0102); },
              14, 2},
             {"ref_count", [](PD_COMPILED_PATTERN_HANDLE h) { h.set_ref_count(0x0102); }, 30, 2},
         }) {
        FILLED_BLOCK<PD_COMPILED_PATTERN> block;
        c.set(block.handle());
        EXPECT_EQ(block.changed_bytes(), byte_range(c.offset, c.width)) << c.field;
    }
    FILLED_BLOCK<PD_COMPILED_PATTERN> block;
    block.handle().set_flags(0x1234);
    EXPECT_EQ(block.handle().flags(), 0x1234);
    EXPECT_EQ(block.view().flags, 0x1234);
    // max_lookbehind lies right behind flags and still reads as two fill bytes.
    EXPECT_EQ(block.handle().max_lookbehind(), 0xA5A5);
}

TEST(RecordHandleAccess, PointerFieldsAreAddressesSeenWithoutASize) {
    uint8_t subject[4] = {};
    auto counted = MV_NATURAL_8_POINTER::make_from_pointer_and_count(subject, 4);
    // The bytes of an address can't be chosen and one may equal a fill, hence the helper with two
    // blocks.
    EXPECT_EQ(bytes_written_by<PD_MATCH_DATA>(
                  [&](PD_MATCH_DATA_HANDLE data) { data.set_end_subject(counted.plus(4)); }),
              byte_range(PD_MATCH_DATA_HANDLE::offset_of("end_subject"), 8));
    FILLED_BLOCK<PD_MATCH_DATA> block;
    PD_MATCH_DATA_HANDLE data = block.handle();
    data.set_end_subject(counted.plus(4));
    MV_NATURAL_8_POINTER end = data.end_subject();
    EXPECT_EQ(end.c_pointer(), subject + 4);
    // Only the address fits in the field, so the count that `counted` carried is gone when the
    // pointer is read back.
    EXPECT_FALSE(end.has_size());
    EXPECT_TRUE(data.end_subject().is_equal(block.view().end_subject));

    FILLED_BLOCK<PD_EPTRBLOCK> link;
    link.handle().set_epb_prev(MV_CLASS_POINTER<PD_EPTRBLOCK>::make_null());
    EXPECT_TRUE(link.handle().epb_prev().is_null());
    // A null pointer is written as eight zero bytes, and epb_saved_eptr at 8 stays as filled.
    EXPECT_EQ(link.changed_bytes(), byte_range(0, 8));
}

TEST(RecordHandleAccess, ArrayFieldsAreViewsOfTheFieldItself) {
    FILLED_BLOCK<PD_MATCH_DATA> block;
    MV_NATURAL_8_POINTER nl = block.handle().nl();
    EXPECT_EQ(nl.c_pointer(), block.at(52));
    EXPECT_EQ(nl.count(), 4);
    // nl starts at 52, so index 1 is byte 53 of the record. The write lands in the block without a
    // setter.
    nl.put_at(10, 1);
    EXPECT_EQ(block.changed_bytes(), byte_range(53, 1));
    EXPECT_EQ(block.view().nl.item_at(1), 10);

    FILLED_BLOCK<PD_VESTRA_STUDY_DATA> study;
    EXPECT_EQ(study.handle().start_bits().count(), 32);
    EXPECT_EQ(study.handle().start_bits().c_pointer(), study.at(8));
}

TEST(RecordHandleAccess, AHandleNeverGoesStaleWhereAViewDoes) {
    FILLED_BLOCK<PD_MATCH_DATA> block;
    PD_MATCH_DATA_HANDLE handle = block.handle();
    // Taken before any write, so its mirror keeps the number made of fill bytes.
    PD_MATCH_DATA earlier_view = block.view();
    PD_MATCH_DATA writer = block.view();
    writer.set_match_call_count(7);
    // The handle reads the block at each call and so sees what another record's setter stored.
    EXPECT_EQ(handle.match_call_count(), 7u);
    EXPECT_NE(earlier_view.match_call_count, 7u);
    handle.set_match_call_count(8);
    EXPECT_EQ(block.view().match_call_count, 8u);
    // item() makes a new record from the block, which is why it shows the 8 just written.
    EXPECT_EQ(handle.item().match_call_count, 8u);
    EXPECT_TRUE(
        handle.pointer().is_equal(MV_CLASS_POINTER<PD_MATCH_DATA>::make_from_pointer(block.at(0))));
}

}  // namespace
}  // namespace vestra
