// Random patterns from the part of the dialect that perl shares, each with
// a text it would match if every choice went the sample's way, and
// subjects built from that text to hit and to miss.
//
// Where the dialects part, the generator keeps out of the way; each place
// says why where it does so. The whole table:
//  1. "\G": perl misses its matches past the pattern's start, and any in a
//     pattern that calls itself.
//  2. A group repeated no time in a later iteration of a repeat: perl unsets it.
//  3. A lookahead that failed while the match goes on (a negative one, a
//     condition): perl keeps its captures.
//  4. VT: white space for one dialect's "\s" and not the other's.
//  5. A count of a class no byte matches, or of an empty negative lookahead:
//     perl skips it or stops.
//  6. A raw NEL under (?x): perl skips it as white space.
//  7. "\K": perl keeps one of an iteration, atomic group, recursion or
//     path given back by "(*THEN)", and refuses one in a lookaround.
//  8. A lookahead whose body may match nothing, or an assertion condition
//     that nothing consumed precedes: perl's start-of-match study misreads it.
//  9. A repeated "\R": perl gives back no single line break, its lazy repeat
//     skips the start of a CR LF, and of a repeated group over one it gives
//     back half a CR LF.
// 10. A repeat whose iteration may match nothing and captures, or of groups,
//     or a lazy one: perl keeps captures of iterations given back; of an
//     atomic group or possessive repeat given back too. Within a lookahead,
//     of a group repeated or within another group: once a lookahead given
//     back set it, perl keeps what a try given back captured. A repeated
//     condition with an empty branch and a call: perl stops after one
//     iteration.
// 11. An exact count, or a call of a group repeated without limit, within a
//     repeat of two or more after another repeat: perl misses matches.
// 12. Calls: atomic here, not in perl, where the called group may match more
//     than one way, and verbs reached in the called group are confined here;
//     a call that could loop without consuming is refused here at compile
//     time, a call of a later group before it taken as one that may match
//     nothing, and by perl only if reached; one that enters the same
//     group at the same place ends the match here with an error (the test
//     does not compare it), where perl may fail that path alone; within a
//     call perl's back references and conditions see the capture of a
//     group tried and given back once a later group was set.
// 13. Conditions: perl takes one on a group not there as false where vestra
//     refuses the pattern, sees the capture of a try given back within the
//     group or of a later group, steps back by one length for all branches
//     of a lookbehind, loses an empty negative lookahead and what follows
//     it, and keeps an option set or the captures of a branch given back.
// 14. A called group repeated no time: perl finds no match.
// 15. Verbs: "(*COMMIT)", "(*SKIP)" and "(*PRUNE)" meet each engine's own start
//     shortcuts; an anchored search gives up where "(*SKIP:NAME)" without its
//     mark tries the start again; perl's "(*THEN)" passes over the other
//     verbs and goes back to the latest alternation with alternatives left,
//     a group that is over or a condition too; within a repeat perl ends the
//     iterations on a verb's failure.
// 16. "(*ACCEPT)": perl's closes no group within a repeat or in which a call
//     came before it, ends only an atomic group around it, and closes groups
//     after it never entered.
#pragma once

#include <algorithm>
#include <bitset>
#include <cctype>
#include <cstdint>
#include <map>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace vestra::test_support {

struct GENERATED_CASE {
    std::string pattern;
    std::string subject;
};

class PATTERN_GENERATOR {
public:
    explicit PATTERN_GENERATOR(uint32_t seed) : random_(seed) {}

    GENERATED_CASE next() {
        groups_.clear();
        planned_groups_.clear();
        called_later_.clear();
        uses_space_type_ = false;
        uses_vertical_tab_ = false;
        extended_set_ = false;
        accept_made_ = false;
        alternation_made_ = false;
        // A call is atomic here and not in perl, and verbs reached in the
        // called group are confined to it: a call of a group that may match
        // more than one way stands in an atomic group, in a pattern without
        // verbs. A group that matches one way at most is called bare.
        calls_allowed_ = chance(35);
        calls_any_group_ = calls_allowed_ && chance(50);
        verbs_allowed_ = !calls_any_group_ && chance(45);
        // Verbs that end or move the search, "(*COMMIT)", "(*SKIP)" and
        // "(*PRUNE)", meet each engine's own start-of-match shortcuts unless one
        // start is tried. Perl's search misses matches of a "\\G" past the
        // pattern's start.
        std::string start = verbs_allowed_ && chance(50) ? "\\A" : chance(5) ? "\\G" : "";
        anchored_ = !start.empty();
        starts_at_search_start_ = start == "\\G";
        choose_control_verb();
        PIECE whole = alternation(0);
        // A few patterns keep calls of groups never made, which both refuse.
        if (chance(85)) whole.text += called_groups_not_made();
        std::string text = anchored_ ? start + "(?:" + whole.text + ")" : whole.text;
        return {text, subject_around(whole.sample)};
    }

private:
    struct PIECE {
        std::string text;
        // What the piece matches when each choice goes the first way.
        std::string sample;
        // Whether it may match the empty string, as far as the generator
        // knows; a back reference may.
        bool may_be_empty = true;
        bool captures = false;
        // Whether a group inside the piece's own group captures.
        bool nested_captures = false;
        // Whether it calls a group, and one not made yet.
        bool calls = false;
        bool calls_forward = false;
        // Whether perl misses its matches within a repeat of two or more
        // after another repeat: it holds an exact count, or calls a group
        // that does or that is repeated without limit.
        bool miscounted = false;
        // Whether it is a class that no byte matches or an empty negative
        // lookahead, or a group of one.
        bool matches_no_byte = false;

