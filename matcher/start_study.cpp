// The walk of the start study: every way through the code from its first
// item, each followed on its own, through the items whose effect on an
// attempt is known exactly: one-byte tests, word boundaries, and groups
// that are neither repeated nor assertions. Any other item stops the way
// there: the offsets from that way's current one on are not known, and the
// study bounds no attempt as a whole.
//
// What it counts follows the handlers: an attempt's first level is one
// entry; entering an alternative of a group (by a nested call, or by going
// on in the same level from its top) is one more, one level deeper at
// most; leaving an atomic group that keeps captures is one nested call for
// the rest; tests of bytes and word boundaries count nothing and call
// nothing.
#include "matcher/start_study.hpp"

#include <algorithm>
#include <vector>

namespace vestra::P_VESTRA_EXEC_STATIC {

namespace {

// Items the walk looks at before it gives up, counted over all ways: a
// literal of a few thousand bytes, or a few dozen alternatives in a row.
constexpr int32_t WALK_BUDGET = 4096;

// One way through the code: its next item, the bytes it has taken (at most
// START_STUDY::OFFSETS: the offsets past those are all alike here), the
// counted entries it made, each one level deeper at most, the highest
// group whose capture it recorded, how many atomic groups without captures
// it is in, and whether it has tested for a required byte.
struct WAY {
    CORE_POSITION code;
    int32_t offset;
    uint32_t entries;
    int32_t highest_captured;
    int32_t atomic_bodies;
    bool took_required;
};

bool is_walked_group(uint8_t opcode) {
    return opcode == NON_CAPTURING_GROUP || opcode == CAPTURING_GROUP || opcode == ATOMIC_GROUP ||
           opcode == ATOMIC_GROUP_NO_CAPTURE;
}

bool is_literal_item(uint8_t opcode) {
    return opcode >= LITERAL && opcode <= NOT_LITERAL_CASELESS_UP_TO_POSSESSIVE;
}

bool is_type_item(uint8_t opcode) {
    return (opcode >= NON_DIGIT_CHAR && opcode <= ANY_BYTE) ||
           (opcode >= ANY_LINE_BREAK && opcode <= VERTICAL_SPACE) ||
           (opcode >= CHAR_TYPE_ZERO_OR_MORE && opcode <= CHAR_TYPE_UP_TO_POSSESSIVE);
}

class START_WALK {
public:
    START_WALK(PD_MATCH_DATA_HANDLE match_data, const std::optional<REQUIRED_BYTES>& required)
        : match_data_(match_data), required_(required), whole_pattern_(required.has_value()) {
        study_.known_offsets = START_STUDY::OFFSETS;
    }

    std::optional<START_STUDY> run(CORE_POSITION code) {
        ways_.push_back({code, 0, 0, 0, 0, false});
        while (!ways_.empty()) {
            WAY way = ways_.back();
            ways_.pop_back();
            if (!follow(way)) return std::nullopt;
        }
        return result();
    }

private:
    // Follows `way` until it ends, forks into its alternatives or stops;
    // false when the walk is over its budget.
    bool follow(WAY way) {
        for (;;) {
            if (++items_walked_ > WALK_BUDGET) return false;
            // Past the offsets kept, a way matters only to the bound on
            // any attempt.
            if (!whole_pattern_ && way.offset >= START_STUDY::OFFSETS) return true;
            if (!step(way)) return true;
        }
    }

    // One item of `way`; false when the way goes no further.
    bool step(WAY& way) {
        uint8_t opcode = way.code.item();
        if (is_literal_item(opcode)) return take(literal_item(way.code), way);
        if (opcode == CLASS_BITMAP || opcode == NEGATED_CLASS_BITMAP)
            return take(class_byte_item(way.code), way);
        if (is_type_item(opcode)) {
            std::optional<ONE_BYTE_ITEM> item = type_byte_item(match_data_, way.code);
            return item ? take(*item, way) : stop(way.offset);
        }
        switch (opcode) {
            case AT_WORD_BOUNDARY:
            case NOT_AT_WORD_BOUNDARY:
                way.code = way.code.plus(shared_length<AT_WORD_BOUNDARY, NOT_AT_WORD_BOUNDARY>());
                return true;
            case NEXT_ALTERNATIVE:
                way.code = group_closing_item(way.code);
                return true;
            case GROUP_END:
                return leave_group(way);
            case END_OF_PATTERN:
                // A match may end here: what follows it is not the match's.
                study_.known_offsets = std::min(study_.known_offsets, way.offset);
                every_way_took_required_ = every_way_took_required_ && way.took_required;
                return false;
            default:
                if (!is_walked_group(opcode)) return stop(way.offset);
                fork(way);
                return false;
        }
    }

    // The literal at `code`; the last one found again when its item is the
    // same, as in a long caseless literal.
    ONE_BYTE_ITEM literal_item(CORE_POSITION code) {
        if (code.item() > NOT_LITERAL_CASELESS) return literal_byte_item(match_data_, code);
        uint16_t key = static_cast<uint16_t>(code.item() << 8 | literal_of(code));
        if (!last_literal_ || key != last_literal_key_) {
            last_literal_ = literal_byte_item(match_data_, code);
            last_literal_key_ = key;
        }
        return {last_literal_->bytes, last_literal_->bounds, code.plus(LITERAL_ITEM_LENGTH)};
    }

