/*
 * Checks how a record's mirrors, the C++ members that hold its field values, relate to the native
 * block the record may be bound to. A record from make() is unbound until c_pointer() allocates a
 * block and moves the mirrors into it, while make_from_pointer views memory that someone else
 * owns. Number and pointer mirrors are copies read when the record is bound, and setters write
 * them through; array mirrors view the block itself. Most tests therefore hold the mirrors against
 * raw bytes, or against a second record made over the same address. The last groups cover copying,
 * comparing, one-byte booleans, argument lists and raw field access.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "records/engine_records.hpp"

namespace vestra {
namespace {

// A zero-filled block of `size` bytes that a test owns and views records in.
class RecordBlock {
public:
    explicit RecordBlock(int32_t size) : bytes_(MV_NATURAL_8_ARRAY::make_with_dimensions({size})) {}
    // Records made from this address don't own it, so the RecordBlock has to outlive them.
    void* at() const { return bytes_.c_pointer(); }
    uint8_t byte(int32_t offset) const { return bytes_.item_at(offset); }
    // put_at takes the value first and the index second, the reverse of this method's own
    // parameters.
    void set_byte(int32_t offset, uint8_t value) { bytes_.put_at(value, offset); }
    template <class T>
    T number(int32_t offset) const {
        // Copied with memcpy because a field need not be aligned for T: ARGUMENTS_RECORD keeps an
        // eight-byte address at offset 4, where reading through a cast pointer would be undefined.
        T value;
        std::memcpy(&value, bytes_.plus(offset).c_pointer(), sizeof value);
        return value;
    }
    template <class T>
    void set_number(int32_t offset, T value) {
        // This goes round every record, so number and pointer mirrors that were read earlier keep
        // their old values. Tests that want a view to see the value must store it before
        // make_from_pointer.
        std::memcpy(bytes_.plus(offset).c_pointer(), &value, sizeof value);
    }

private:
    MV_NATURAL_8_ARRAY bytes_;
};

// Takes a copy, so the result keeps the bytes as they were at the call. The caller guarantees that
// `count` bytes can be read from `at`.
std::vector<uint8_t> bytes_of(const void* at, int32_t count) {
    const auto* first = static_cast<const uint8_t*>(at);
    return std::vector<uint8_t>(first, first + count);
}

// The eleven pointer fields, which fill offsets 0 to 87 of the record. The result points into
// `data` and is valid only as long as `data` is.
std::vector<const MV_VIEW*> pointer_mirrors_of(const PD_COMPILE_DATA& data) {
    return {&data.lcc,
            &data.fcc,
            &data.cbits,
            &data.ctypes,
            &data.start_workspace,
            &data.start_code,
            &data.start_pattern,
            &data.end_pattern,
            &data.open_caps,
            &data.hwm,
            &data.name_table};
}

TEST(UnboundRecords, StartAtTheirDefaults) {
    PD_COMPILE_DATA data = PD_COMPILE_DATA::make();
    EXPECT_FALSE(data.is_bound());
    EXPECT_FALSE(data.is_allocated_memory());
    for (const MV_VIEW* view : pointer_mirrors_of(data)) {
        EXPECT_TRUE(view->is_null());
        // A pointer mirror knows an address and no extent, so its byte count is NO_SIZE even while
        // it is null.
        EXPECT_EQ(view->byte_count(), NO_SIZE);
    }
    // The element size comes from the record class and needs no block: an eight-byte pointer and
    // two 16-bit numbers make 12.
    EXPECT_EQ(data.open_caps.element_size, 12);
    EXPECT_EQ(data.nllen, 0);
    EXPECT_EQ(data.bracount, 0u);
    // Unlike the pointers, the array mirror has storage of its own from the start, so it can be
    // filled before any block exists.
    EXPECT_TRUE(data.nl.is_allocated_memory());
    EXPECT_EQ(data.nl.total_count(), 4);
    EXPECT_EQ(bytes_of(data.nl.c_pointer(), 4), (std::vector<uint8_t>{0, 0, 0, 0}));
}

TEST(UnboundRecords, SettersChangeOnlyTheMirrors) {
    PD_MATCH_DATA data = PD_MATCH_DATA::make();
    data.set_nllen(2);
    data.write_field("nllen");
    data.write_field("no_such_field");  // unbound: the name is not even looked up
    EXPECT_EQ(data.nllen, 2);
    EXPECT_FALSE(data.is_bound());
    EXPECT_EQ(data.field_offset("nllen"), 32);
    // Offsets and size belong to the class's layout, so an unbound record can answer: the last
    // field starts at 244 and takes 8 bytes, which gives 252.
    EXPECT_EQ(data.structure_size(), 252);
}

TEST(OwningRecords, GetAZeroedBlockHoldingEveryField) {
    PD_COMPILE_DATA data = PD_COMPILE_DATA::make();
    uint8_t pattern[] = "(a)";
    // The count of 3 lives in this mirror only. The block has room for the address alone, which is
    // why the view below reports NO_SIZE.
    data.set_start_pattern(MV_NATURAL_8_POINTER::make_from_pointer_and_count(pattern, 3));
    data.set_bracount(3);
    data.set_nllen(2);
    data.nl.put_at('\r', 0);
    data.nl.put_at('\n', 1);

    // The first call allocates the block and stores every mirror in it. Later calls must return
    // the same block, or addresses already handed out would go stale.
    void* block = data.c_pointer();
    ASSERT_NE(block, nullptr);
    EXPECT_TRUE(data.is_allocated_memory());
    EXPECT_EQ(data.c_pointer(), block);

    // A second record over the same address reads what was really stored, independently of the
    // mirrors in `data`.
    PD_COMPILE_DATA view = PD_COMPILE_DATA::make_from_pointer(block);
    EXPECT_EQ(view.start_pattern.c_pointer(), pattern);
    EXPECT_EQ(view.start_pattern.byte_count(), NO_SIZE);
    EXPECT_EQ(view.bracount, 3u);
    EXPECT_EQ(view.nllen, 2);
    // Pointers that were not set are stored as zero bytes and read back as null.
    EXPECT_TRUE(view.lcc.is_null());
    EXPECT_TRUE(view.open_caps.is_null());
    EXPECT_EQ(bytes_of(static_cast<uint8_t*>(block) + 156, 4),
              (std::vector<uint8_t>{'\r', '\n', 0, 0}));

    // The array mirror now views the block's last four bytes.
    EXPECT_FALSE(data.nl.is_allocated_memory());
    // nl follows nllen at 152 and so starts at 156; its 4 bytes end exactly at the record's size
    // of 160.
    EXPECT_EQ(data.nl.c_pointer(), static_cast<uint8_t*>(block) + 156);
    EXPECT_EQ(data.nl.total_count(), 4);

    // The record is bound now, so the setter changes the block as well as the mirror.
    data.set_bracount(7);
    EXPECT_EQ(PD_COMPILE_DATA::make_from_pointer(block).bracount, 7u);
}

TEST(OwningRecords, StudyDataBitsMoveIntoTheBlock) {
    PD_VESTRA_STUDY_DATA study = PD_VESTRA_STUDY_DATA::make();
    // The values run from 1 to 32. None is zero, so a byte that was not moved would stand out in
    // the zeroed block.
    for (int32_t i = 0; i < 32; ++i) study.start_bits.put_at(static_cast<uint8_t>(i + 1), i);
    auto* block = static_cast<uint8_t*>(study.c_pointer());
    for (int32_t i = 0; i < 32; ++i) EXPECT_EQ(block[8 + i], i + 1) << i;
    EXPECT_EQ(study.start_bits.c_pointer(), block + 8);
    // Byte 40 is the first of minlength, right behind the 32 bits bytes at 8 to 39. It stays 0
    // unless the move runs too far.
    EXPECT_EQ(block[40], 0);
}

// A replaced array mirror of another length: exactly the field's bytes are
// moved into the block, and no more than the mirror holds.
TEST(OwningRecords, AnArrayMirrorOfAnotherLengthMovesOnlyWhatFits) {
    struct CASE {
        int32_t mirror_count;
        std::vector<uint8_t> stored;
    };
    // With 8 bytes in the mirror, only 1 to 4 fit the field. With 2, the rest of the field keeps
    // the zeros of the new block.
    for (const CASE& c : {CASE{8, {1, 2, 3, 4}}, CASE{2, {1, 2, 0, 0}}}) {
        PD_MATCH_DATA data = PD_MATCH_DATA::make();
        data.nl = MV_NATURAL_8_ARRAY::make_with_dimensions({c.mirror_count});
        for (int32_t i = 0; i < c.mirror_count; ++i) data.nl.put_at(static_cast<uint8_t>(i + 1), i);
        auto* block = static_cast<uint8_t*>(data.c_pointer());
        EXPECT_EQ(bytes_of(block + 52, 4), c.stored);
        // Byte 56 begins lcc, the field after nl. Moving all 8 bytes of the longer mirror would
        // put a 5 here.
        EXPECT_EQ(block[56], 0);
        // Once bound, the mirror has the field's length, whatever length the replaced array had.
        EXPECT_EQ(data.nl.total_count(), 4);
    }
}

TEST(HeaderSetters, StoreNativeBytesAtTheirOffsets) {
    RecordBlock block(48);
    PD_COMPILED_PATTERN header = PD_COMPILED_PATTERN::make_from_pointer(block.at());
    header.set_magic_number(0x50435245);
    header.set_flags(1);
    header.set_name_count(0x0203);
    uint8_t tables[1088] = {};
    header.set_tables(MV_NATURAL_8_POINTER::make_from_pointer(tables));
    // The lowest byte comes first, so 0x50435245 is stored as 45 52 43 50.
    EXPECT_EQ(bytes_of(block.at(), 4), (std::vector<uint8_t>{0x45, 0x52, 0x43, 0x50}));
    EXPECT_EQ(block.byte(12), 0x01);
    EXPECT_EQ(block.byte(13), 0x00);
    EXPECT_EQ(block.number<uint16_t>(28), 0x0203);
    EXPECT_EQ(block.number<void*>(32), static_cast<void*>(tables));
    // flags takes bytes 12 and 13 only. A setter writing 32 bits would still leave 0 here for the
    // value 1, but it would cover max_lookbehind at 14.
    EXPECT_EQ(block.byte(14), 0);
}

TEST(PointerSetters, WriteTheAddressAndLeaveTheNeighboursAlone) {
    RecordBlock block(12);
    // Both numbers are stored before the record is made, because number mirrors are filled at
    // binding.
    block.set_number<uint16_t>(8, 5);
    block.set_number<uint16_t>(10, 1);
    PD_OPEN_CAPITEM item = PD_OPEN_CAPITEM::make_from_pointer(block.at());
    RecordBlock other(12);
    // The address takes bytes 0 to 7 and must stop short of number at 8 and flag at 10.
    item.set_next(MV_CLASS_POINTER<PD_OPEN_CAPITEM>::make_from_pointer(other.at()));
    EXPECT_EQ(block.number<void*>(0), other.at());
    EXPECT_EQ(block.number<uint16_t>(8), 5);
    EXPECT_EQ(block.number<uint16_t>(10), 1);
    EXPECT_EQ(item.number, 5);
    EXPECT_EQ(item.flag, 1);
}

TEST(Views, ReadRecordPointersFromTheirAddressBytes) {
    RecordBlock block(252);
    // Eight zero bytes in the block read as a null pointer.
    EXPECT_TRUE(PD_MATCH_DATA::make_from_pointer(block.at()).eptrchain.is_null());
    RecordBlock chain_link(16);
    block.set_number<void*>(200, chain_link.at());
    PD_MATCH_DATA data = PD_MATCH_DATA::make_from_pointer(block.at());
    EXPECT_EQ(data.eptrchain.c_pointer(), chain_link.at());
    EXPECT_EQ(data.eptrchain.byte_count(), NO_SIZE);
    // Two eight-byte pointers make a PD_EPTRBLOCK of 16 bytes. The class supplies this, while the
    // extent behind the address stays unknown.
    EXPECT_EQ(data.eptrchain.element_size, 16);
    EXPECT_FALSE(data.is_allocated_memory());
    EXPECT_EQ(data.internal_c_pointer(), block.at());
}

TEST(Views, AreStaleAfterWritesMadeElsewhere) {
    RecordBlock block(160);
    block.set_number<int32_t>(152, 2);
    PD_COMPILE_DATA first = PD_COMPILE_DATA::make_from_pointer(block.at());
    PD_COMPILE_DATA second = PD_COMPILE_DATA::make_from_pointer(block.at());
    EXPECT_EQ(first.nllen, 2);

    // Through a typed pointer at the nllen slot, as the newline tests write.
    auto nllen_cell = MV_INTEGER_32_POINTER::make_from_pointer(
        static_cast<uint8_t*>(block.at()) + PD_COMPILE_DATA::field_offset("nllen"));
    nllen_cell.set_item(1);
    // nllen was copied when `first` was made, so it still shows 2. Only a record made after the
    // write sees the 1.
    EXPECT_EQ(first.nllen, 2);
    EXPECT_EQ(PD_COMPILE_DATA::make_from_pointer(block.at()).nllen, 1);

    // Through another view's setter.
    first.set_bracount(5);
    EXPECT_EQ(block.number<uint32_t>(100), 5u);
    // The setter updates its own mirror and the block. It can't reach other records over the same
    // address, so `second` keeps the 0 it read.
    EXPECT_EQ(second.bracount, 0u);
    EXPECT_EQ(PD_COMPILE_DATA::make_from_pointer(block.at()).bracount, 5u);

    // Array mirrors are views of the block: always current.
    block.set_byte(156, '\n');
    EXPECT_EQ(second.nl.item_at(0), '\n');
}

// Reading fields again takes numbers from the block; an array mirror, read
// through itself, keeps what it is, even an array put in its place.
TEST(Views, ReadingFieldsAgainLeavesArrayMirrorsAlone) {
    struct CASE {
        const char* read;
        void (*apply)(PD_COMPILE_DATA&);
        // 9 means the mirror kept the value assigned by the test; 2 means it was read from the
        // block again.
        int32_t nllen_after;
    };
    const CASE cases[] = {
        {"the array field",
         [](PD_COMPILE_DATA& d) { d.read_field_from_c(*d.structure().field_named("nl")); }, 9},
        {"a number field",
         [](PD_COMPILE_DATA& d) { d.read_field_from_c(*d.structure().field_named("nllen")); }, 2},
        {"every field", [](PD_COMPILE_DATA& d) { d.read_all_fields_from_c(); }, 2},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.read);
        RecordBlock block(160);
        block.set_number<int32_t>(152, 2);
        block.set_byte(156, '\n');
        PD_COMPILE_DATA data = PD_COMPILE_DATA::make_from_pointer(block.at());
        // Plain assignment changes the mirror and leaves the 2 in the block, so the two sources
        // can be told apart.
        data.nllen = 9;
        data.nl = MV_NATURAL_8_ARRAY::make_from_array({1, 2, 3, 4});
        // The address identifies the replacement array. Comparing contents alone would miss a
        // mirror rebound to equal bytes.
        void* replacement = data.nl.c_pointer();
        c.apply(data);
        EXPECT_EQ(data.nllen, c.nllen_after);
        EXPECT_EQ(data.nl.c_pointer(), replacement);
        EXPECT_EQ(data.nl.item_at(0), 1);
        EXPECT_EQ(block.byte(156), '\n');
    }
}

TEST(Views, WriteFieldWritesTheAssignedMirror) {
    RecordBlock block(160);
    PD_COMPILE_DATA data = PD_COMPILE_DATA::make_from_pointer(block.at());
    data.top_backref = 9;
    EXPECT_EQ(block.number<int32_t>(112), 0);
    // Assigning a mirror directly stores nothing; write_field is the step that carries it into the
    // block.
    data.write_field("top_backref");
    EXPECT_EQ(block.number<int32_t>(112), 9);
    // A bound record does look the name up. An unknown name is refused, and so is one that differs
    // only in case.
    EXPECT_THROW(data.write_field("no_such_field"), CHECK_VIOLATION);
    EXPECT_THROW(data.write_field("TOP_BACKREF"), CHECK_VIOLATION);
}

TEST(Views, DisposeLeavesTheBlockAlone) {
    RecordBlock block(16);
    block.set_byte(8, 0xAB);
    PD_EPTRBLOCK view = PD_EPTRBLOCK::make_from_pointer(block.at());
    // A view doesn't own its block, so dispose neither releases nor clears it, and the view keeps
    // its address.
    view.dispose();
    EXPECT_EQ(block.byte(8), 0xAB);
    EXPECT_EQ(view.internal_c_pointer(), block.at());
}

TEST(OwningRecords, DisposeReleasesTheBlockOnce) {
    PD_EPTRBLOCK owner = PD_EPTRBLOCK::make();
    // Called for its effect: without it there would be no block for dispose to release.
    owner.c_pointer();
    owner.dispose();
    EXPECT_FALSE(owner.is_allocated_memory());
    // The destructor must not release it a second time (the sanitizer build
    // would report it).
}

TEST(OwningRecords, MovingHandsOverTheBlock) {
    PD_BRANCH_CHAIN owner = PD_BRANCH_CHAIN::make();
    void* block = owner.c_pointer();
    PD_BRANCH_CHAIN moved = std::move(owner);
    EXPECT_TRUE(moved.is_allocated_memory());
    // The block itself stays where it is, so addresses taken before the move remain good.
    EXPECT_EQ(moved.internal_c_pointer(), block);
    // Move assignment replaces the binding too. The source is unbound, so `moved` ends up unbound.
    moved = PD_BRANCH_CHAIN::make();
    EXPECT_FALSE(moved.is_bound());
}

TEST(VerbItems, MadeFromValuesGetTheirBlockOnRequest) {
    // The values are given in field order: len, op, op_arg. The block holds them as three
    // consecutive 32-bit integers.
    PD_VERBITEM item = PD_VERBITEM::make_from_values(4, 151, -1);
    EXPECT_EQ(item.len, 4);
    EXPECT_EQ(item.op, 151);
    EXPECT_EQ(item.op_arg, -1);
    EXPECT_FALSE(item.is_bound());
    void* block = item.c_pointer();
    int32_t stored[3];
    std::memcpy(stored, block, sizeof stored);
    EXPECT_EQ(stored[0], 4);
    EXPECT_EQ(stored[1], 151);
    EXPECT_EQ(stored[2], -1);
}

// Copies share nothing that either would release.
TEST(Copies, CopyTakesTheMirrorsAndLeavesTheBinding) {
    PD_MATCH_DATA source = PD_MATCH_DATA::make();
    uint8_t subject[] = "subject";
    source.set_start_subject(MV_NATURAL_8_POINTER::make_from_pointer(subject));
    source.set_offset_max(20);
    source.nl.put_at('\n', 0);

    RecordBlock block(252);
    PD_MATCH_DATA target = PD_MATCH_DATA::make_from_pointer(block.at());
    EXPECT_FALSE(target.is_equal(source));
    // Copying changes the target's mirrors only. Its block still has the old bytes until a field
    // is written, as offset_max at 24 shows.
    target.copy(source);
    EXPECT_TRUE(target.is_equal(source));
    EXPECT_EQ(target.internal_c_pointer(), block.at());
    EXPECT_FALSE(target.is_allocated_memory());
    EXPECT_EQ(block.number<int32_t>(24), 0);  // nothing written to the block
    EXPECT_EQ(target.start_subject.c_pointer(), subject);

    // The arrays are fresh copies, not shared.
    EXPECT_NE(target.nl.c_pointer(), source.nl.c_pointer());
    EXPECT_TRUE(target.nl.is_allocated_memory());
    target.nl.put_at('\r', 0);
    EXPECT_EQ(source.nl.item_at(0), '\n');
    EXPECT_FALSE(target.is_equal(source));
}

TEST(Copies, IsEqualComparesEveryKindOfMirror) {
    // These two matter only as distinct addresses; their bytes are never read, so they need no
    // values.
    uint8_t here[1];
    uint8_t there[1];
    PD_MATCH_DATA base = PD_MATCH_DATA::make();
    base.set_mark(MV_NATURAL_8_POINTER::make_from_pointer(here));
    struct CASE {
        const char* change;
        // A lambda without captures converts to a plain function pointer, which is why the other
        // address arrives as a parameter.
        void (*apply)(PD_MATCH_DATA&, uint8_t*);
    };
    const CASE cases[] = {
        {"a number", [](PD_MATCH_DATA& d, uint8_t*) { d.set_noteol(1); }},
        {"a pointer's address",
         [](PD_MATCH_DATA& d, uint8_t* p) {
             d.set_mark(MV_NATURAL_8_POINTER::make_from_pointer(p));
         }},
        {"an array byte", [](PD_MATCH_DATA& d, uint8_t*) { d.nl.put_at(1, 3); }},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.change);
        // Each case starts from a new duplicate, so one change can't hide whether the next is
        // noticed.
        PD_MATCH_DATA other = base.duplicate();
        EXPECT_TRUE(other.is_equal(base));
        c.apply(other, there);
        EXPECT_FALSE(other.is_equal(base));
    }
    // Pointers compare by address only, not by size.
    PD_MATCH_DATA sized = base.duplicate();
    sized.set_mark(MV_NATURAL_8_POINTER::make_from_pointer_and_count(here, 1));
    EXPECT_TRUE(sized.is_equal(base));
}

TEST(Copies, ADuplicateOfABoundRecordIsUnboundAndOwnsOnlyItsArrays) {
    PD_COMPILE_DATA owner = PD_COMPILE_DATA::make();
    owner.set_nllen(2);
    owner.nl.put_at('\n', 0);
    void* block = owner.c_pointer();

    PD_COMPILE_DATA twin = owner.duplicate();
    EXPECT_FALSE(twin.is_bound());
    EXPECT_FALSE(twin.is_allocated_memory());
    EXPECT_TRUE(twin.is_equal(owner));
    EXPECT_TRUE(twin.nl.is_allocated_memory());
    EXPECT_NE(twin.nl.c_pointer(), owner.nl.c_pointer());

    // Its own block, when asked for, is another one.
    EXPECT_NE(twin.c_pointer(), block);
    EXPECT_EQ(PD_COMPILE_DATA::make_from_pointer(twin.c_pointer()).nllen, 2);
}

// A BOOLEAN field is one byte: true is stored as 1, and any byte but 0
// reads as true.
#define TRUTH_FIELDS(FIELD, FIELD_WITHOUT_SETTER, ARRAY_FIELD) \
    FIELD(truth, bool) FIELD(after, uint8_t)
class TRUTH_RECORD final : public MV_RECORD<TRUTH_RECORD> {
    VESTRA_RECORD(TRUTH_RECORD, TRUTH_FIELDS)
};

TEST(BooleanFields, AreOneByteAndAnyNonZeroByteIsTrue) {
    RecordBlock block(2);
    TRUTH_RECORD record = TRUTH_RECORD::make_from_pointer(block.at());
    record.set_truth(true);
    EXPECT_EQ(block.byte(0), 1);
    EXPECT_EQ(block.byte(1), 0);
    record.set_truth(false);
    EXPECT_EQ(block.byte(0), 0);
    // The byte is stored behind the record's back, so a new view is needed to read it.
    block.set_byte(0, 7);
    EXPECT_TRUE(TRUTH_RECORD::make_from_pointer(block.at()).truth);
}

// A variable-argument-list field holds the address of the current argument.
#define ARGUMENTS_FIELDS(FIELD, FIELD_WITHOUT_SETTER, ARRAY_FIELD) \
    FIELD(count, int32_t) FIELD(arguments, MV_VA_LIST)
class ARGUMENTS_RECORD final : public MV_RECORD<ARGUMENTS_RECORD> {
    VESTRA_RECORD(ARGUMENTS_RECORD, ARGUMENTS_FIELDS)
};

TEST(ArgumentListFields, ReadAndWriteTheCurrentArgumentAddress) {
    const MV_STRUCTURE& laid_out = ARGUMENTS_RECORD::structure();
    EXPECT_EQ(laid_out.fields[1].mv_type, MV_TYPE_VA_LIST);
    EXPECT_EQ(laid_out.fields[1].c_offset, 4);
    // The address takes 8 bytes but aligns at 4, directly after count, so the size is 4 + 8 = 12.
    EXPECT_EQ(laid_out.size, 12);

    RecordBlock block(12);
    int32_t area[2] = {5, 6};
    block.set_number<void*>(4, area);
    ARGUMENTS_RECORD record = ARGUMENTS_RECORD::make_from_pointer(block.at());
    EXPECT_EQ(record.arguments.current_argument_pointer(), area);
    // current_argument_pointer is the address stored in the field; indirect_c_pointer is the
    // address of the field itself, at offset 4.
    EXPECT_EQ(record.arguments.indirect_c_pointer(), static_cast<uint8_t*>(block.at()) + 4);

    MV_VA_LIST packed = MV_VA_LIST::make_from_arguments({int32_t{1}, int32_t{7}}, 1, 2);
    // Read before the move below, after which `packed` should not be asked for it.
    void* second_argument = packed.current_argument_pointer();
    record.set_arguments(std::move(packed));
    EXPECT_EQ(block.number<void*>(4), second_argument);

    ARGUMENTS_RECORD other = ARGUMENTS_RECORD::make();
    // A record with an argument list can be neither copied nor compared; both calls are refused
    // rather than skipping the field.
    EXPECT_THROW(other.copy(record), CHECK_VIOLATION);
    EXPECT_THROW(static_cast<void>(other.is_equal(record)), CHECK_VIOLATION);
}

// Raw field access needs a block.
TEST(UnboundRecords, RawFieldAccessIsRefused) {
    PD_VERBITEM item = PD_VERBITEM::make();
    const MV_STRUCTURE_FIELD& op = *PD_VERBITEM::structure().field_named("op");
    EXPECT_THROW(item.write_field_to_c(op), CHECK_VIOLATION);
    EXPECT_THROW(item.read_field_from_c(op), CHECK_VIOLATION);
    EXPECT_THROW(item.read_all_fields_from_c(), CHECK_VIOLATION);
    // Gives the item a block, so the same raw calls are allowed from here on.
    item.c_pointer();
    item.op = 3;
    item.write_field_to_c(op);
    // Clearing the mirror proves the round trip: the 3 seen at the end can only have come from the
    // block.
    item.op = 0;
    item.read_field_from_c(op);
    EXPECT_EQ(item.op, 3);
}

}  // namespace
}  // namespace vestra