        // This piece followed by `next`.
        void append(const PIECE& next) {
            matches_no_byte = text.empty() && next.matches_no_byte;
            text += next.text;
            sample += next.sample;
            may_be_empty = may_be_empty && next.may_be_empty;
            captures = captures || next.captures;
            calls = calls || next.calls;
            calls_forward = calls_forward || next.calls_forward;
            miscounted = miscounted || next.miscounted;
        }

        // This piece or `branch`.
        void add_alternative(const PIECE& branch) {
            matches_no_byte = false;
            text += "|" + branch.text;
            may_be_empty = may_be_empty || branch.may_be_empty;
            captures = captures || branch.captures;
            calls = calls || branch.calls;
            calls_forward = calls_forward || branch.calls_forward;
            miscounted = miscounted || branch.miscounted;
        }

        // The piece in a group opened by `opening`, which captures or not.
        PIECE grouped(const std::string& opening, bool capturing) const {
            PIECE group = *this;
            group.text = opening + text + ")";
            group.captures = capturing || captures;
            group.nested_captures = captures;
            return group;
        }
    };

    static PIECE consuming(PIECE piece) {
        piece.may_be_empty = false;
        return piece;
    }

    struct GROUP {
        std::string name;  // empty for an unnamed group
        std::string sample;
        bool closed = false;
        // Whether it matches one way at most, so that an atomic call of it
        // and perl's call that may be backtracked into are the same.
        bool one_way = false;
        // Perl finds no match for a call of a group repeated no time.
        bool callable = true;
        // Whether perl misses the matches of a call of it within a repeat
        // of two or more: it holds an exact count or is repeated without
        // limit.
        bool miscounted = false;
        // Whether a call came within it before this point.
        bool holds_call = false;
    };

    static constexpr size_t UNLIMITED = SIZE_MAX;

    struct QUANTIFIER {
        std::string text;
        size_t low = 1;
        size_t high = 1;

        bool possessive() const { return text.size() > 1 && text.back() == '+'; }
    };

    static constexpr int MAX_DEPTH = 3;

    size_t below(size_t count) {
        return std::uniform_int_distribution<size_t>(0, count - 1)(random_);
    }
    bool chance(int percent) { return static_cast<int>(below(100)) < percent; }
    template <class T>
    const T& any_of(const std::vector<T>& choices) {
        return choices[below(choices.size())];
    }

    PIECE alternation(int depth) {
        PIECE first = sequence(depth);
        for (int branches = chance(25) ? 1 + static_cast<int>(below(2)) : 0; branches > 0;
             --branches) {
            first.add_alternative(sequence(depth));
            alternation_made_ = true;
        }
        return first;
    }

    PIECE sequence(int depth) {
        PIECE whole;
        bool outer_consumed = branch_consumed_;
        bool outer_pattern_consumed = pattern_consumed_;
        branch_consumed_ = false;
        // The compiler's check for calls that could loop takes a branch
        // that calls a group not made yet before it consumes as one that
        // may match nothing.
        bool calls_forward_first = false;
        for (size_t items = below(depth == 0 ? 6 : 4); items > 0; --items) {
            PIECE piece = item(depth);
            whole.append(piece);
            calls_forward_first = calls_forward_first || (!branch_consumed_ && piece.calls_forward);
            branch_consumed_ = !calls_forward_first && (branch_consumed_ || !piece.may_be_empty);
            pattern_consumed_ = pattern_consumed_ || !piece.may_be_empty;
        }
        branch_consumed_ = outer_consumed;
        pattern_consumed_ = outer_pattern_consumed;
        return whole;
    }

    PIECE item(int depth) {
        size_t kind = below(100);
        if (kind < 8) return anchor();
        // Perl keeps an option set within a condition's branch past the
        // group.
        if (kind < 11 && conditions_ == 0) return option_setting();
        if (kind < 16 && depth < MAX_DEPTH) return lookaround(depth + 1);
        // Verbs within lookarounds are confined to them here, not in perl.
        if (kind < 20 && verbs_allowed_ && lookarounds_ == 0) return verb();
        bool capturing = kind >= 81 && kind < 88 && depth < MAX_DEPTH;
        // Where calls are allowed they take the place of most character types.
        bool calling = calls_allowed_ &&
                       ((kind >= 74 && kind < 81) || (kind >= 62 && kind < 72 && chance(70)));
        // Perl unsets a group repeated zero times in a later iteration of an
        // enclosing repeat.
        QUANTIFIER quantifier =
            chosen_quantifier(capturing && iterating_repeats_ > 0, calling ? 50 : 30);
        int repeats = quantifier.text.empty() ? 0 : 1;
        int possessive = quantifier.possessive();
        int iterating = quantifier.high > 1;
        int counted = quantifier.low >= 2;
        int unlimited = quantifier.high == UNLIMITED;
        repeats_ += repeats;
        atomics_ += possessive;
        iterating_repeats_ += iterating;
        counted_repeats_ += counted;
        unlimited_repeats_ += unlimited;
        size_t groups_before = groups_.size();
        PIECE piece = calling ? call() : repeatable(kind, depth);
        repeats_ -= repeats;
        atomics_ -= possessive;
        iterating_repeats_ -= iterating;
        counted_repeats_ -= counted;
        unlimited_repeats_ -= unlimited;
        if (!fits_earlier_calls(groups_before, quantifier)) return piece;
        return with_quantifier(piece, quantifier);
    }