    // The bytes of the item's fixed repetitions; a way goes on past an
    // item only when that fixes how many bytes it takes.
    bool take(const ONE_BYTE_ITEM& item, WAY& way) {
        if (tests_required(item, way)) way.took_required = true;
        int32_t fixed = std::min(item.bounds.minimum, START_STUDY::OFFSETS - way.offset);
        for (int32_t k = 0; k < fixed; ++k) study_.bytes[way.offset + k].add_all(item.bytes);
        way.offset += fixed;
        if (item.bounds.minimum != item.bounds.maximum) return stop(way.offset);
        way.code = item.next;
        return true;
    }

    // Whether one of the item's fixed repetitions lies at or after the
    // offset the required bytes are searched from and takes only those.
    bool tests_required(const ONE_BYTE_ITEM& item, const WAY& way) const {
        return required_ && item.bounds.minimum > 0 &&
               way.offset + item.bounds.minimum - 1 >= required_->from_offset &&
               item.bytes.is_within(required_->bytes);
    }

    // A way the walk cannot follow past `offset`.
    bool stop(int32_t offset) {
        study_.known_offsets = std::min(study_.known_offsets, offset);
        every_way_walked_ = false;
        return false;
    }

    // Each alternative of the group is entered once, a counted entry.
    void fork(const WAY& way) {
        bool atomic_body = way.code.item() == ATOMIC_GROUP_NO_CAPTURE;
        for (CORE_POSITION head = way.code;; head = linked_item(head)) {
            WAY alternative = way;
            alternative.code = alternative_start(head);
            ++alternative.entries;
            alternative.atomic_bodies += atomic_body ? 1 : 0;
            note_entry(alternative);
            ways_.push_back(alternative);
            if (linked_item(head).item() != NEXT_ALTERNATIVE) return;
        }
    }

    // A group's plain end. An atomic group that keeps captures tries the
    // rest by a nested call.
    bool leave_group(WAY& way) {
        CORE_POSITION opening = group_opening_item(way.code);
        uint8_t opening_opcode = opening.item();
        if (opening_opcode == CAPTURING_GROUP && !record_capture(group_number_of(opening), way))
            return stop(way.offset);
        if (opening_opcode == ATOMIC_GROUP) {
            ++way.entries;
            note_entry(way);
        }
        if (opening_opcode == ATOMIC_GROUP_NO_CAPTURE) --way.atomic_bodies;
        way.code = way.code.plus(opcode_length(GROUP_END));
        return true;
    }

    // A capture the way records, when a failed attempt gives back all it
    // changed. One that does not fit the vector marks the search's results;
    // one above a group whose pair the attempt has not set unsets that pair
    // in the caller's vector, where it stays; and one in an atomic group
    // without captures (which the compiler never makes) stays when the
    // rest fails: each leaves a trace.
    bool record_capture(uint32_t group, WAY& way) {
        auto number = static_cast<int32_t>(group);
        if (2 * number >= match_data_.offset_max() || way.highest_captured < number - 1 ||
            way.atomic_bodies > 0)
            return false;
        way.highest_captured = std::max(way.highest_captured, number);
        return true;
    }

    void note_entry(const WAY& way) {
        auto at = static_cast<size_t>(way.offset);
        entries_at_[at] += 1;
        depth_at_[at] = std::max(depth_at_[at], way.entries);
    }

    // The cost of an attempt that meets only the entries noted below
    // offset `end`, its own first level included.
    ATTEMPT_COST cost_below(int32_t end) const {
        ATTEMPT_COST cost{1, 0};
        for (size_t at = 0; at < static_cast<size_t>(end); ++at) {
            cost.calls += entries_at_[at];
            cost.depth = std::max(cost.depth, depth_at_[at]);
        }
        return cost;
    }

    START_STUDY result() {
        study_.refuted_attempt = cost_below(study_.known_offsets);
        if (whole_pattern_ && every_way_walked_ && every_way_took_required_)
            study_.attempt_needing_required = cost_below(START_STUDY::OFFSETS + 1);
        return study_;
    }

    PD_MATCH_DATA_HANDLE match_data_;
    std::optional<REQUIRED_BYTES> required_;
    bool whole_pattern_;
    START_STUDY study_;
    std::vector<WAY> ways_;
    int32_t items_walked_ = 0;
    bool every_way_walked_ = true;
    bool every_way_took_required_ = true;
    std::optional<ONE_BYTE_ITEM> last_literal_;
    uint16_t last_literal_key_ = 0;
    // Entries noted at each offset, and the deepest level they reach; the
    // last element holds the offsets from START_STUDY::OFFSETS on.
    std::array<uint32_t, START_STUDY::OFFSETS + 1> entries_at_{};
    std::array<uint32_t, START_STUDY::OFFSETS + 1> depth_at_{};
};

}  // namespace

std::optional<START_STUDY> study_start(PD_MATCH_DATA_HANDLE match_data, CORE_POSITION code,
                                       const std::optional<REQUIRED_BYTES>& required) {
    return START_WALK(match_data, required).run(code);
}

}  // namespace vestra::P_VESTRA_EXEC_STATIC