    // Perl finds no match for a call of a group repeated no time, and
    // misses matches of a call within a repeat of two or more of one
    // repeated without limit: the groups from `first` on are repeated so
    // only where no call made before names them. Later calls of a group
    // repeated no time are left out.
    bool fits_earlier_calls(size_t first, const QUANTIFIER& quantifier) {
        if (quantifier.high != 0 && quantifier.high != UNLIMITED) return true;
        for (size_t i = first; i < groups_.size(); ++i)
            if (called_later_.count(i) > 0) return false;
        for (size_t i = first; i < groups_.size(); ++i)
            groups_[i].callable = groups_[i].callable && quantifier.high != 0;
        return true;
    }

    PIECE repeatable(size_t kind, int depth) {
        if (kind < 72)
            return consuming(kind < 50   ? literal()
                             : kind < 62 ? character_class()
                                         : character_type());
        if (kind < 77) return back_reference();
        if (depth >= MAX_DEPTH) return literal();
        // Perl keeps the captures of a condition's branch, an atomic group
        // or a possessive repeat given back, and within a lookahead those
        // of a group within another one.
        bool may_capture = captureless_lookaheads_ == 0 && !accept_made_ && conditions_ == 0 &&
                           atomics_ == 0 && groups_in_lookaround_ == 0;
        int in_lookaround = lookarounds_ > 0;
        groups_in_lookaround_ += in_lookaround;
        PIECE piece = kind < 88 && may_capture ? capturing_group(depth + 1)
                      : kind < 94              ? condition(depth + 1)
                                               : group(depth + 1);
        groups_in_lookaround_ -= in_lookaround;
        return piece;
    }

    PIECE literal() {
        size_t kind = below(10);
        if (kind < 6) {
            char letter = "abcAB01 _-"[below(10)];
            // A space stays one under (?x) too.
            std::string text = letter == ' ' ? "\\ " : std::string(1, letter);
            return {text, std::string(1, letter)};
        }
        if (kind == 6) {
            char meta = ".*+?()[]{}|^$\\/"[below(15)];
            return {std::string("\\") + meta, std::string(1, meta)};
        }
        if (kind == 7) {
            // Never VT beside "\\s" or "\\S", which differ on it.
            auto byte = static_cast<uint8_t>(below(256));
            if (byte == 0x0B && uses_space_type_) byte = 0x0C;
            uses_vertical_tab_ = uses_vertical_tab_ || byte == 0x0B;
            return {"\\x" + hex(byte), std::string(1, static_cast<char>(byte))};
        }
        if (kind == 8)
            return any_of<PIECE>({{"\\n", "\n"}, {"\\r", "\r"}, {"\\t", "\t"}, {"\\e", "\x1B"}});
        // Under (?x) perl skips a raw NEL as white space.
        auto byte = static_cast<uint8_t>(0x80 + below(0x80));
        std::string text =
            byte == 0x85 && extended_set_ ? "\\x85" : std::string(1, static_cast<char>(byte));
        return {text, std::string(1, static_cast<char>(byte))};
    }

    using BYTES = std::bitset<256>;
    using BYTE_TEST = bool (*)(int);

    // A class, which knows whether no byte matches it: the bytes its
    // members cover, VT in "\\s" as perl has it, and letters in both cases.
    PIECE character_class() {
        static const std::vector<std::pair<std::string, BYTE_TEST>> posix = {
            {"alpha", [](int c) { return std::isalpha(c) != 0; }},
            {"digit", is_digit_byte},
            {"space", is_space_byte},
            {"upper", [](int c) { return std::isupper(c) != 0; }},
            {"lower", [](int c) { return std::islower(c) != 0; }},
            {"alnum", [](int c) { return std::isalnum(c) != 0; }},
            {"punct", [](int c) { return std::ispunct(c) != 0; }},
            {"xdigit", [](int c) { return std::isxdigit(c) != 0; }},
            {"word", is_word_byte},
            {"blank", [](int c) { return std::isblank(c) != 0; }},
            {"cntrl", [](int c) { return std::iscntrl(c) != 0; }},
            {"graph", [](int c) { return std::isgraph(c) != 0; }},
            {"print", [](int c) { return std::isprint(c) != 0; }}};
        static const std::vector<std::pair<std::string, BYTES>> escapes = {
            {"\\d", ascii_bytes(is_digit_byte)},
            {"\\w", ascii_bytes(is_word_byte)},
            {"\\s", ascii_bytes(is_space_byte)},
            {"\\W", ~ascii_bytes(is_word_byte)},
            {"\\h", bytes_of("\t \xA0")},
            {"\\v", bytes_of("\n\v\f\r\x85")},
            {"\\n", bytes_of("\n")}};
        bool negated = chance(25);
        std::string text = negated ? "[^" : "[";
        std::string members;
        BYTES covered;
        for (size_t count = 1 + below(3); count > 0; --count) {
            size_t kind = below(7);
            if (kind < 2) {
                char low = "abcAB0"[below(6)];
                auto high = static_cast<char>(low + below(4));
                text += std::string(1, low) + "-" + high;
                members += low;
                for (char c = low; c <= high; ++c) covered.set(static_cast<uint8_t>(c));
            } else if (kind < 4) {
                char letter = "abcxyzAB9$"[below(10)];
                text += letter;
                members += letter;
                covered.set(static_cast<uint8_t>(letter));
            } else if (kind == 4) {
                const auto& [name, test] = any_of(posix);
                bool complement = chance(20);
                text += "[:" + std::string(complement ? "^" : "") + name + ":]";
                covered |= complement ? ~ascii_bytes(test) : ascii_bytes(test);
            } else if (kind == 5) {
                std::string escape = white_space_checked({any_of(escapes).first, ""}).text;
                text += escape;
                for (const auto& [written, bytes] : escapes)
                    if (written == escape) covered |= bytes;
            } else {
                auto low = static_cast<uint8_t>(0x80 + below(0x40));
                text += "\\x" + hex(low) + "-\\xff";
                for (size_t c = low; c <= 0xFF; ++c) covered.set(c);
            }
        }
        std::string sample = negated || members.empty() ? "" : std::string(1, members[0]);
        PIECE piece{text + "]", sample};
        piece.matches_no_byte = negated && with_both_cases(covered).all();
        return piece;
    }

    static bool is_digit_byte(int c) { return std::isdigit(c) != 0; }
    static bool is_space_byte(int c) { return std::isspace(c) != 0; }
    static bool is_word_byte(int c) { return std::isalnum(c) != 0 || c == '_'; }

    // The bytes below 128 that pass `test`.
    static BYTES ascii_bytes(BYTE_TEST test) {
        BYTES bytes;
        for (int c = 0; c < 128; ++c) bytes.set(static_cast<size_t>(c), test(c));
        return bytes;
    }

    static BYTES bytes_of(const std::string& text) {
        BYTES bytes;
        for (char c : text) bytes.set(static_cast<uint8_t>(c));
        return bytes;
    }

    // The bytes with the letters among them in both cases, as a caseless
    // class may match them.
    static BYTES with_both_cases(BYTES bytes) {
        for (int c = 'a'; c <= 'z'; ++c) {
            bool either = bytes[static_cast<size_t>(c)] || bytes[static_cast<size_t>(c - 32)];
            bytes.set(static_cast<size_t>(c), either);
            bytes.set(static_cast<size_t>(c - 32), either);
        }
        return bytes;
    }

    PIECE character_type() {
        static const std::vector<PIECE> types = {
            {".", "a"},   {"\\d", "5"},    {"\\D", "x"},  {"\\w", "w"}, {"\\W", "!"},
            {"\\s", " "}, {"\\S", "s"},    {"\\h", "\t"}, {"\\H", "h"}, {"\\v", "\n"},
            {"\\V", "v"}, {"\\R", "\r\n"}, {"\\N", "n"}};
        return white_space_checked(any_of(types));
    }

    // "\\s" or "\\S" where the pattern holds no VT, else horizontal
    // white space: the dialects differ on whether VT is white space for them.
    PIECE white_space_checked(const PIECE& type) {
        bool space_type = type.text == "\\s" || type.text == "\\S";
        if (space_type && uses_vertical_tab_)
            return type.text == "\\s" ? PIECE{"\\h", "\t"} : PIECE{"\\H", "h"};
        uses_space_type_ = uses_space_type_ || space_type;
        return type;
    }

    // Vestra's search also gives up where "(*SKIP:NAME)" misses its mark in
    // a pattern it finds anchored.
    PIECE anchor() {
        bool may_anchor = !(verbs_allowed_ && control_verb_ == "SKIP" && control_verb_named_);
        return any_of<PIECE>({{may_anchor ? "^" : "\\b", ""},
                              {"$", ""},
                              {may_anchor ? "\\A" : "\\B", ""},
                              {"\\z", ""},
                              {"\\Z", ""},
                              {"\\b", ""},
                              {"\\B", ""},
                              {keeps_match_start() ? "\\K" : "\\b", ""}});
    }

    // Perl keeps a "\\K" of an iteration, an atomic group, a recursion or
    // a path that "(*THEN)" gave back, and refuses one in a lookaround.
    bool keeps_match_start() const {
        return lookarounds_ == 0 && repeats_ == 0 && atomics_ == 0 &&
               !(verbs_allowed_ && control_verb_ == "THEN") && !calls_any_group_;
    }

    PIECE option_setting() {
        std::string letters =
            any_of<std::string>({"i", "s", "m", "-i", "-s", "-m", "is", "im-s", "x", "-x"});
        extended_set_ = extended_set_ || letters == "x";
        return {"(?" + letters + ")", ""};
    }

    // Groups a back reference or a condition may name: only closed ones,
    // and none where a call may enter a group that holds one, as within a
    // call perl keeps the capture of a group tried and given back once a
    // later group was set.
    std::vector<size_t> referable_groups() const {
        std::vector<size_t> closed;
        for (size_t i = 0; i < groups_.size() && !calls_any_group_; ++i)
            if (groups_[i].closed) closed.push_back(i);
        return closed;
    }

    PIECE back_reference() {
        std::vector<size_t> closed = referable_groups();
        if (closed.empty()) return literal();
        size_t index = any_of(closed);
        const GROUP& group = groups_[index];
        std::string number = std::to_string(index + 1);
        std::string relative = std::to_string(groups_.size() - index);
        // The bare forms are closed off, as a digit after them would join
        // their number.
        std::vector<std::string> forms = {"\\g{" + number + "}", "(?:\\g" + number + ")",
                                          "\\g{-" + relative + "}"};
        if (index < 9) forms.push_back("(?:\\" + number + ")");
        if (!group.name.empty())
            for (const char* form : {"\\k<%>", "\\k'%'", "\\k{%}", "(?P=%)"})
                forms.push_back(with_name(form, group.name));
        return {any_of(forms), group.sample};
    }

    PIECE group(int depth) {
        std::string opening = any_of<std::string>({"(?:", "(?>", "(?i:", "(?-i:", "(?s:", "(?m:"});
        int atomic = opening == "(?>";
        atomics_ += atomic;
        PIECE inner = alternation(depth);
        atomics_ -= atomic;
        return inner.grouped(opening, false);
    }

    PIECE capturing_group(int depth) {
        size_t index = groups_.size();
        groups_.push_back({});
        auto planned = planned_groups_.find(index);
        bool is_planned = planned != planned_groups_.end();
        std::string opening = "(";
        if ((is_planned && planned->second.named) || chance(30)) {
            groups_[index].name = group_name(index);
            opening =
                with_name(any_of<std::string>({"(?<%>", "(?'%'", "(?P<%>"}), groups_[index].name);
        }
        bool one_way = is_planned || (calls_allowed_ && chance(50));
        // Entered once, with itself unset, where calls enter one-way groups
        // only.
        bool refers_to_itself = !one_way && calls_allowed_ && !calls_any_group_ &&
                                iterating_repeats_ == 0 && chance(25);
        PIECE inner = is_planned         ? planned->second.body
                      : one_way          ? one_way_body()
                      : refers_to_itself ? self_referring_body(index)
                                         : alternation(depth);
        groups_[index].sample = inner.sample;
        groups_[index].one_way = one_way;
        groups_[index].miscounted = inner.miscounted || unlimited_repeats_ > 0;
        groups_[index].closed = true;
        return inner.grouped(opening, true);
    }

    // The groups that calls name and the pattern has not made, for calls
    // only.
    std::string called_groups_not_made() {
        if (called_later_.empty() || *called_later_.rbegin() < groups_.size()) return "";
        std::string groups;
        for (size_t index = groups_.size(); index <= *called_later_.rbegin(); ++index) {
            auto planned = planned_groups_.find(index);
            PIECE body = planned != planned_groups_.end() ? planned->second.body : one_way_body();
            groups += with_name("(?<%>", group_name(index)) + body.text + ")";
        }
        return "(?(DEFINE)" + groups + ")";
    }

    // A fixed sequence of literals, classes and character types, some of
    // them counted exactly or repeated possessively: it matches one way or
    // not at all.
    PIECE one_way_body() {
        PIECE body;
        for (size_t items = 1 + below(3); items > 0; --items) {
            size_t kind = below(4);
            PIECE piece = consuming(kind < 2    ? literal()
                                    : kind == 2 ? character_class()
                                                : character_type());
            // Perl's repeats of "\\R" differ.
            size_t count =
                piece.text == "\\R" || piece.matches_no_byte || !chance(30) ? 1 : 2 + below(2);
            bool exact = count > 1 && chance(50);
            if (count > 1) piece.text += exact ? "{" + std::to_string(count) + "}" : "++";
            piece.miscounted = exact;
            for (; count > 1; --count) piece.sample += piece.sample.substr(0, 1);
            body.append(piece);
        }
        return body;
    }

    // A one-way body for a group made further on, where a "(?x)" may be in
    // force.
    PIECE body_placed_later() {
        bool extended_set = std::exchange(extended_set_, true);
        PIECE body = one_way_body();
        extended_set_ = extended_set;
        return body;
    }

    // The body of a group that refers to itself, which the compiler makes
    // atomic: the reference, to the group unset, matches nothing, and the
    // calls and the rest match one way, as perl's group does.
    PIECE self_referring_body(size_t index) {
        std::vector<PIECE> parts = {{"\\g{" + std::to_string(index + 1) + "}?", ""}, call()};
        if (chance(50)) parts.push_back(one_way_body());
        std::shuffle(parts.begin(), parts.end(), random_);
        PIECE body;
        for (const PIECE& part : parts) body.append(part);
        return body;
    }

    // One call, or calls and a byte next to each other in a group.
    PIECE call() {
        PIECE run = single_call();
        if (!chance(50)) return run;
        for (size_t more = 1 + below(2); more > 0; --more) {
            run.append(chance(20) ? consuming(literal()) : single_call());
        }
        run.text = "(?:" + run.text + ")";
        return run;
    }

    // A call of the whole pattern or of a group before, around or after
    // it; of a group that may match more than one way only in an atomic
    // group. Into a group still open (or the whole pattern) only once the
    // branch has consumed a byte: vestra refuses a call that could loop
    // without consuming at compile time, perl at match time if it gets
    // there.
    PIECE single_call() {
        size_t target = call_target();
        if (target == NO_TARGET) return literal();
        bool later = target > groups_.size();
        if (later && (!calls_any_group_ || chance(50)) && planned_groups_.count(target - 1) == 0)
            planned_groups_[target - 1] = {body_placed_later(), false};
        PIECE call = call_of(target);
        // Perl misses matches within a repeat of two or more of a call it
        // miscounts; a group not closed may be one.
        if (call.miscounted && counted_repeats_ > 0) return literal();
        if (later) called_later_.insert(target - 1);
        for (GROUP& group : groups_) group.holds_call = group.holds_call || !group.closed;
        return call;
    }

    // The call of group `target`, bare where the group matches one way.
    PIECE call_of(size_t target) {
        bool later = target > groups_.size();
        std::string form = call_form(target, later);
        auto planned = planned_groups_.find(target - 1);
        if (later && planned != planned_groups_.end()) {
            planned->second.named =
                planned->second.named || form.find_first_of("&>") != std::string::npos;
            const PIECE& body = planned->second.body;
            return {.text = form,
                    .sample = body.sample,
                    .may_be_empty = false,
                    .calls = true,
                    .calls_forward = true,
                    .miscounted = body.miscounted};
        }
        bool closed = target > 0 && !later && groups_[target - 1].closed;
        const GROUP* group = closed ? &groups_[target - 1] : nullptr;
        if (closed && group->one_way)
            return {.text = form,
                    .sample = group->sample,
                    .may_be_empty = false,
                    .calls = true,
                    .miscounted = group->miscounted};
        return {.text = "(?>" + form + ")",
                .sample = closed ? group->sample : "",
                .calls = true,
                .calls_forward = later,
                .miscounted = !closed || group->miscounted};
    }

    static constexpr size_t NO_TARGET = SIZE_MAX;

    // The group number a call names, 0 for the whole pattern. Where
    // every call is bare, only a group that matches one way: one made, or
    // one of the next two, planned so.
    size_t call_target() {
        std::vector<size_t> targets = {groups_.size() + 1, groups_.size() + 2};
        for (size_t i = 0; i < groups_.size(); ++i)
            if (groups_[i].callable && groups_[i].closed && groups_[i].one_way)
                targets.push_back(i + 1);
        if (!calls_any_group_) return any_of(targets);
        size_t target = below(groups_.size() + 3);
        // Perl misses the matches of a pattern that starts with "\\G" and
        // calls itself.
        if (target == 0 && starts_at_search_start_) return NO_TARGET;
        bool open = target == 0 || (target <= groups_.size() && !groups_[target - 1].closed);
        if (open && !branch_consumed_) return NO_TARGET;
        if (target > 0 && target <= groups_.size() && !groups_[target - 1].callable)
            return NO_TARGET;
        return target;
    }

    // A later group may have no name, or not be made at all: both
    // dialects refuse the pattern then.
    std::string call_form(size_t target, bool later) {
        if (target == 0) return any_of<std::string>({"(?R)", "(?0)"});
        std::string number = std::to_string(target);
        std::vector<std::string> forms = {"(?" + number + ")"};
        if (later) forms.push_back("(?+" + std::to_string(target - groups_.size()) + ")");
        if (!later) forms.push_back("(?-" + std::to_string(groups_.size() + 1 - target) + ")");
        if (later || !groups_[target - 1].name.empty())
            for (const char* form : {"(?&%)", "(?P>%)"})
                forms.push_back(with_name(form, group_name(target - 1)));
        return any_of(forms);
    }

    static std::string group_name(size_t index) { return "n" + std::to_string(index + 1); }

    PIECE condition(int depth) {
        PIECE test = condition_test(depth);
        ++conditions_;
        bool defines = test.text == "(DEFINE)";
        PIECE branches = defines && calls_allowed_ ? defined_groups(depth) : sequence(depth);
        if (!defines && chance(60)) branches.add_alternative(sequence(depth));
        --conditions_;
        test.append(branches);
        PIECE condition = test.grouped("(?", false);
        condition.sample = defines ? "" : branches.sample;
        condition.may_be_empty = true;
        return condition;
    }

    // Groups that only calls enter: they never capture.
    PIECE defined_groups(int depth) {
        PIECE groups;
        for (size_t count = 1 + below(2); count > 0; --count)
            groups.text += capturing_group(depth).text;
        return groups;
    }

    PIECE condition_test(int depth) {
        size_t kind = below(10);
        // Perl's start-of-match study takes an assertion condition that
        // nothing consumed precedes as one the match must pass.
        if (kind < 2 && pattern_consumed_) {
            PIECE assertion = lookaround(depth, true);
            if (!assertion.text.empty()) return assertion;
        }
        // Only a group already closed: perl takes a condition on a group
        // that is not there as false, and on a later group or within the
        // group it sees the capture of a try given back.
        std::vector<size_t> closed;
        std::vector<std::string> closed_names;
        for (size_t i : referable_groups()) {
            closed.push_back(i + 1);
            if (!groups_[i].name.empty()) closed_names.push_back(groups_[i].name);
        }
        if (kind < 5 && !closed.empty()) return {"(" + std::to_string(any_of(closed)) + ")", ""};
        if (kind < 7 && !closed_names.empty())
            return {with_name(any_of<std::string>({"(<%>)", "('%')"}), any_of(closed_names)), ""};
        std::vector<std::string> names;
        for (const GROUP& group : groups_)
            if (!group.name.empty()) names.push_back(group.name);
        if (kind == 7 && !names.empty()) return {with_name("(R&%)", any_of(names)), ""};
        if (kind == 8 && !groups_.empty())
            return {"(R" + std::to_string(1 + below(groups_.size())) + ")", ""};
        return {chance(50) ? "(R)" : "(DEFINE)", ""};
    }

    // One verb that acts on the failure coming back through it, per
    // pattern: perl's "(*THEN)" passes over a "(*COMMIT)", "(*PRUNE)" or
    // "(*SKIP)" on its way to the alternation, where vestra's is taken over
    // by them. An anchored search gives up where a "(*SKIP:NAME)" without
    // its mark would try the same start again.
    void choose_control_verb() {
        std::vector<std::pair<std::string, bool>> verbs = {{"THEN", false}, {"THEN", true}};
        if (anchored_) {
            verbs.insert(verbs.end(),
                         {{"COMMIT", false}, {"SKIP", false}, {"PRUNE", false}, {"PRUNE", true}});
        } else {
            verbs.emplace_back("SKIP", true);
        }
        std::tie(control_verb_, control_verb_named_) = any_of(verbs);
    }

    // Perl's "(*THEN)" goes back to the latest alternation with
    // alternatives left, one that is over included, and into a condition's
    // other branch. Within a repeat perl takes a failure back through such a
    // verb as the end of the iterations, and an "(*ACCEPT)" closes no group around it;
    // in an atomic group its "(*ACCEPT)" ends only that group. Perl's
    // "(*ACCEPT)" also closes groups after it that were never entered once
    // a later group was tried and given back: no group follows one. It
    // closes no group in which a call came before it.
    PIECE verb() {
        std::string name = chance(50) ? "A" : "B";
        std::vector<std::string> verbs = {"(*FAIL)", "(*F)", "(*MARK:" + name + ")",
                                          "(*:" + name + ")"};
        bool then_differs = control_verb_ == "THEN" && (alternation_made_ || conditions_ > 0);
        if (repeats_ == 0 && !then_differs) {
            verbs.push_back("(*" + control_verb_ + (control_verb_named_ ? ":" + name : "") + ")");
            if (atomics_ == 0 && !open_group_holds_call()) verbs.push_back("(*ACCEPT)");
        }
        PIECE verb{any_of(verbs), ""};
        accept_made_ = accept_made_ || verb.text == "(*ACCEPT)";
        return verb;
    }

    bool open_group_holds_call() const {
        return std::any_of(groups_.begin(), groups_.end(),
                           [](const GROUP& group) { return !group.closed && group.holds_call; });
    }

    // Lookbehind holds branches of one fixed length each; as a condition,
    // of one length for all, as perl steps back by one length for all of
    // them there.
    PIECE lookaround(int depth, bool as_condition = false) {
        if (chance(50)) {
            bool negative = chance(50);
            size_t groups_before = groups_.size();
            ++lookarounds_;
            // Perl keeps what a lookahead captured before it failed, where
            // the match goes on after the failure.
            bool keeps_failed_captures = negative || as_condition;
            captureless_lookaheads_ += keeps_failed_captures;
            int outer_groups = std::exchange(groups_in_lookaround_, 0);
            PIECE inner = alternation(depth);
            groups_in_lookaround_ = outer_groups;
            --lookarounds_;
            captureless_lookaheads_ -= keeps_failed_captures;
            // Perl's start-of-match study misreads a lookahead whose body
            // may match nothing.
            // In a condition, it loses an empty negative one and what follows.
            bool in_condition = as_condition || conditions_ > 0;
            if ((!negative && inner.may_be_empty) || (in_condition && inner.text.empty())) {
                groups_.resize(groups_before);
                return {};
            }
            PIECE assertion = inner.grouped(negative ? "(?!" : "(?=", false);
            assertion.sample = "";
            assertion.may_be_empty = true;
            // Perl takes an empty negative lookahead as it takes a class
            // that no byte matches.
            assertion.matches_no_byte = negative && inner.text.empty();
            return assertion;
        }
        std::string text = any_of<std::string>({"(?<=", "(?<!"});
        size_t length = 1 + below(2);
        for (int branches = 1 + static_cast<int>(below(2)); branches > 0; --branches) {
            for (size_t items = as_condition ? length : 1 + below(2); items > 0; --items) {
                PIECE piece = below(3) == 0 ? character_type() : literal();
                if (piece.text == "\\R") piece.text = "\\n";
                text += piece.text;
            }
            text += branches > 1 ? "|" : "";
        }
        return {text + ")", ""};
    }

    QUANTIFIER chosen_quantifier(bool needs_an_iteration, int percent) {
        if (!chance(percent)) return {};
        size_t kind = needs_an_iteration ? 2 + below(4) : below(6);
        size_t low = below(3) + (needs_an_iteration ? 1 : 0);
        size_t high = low + below(3);
        std::string mode = chance(25) ? "?" : chance(20) ? "+" : "";
        if (kind == 0) return {"?" + mode, 0, 1};
        if (kind == 1) return {"*" + mode, 0, UNLIMITED};
        if (kind == 2) return {"+" + mode, 1, UNLIMITED};
        std::string counts = "{" + std::to_string(low);
        if (kind == 3) return {counts + "}" + mode, low, low};
        if (kind == 4) return {counts + ",}" + mode, low, UNLIMITED};
        return {counts + "," + std::to_string(high) + "}" + mode, low, high};
    }

    // Perl gives back no single line break of a repeated "\\R", its lazy
    // repeat of one skips the start where a CR LF begins, and of a repeated
    // group over one it gives back half a CR LF: no repeat that may give
    // back or is lazy holds one. Of a repeat whose iteration may match
    // nothing, perl keeps captures of iterations given back, and over a
    // condition with an empty branch and a call it stops after one
    // iteration: such an iteration neither captures nor calls. Of a lazy
    // repeat, or of groups within the repeated one, perl keeps captures of
    // iterations given back.
    PIECE with_quantifier(PIECE piece, const QUANTIFIER& quantifier) {
        // Perl skips a count of a class that no byte matches or of an empty
        // negative lookahead, or stops.
        if (quantifier.text.empty() || piece.matches_no_byte) return piece;
        bool exact = quantifier.low == quantifier.high;
        if (!exact && !quantifier.possessive() && piece.text.find("\\R") != std::string::npos)
            return piece;
        bool repeats_empty = piece.may_be_empty && (piece.captures || piece.calls);
        if ((repeats_empty || piece.nested_captures) && quantifier.high > 1) return piece;
        // Within a lookahead perl keeps what a repeated group captured in
        // an iteration given back, once a lookahead given back set it.
        if (piece.captures && lookarounds_ > 0) return piece;
        std::string text = quantifier.text;
        bool lazy_differs = piece.nested_captures || (piece.captures && quantifier.high > 1);
        if (lazy_differs && text.back() == '?') text.pop_back();
        // Perl misses matches of an exact count within a repeat of two or
        // more after another repeat.
        bool counts_exactly = exact && quantifier.low >= 1;
        if ((counts_exactly && counted_repeats_ > 0) || (piece.miscounted && quantifier.low >= 2))
            return piece;
        size_t times = std::min(quantifier.high, quantifier.low + below(2));
        std::string sample;
        for (size_t i = 0; i < times; ++i) sample += piece.sample;
        return {.text = piece.text + text,
                .sample = sample,
                .may_be_empty = piece.may_be_empty || quantifier.low == 0,
                .captures = piece.captures,
                .calls = piece.calls,
                .calls_forward = piece.calls_forward,
                .miscounted = piece.miscounted || counts_exactly};
    }

    // The sample, cut, changed or surrounded, or bytes at random.
    std::string subject_around(const std::string& sample) {
        size_t kind = below(10);
        if (kind == 0) return "";
        if (kind == 1) return random_bytes(below(12));
        std::string subject = random_bytes(below(3)) + sample + random_bytes(below(3));
        if (kind == 2 && !subject.empty()) subject[below(subject.size())] = random_byte();
        if (kind == 3 && !subject.empty()) subject.erase(below(subject.size()), 1);
        if (kind == 4) subject += sample;
        return subject.substr(0, 40);
    }

    char random_byte() {
        static const std::string common = "abcABC01 _-\n\r\t.!";
        size_t kind = below(10);
        if (kind < 6) return common[below(common.size())];
        if (kind < 8) return static_cast<char>(0x80 + below(0x80));
        std::string rare =
            uses_space_type_ ? std::string("\f\x85\xA0\0", 4) : std::string("\v\f\x85\xA0\0", 5);
        return rare[below(rare.size())];
    }

    std::string random_bytes(size_t count) {
        std::string bytes;
        for (; count > 0; --count) bytes += random_byte();
        return bytes;
    }

    static std::string hex(uint8_t byte) {
        static const char digits[] = "0123456789abcdef";
        return {digits[byte >> 4], digits[byte & 0xF]};
    }

    static std::string with_name(const std::string& form, const std::string& name) {
        std::string text = form;
        return text.replace(text.find('%'), 1, name);
    }

    std::mt19937 random_;
    std::vector<GROUP> groups_;
    // How many repeats and lookarounds the piece being made is in; of the
    // repeats, how many may iterate more than once, how many must, and how
    // many have no upper limit.
    int repeats_ = 0;
    int iterating_repeats_ = 0;
    int counted_repeats_ = 0;
    int unlimited_repeats_ = 0;
    int lookarounds_ = 0;
    // How many atomic groups and possessive repeats it is in.
    int atomics_ = 0;
    int captureless_lookaheads_ = 0;
    // How many groups the piece being made is in within the innermost
    // lookaround.
    int groups_in_lookaround_ = 0;
    // Whether the branch being made, or the pattern on the way to it, has
    // consumed a byte before this point.
    bool branch_consumed_ = false;
    bool pattern_consumed_ = false;
    int conditions_ = 0;
    bool calls_allowed_ = false;
    // Whether calls may enter groups that match more than one way.
    bool calls_any_group_ = false;
    // Groups not made yet that calls name, and the bodies of those of them
    // that match one way, with whether a call names them by name.
    std::set<size_t> called_later_;
    struct PLANNED_GROUP {
        PIECE body;
        bool named = false;
    };
    std::map<size_t, PLANNED_GROUP> planned_groups_;
    bool verbs_allowed_ = false;
    // Whether a single start is tried, and whether that is by "\\G".
    bool anchored_ = false;
    bool starts_at_search_start_ = false;
    std::string control_verb_;
    bool control_verb_named_ = false;
    bool accept_made_ = false;
    // Whether a group of alternatives was made before this point.
    bool alternation_made_ = false;
    // Whether "\s" or "\S", alone or in a class, is in the pattern, and
    // whether a VT is: the two dialects disagree on whether VT is white
    // space for them.
    bool uses_space_type_ = false;
    bool uses_vertical_tab_ = false;
    // Whether a "(?x)" may be in force where the text being made stands.
    bool extended_set_ = false;
};

}  // namespace vestra::test_support
