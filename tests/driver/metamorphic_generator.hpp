// Random patterns over the whole dialect, each with one rewrite that must
// not change what the pattern does: the two texts must give the same
// report on every subject. No second engine takes part.
//
// The rewrites, X an item of the pattern:
//  - X against (?:X), (?:)X, X(?:) and (?:X){1};
//  - X?, X*, X+ against X{0,1}, X{0,}, X{1,}, in each mode;
//  - X{n} against n copies (?:X)...(?:X), and X{n}+ against the copies in
//    (?>...), for X without capturing groups;
//  - X Q+ against (?>X Q) for every quantifier Q;
//  - a capturing group holding a back reference to itself against the same
//    group in (?>...);
//  - X that matches one way against a call of a copy of X in a DEFINE group
//    at the pattern's end;
//  - (?i:C) against C spelt in both cases, for a class or a letter C;
//  - an alternative against the same with (*THEN) after a start that
//    matches one way, where the failure of the rest leads to the next
//    alternative with or without the verb.
//
// Where the dialect itself lets a rewrite change the result, the generator
// keeps out of the way; each place says why where it does so. The whole
// table:
//  1. "(*COMMIT)" and "(*SKIP)" end or move the search at the start where
//     they are reached, and the start shortcuts, which a rewrite may change,
//     decide which starts are tried; an anchored search gives up where a
//     "(*SKIP:NAME)" that misses its mark tries the start again, and a
//     rewrite may change whether a pattern is found anchored: a pattern with
//     either verb starts with "\A".
//  2. A DEFINE group may not be repeated, and "(?!)" is the verb that
//     fails, which takes no quantifier: neither gets one.
//  3. Copies of a capturing group are new groups: X{n} is copied only
//     without them.
//  4. A call is atomic, and its captures, "(*ACCEPT)", "(*THEN)" and
//     "(*COMMIT)" are confined to it, its relative references count from
//     the copy's place and a recursion condition holds within it; a back
//     reference to a group around X makes that group atomic, and moved out
//     it no longer does: the DEFINE copy is made only of X that matches one
//     way and holds none of these.
//  5. The check for a recursion that could loop without consuming looks
//     only at calls within the group they call, and takes a branch that
//     holds a call of a group not yet closed as able to match nothing,
//     whatever follows the call; a group around such a call confines that
//     to the group. A DEFINE copy is called forward, and moved out of the
//     group it would no longer be checked: in a pattern that recurses, X
//     holds no call of a group around it, a bare call of a group not yet
//     closed is put in no new group, and there is no DEFINE copy.
//  6. An option setting holds to the end of its group: it is never put in
//     a new group.
//  7. "(*THEN)" skips the backtracking into what precedes it in its
//     alternative, and a condition's branches are not alternatives: the
//     verb goes only after a start that matches one way, in a branch of a
//     group of alternatives, of an assertion or of the whole pattern.
#pragma once

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "random_choices.hpp"

namespace vestra::test_support {

// One case: a pattern and its rewrite, and subjects to run both on.
struct METAMORPHIC_CASE {
    std::string rewrite;  // the rewrite's name
    std::string pattern;
    std::string rewritten;
    std::vector<std::string> subjects;
};

class METAMORPHIC_GENERATOR {
public:
    explicit METAMORPHIC_GENERATOR(uint32_t seed) : random_(seed) {}

    static constexpr size_t SUBJECTS_PER_PATTERN = 4;

    METAMORPHIC_CASE next() {
        for (;;) {
            reset();
            NODE root = root_node();
            // Both texts refuse a reference to a group that is not made.
            if (max_reference_ > next_number_ - 1) continue;
            std::vector<REWRITE> rewrites = rewrites_of(root);
            if (rewrites.empty()) continue;
            const REWRITE& rewrite = any_kind_of(rewrites);
            // 1: a single start is tried where these verbs may be reached.
            std::string start = ends_or_moves_search_ ? "\\A(?:" : "";
            std::string end = ends_or_moves_search_ ? ")" : "";
            METAMORPHIC_CASE generated{
                rewrite.name,
                start + rendered(root, rewrite.target, rewrite.left) + end,
                start + rendered(root, rewrite.target, rewrite.right) + end + rewrite.suffix,
                {}};
            for (size_t i = 0; i < SUBJECTS_PER_PATTERN; ++i)
                generated.subjects.push_back(subject_around(root.sample));
            return generated;
        }
    }

private:
    struct OPTIONS {
        bool caseless = false;
        bool dotall = false;
        bool multiline = false;
    };

    // A member of a character class.
    struct MEMBER {
        enum class KIND { CHARACTER, RANGE, CASE_FREE, POSIX };
        KIND kind = KIND::CHARACTER;
        char low = 0;
        char high = 0;
        std::string text;  // of a case-free escape or range, or a POSIX name
        bool negated = false;
    };

    struct NODE {
        enum class KIND {
            ROOT,
            LITERAL,
            CLASS,
            TYPE,
            ANCHOR,
            BACK_REFERENCE,
            CALL,
            VERB,
            OPTION,
            GROUP,
            LOOKAROUND,
            CONDITION
        };
        KIND kind = KIND::LITERAL;
        // An atom's text, a group's opener; a condition's opener up to its
        // test.
        std::string text;
        // A condition's assertion, when it tests one.
        std::vector<NODE> test;
        std::vector<std::vector<NODE>> branches;
        std::string quantifier;
        // What it matches when each choice goes the first way.
        std::string sample;
        OPTIONS options;  // in force where it stands
        bool may_be_empty = true;
        bool captures = false;
        // Whether it matches in one way at most wherever it matches, and
        // whether it would without its quantifier.
        bool one_way = true;
        bool body_one_way = true;
        // Whether it holds what a called copy would not do alike (4).
        bool stays_in_place = false;
        bool atomic = false;  // an atomic group or an assertion
        bool is_define = false;
        bool calls_unclosed = false;    // a call of a group not closed where it stands
        bool refers_to_itself = false;  // a capturing group with a back reference to itself
        std::vector<MEMBER> members;    // of a class
        bool negated = false;
        char letter = 0;  // of a literal letter
    };

    struct REWRITE {
        std::string name;
        const NODE* target = nullptr;
        std::string left;
        std::string right;
        std::string suffix;  // what the right text gets at its end
    };

    struct OPEN_GROUP {
        int number = 0;
        bool referred_to = false;
    };

    static constexpr int MAX_DEPTH = 3;

    size_t below(size_t count) { return random_.below(count); }
    bool chance(int percent) { return random_.chance(percent); }
    template <class T>
    const T& any_of(const std::vector<T>& choices) {
        return random_.any_of(choices);
    }

    void reset() {
        next_number_ = 1;
        max_reference_ = 0;
        names_.clear();
        samples_.clear();
        closed_.clear();
        open_groups_.clear();
        options_ = {};
        consumed_ = false;
        ends_or_moves_search_ = false;
        recurses_ = false;
        in_lookbehind_ = false;
        define_copies_ = 0;
    }

    // ---- Generation ----

    NODE root_node() {
        NODE root;
        root.kind = NODE::KIND::ROOT;
        size_t shape = below(100);
        root.branches = shape < 30   ? std::vector<std::vector<NODE>>{read_back()}
                        : shape < 40 ? std::vector<std::vector<NODE>>{then_before_alternatives()}
                                     : alternation(0);
        finish_group(root);
        return root;
    }

    // A repeat of alternatives, one of them a single byte, and a back
    // reference after it: what the iterations given back captured must be
    // given back too.
    std::vector<NODE> read_back() {
        std::vector<NODE> items;
        if (chance(50)) items.push_back(atom(NODE::KIND::ANCHOR, "^", "", true));
        reading_back_ = true;
        NODE repeat = alternatives_or_any_byte();
        reading_back_ = false;
        repeat.quantifier = iterating_quantifier();
        items.push_back(with_quantifier_facts(std::move(repeat)));
        if (next_number_ > 1) {
            int number = 1 + static_cast<int>(below(next_number_ - 1));
            items.push_back(atom(NODE::KIND::BACK_REFERENCE, "\\g{" + std::to_string(number) + "}",
                                 sample_of(number), true));
        }
        if (chance(50)) items.push_back(atom(NODE::KIND::ANCHOR, "$", "", true));
        return items;
    }

    // A repeat of one branch whose then verb, after a literal, comes before
    // a group of alternatives: the verb of a later iteration goes back into
    // the alternatives of the earlier ones.
    std::vector<NODE> then_before_alternatives() {
        NODE start = literal();
        start.options = options_;
        NODE then_verb = atom(NODE::KIND::VERB, "(*THEN)", "", true);
        then_verb.stays_in_place = true;
        NODE repeat;
        repeat.kind = NODE::KIND::GROUP;
        repeat.text = "(?:";
        repeat.branches = {{start, then_verb, with_quantifier_facts(alternatives_or_any_byte())}};
        finish_group(repeat);
        repeat.options = options_;
        repeat.quantifier = iterating_quantifier();
        return {with_quantifier_facts(std::move(repeat))};
    }

    // A quantifier that may take more iterations than one, in each mode.
    std::string iterating_quantifier() {
        return any_of<std::string>({"+", "*", "{1,3}", "+?", "{2,}"});
    }

    // A group of alternatives, the last of them any one byte.
    NODE alternatives_or_any_byte() {
        OPTIONS outer = options_;
        NODE group;
        group.kind = NODE::KIND::GROUP;
        group.text = "(?:";
        group.branches = alternation(1);
        // An option set in a branch holds in the branches after it.
        group.branches.push_back({type_node(".", "a")});
        group.branches.back()[0].options = options_;
        options_ = outer;
        finish_group(group);
        group.options = options_;
        return group;
    }

    std::vector<std::vector<NODE>> alternation(int depth) {
        std::vector<std::vector<NODE>> branches{sequence(depth)};
        for (int more = chance(30) ? 1 + static_cast<int>(below(2)) : 0; more > 0; --more)
            branches.push_back(sequence(depth));
        return branches;
    }

    std::vector<NODE> sequence(int depth) {
        bool outer_consumed = consumed_;
        std::vector<NODE> items;
        for (size_t count = below(depth == 0 ? 6 : 4); count > 0; --count) {
            items.push_back(item(depth));
            consumed_ = consumed_ || !items.back().may_be_empty;
            // Calls side by side, which code moved as a whole must keep.
            if (items.back().kind == NODE::KIND::CALL && chance(40)) {
                items.push_back(call());
                items.back().options = options_;
            }
        }
        consumed_ = outer_consumed;
        return items;
    }

    NODE item(int depth) {
        NODE node = unquantified(depth);
        node.options = options_;
        // Captures of possessive repeats, for the back reference after the
        // repeat to read.
        bool read_back = reading_back_ && node.captures;
        if (repeatable(node) && chance(read_back ? 60 : 30))
            node.quantifier = quantifier(read_back);
        return with_quantifier_facts(std::move(node));
    }

    NODE unquantified(int depth) {
        size_t kind = below(100);
        if (in_lookbehind_) return kind < 60 ? literal() : kind < 80 ? character_class() : type();
        if (kind < 30) return literal();
        if (kind < 40) return character_class();
        if (kind < 47) return type();
        if (kind < 52) return anchor();
        if (kind < 58) return back_reference();
        if (kind < 65) return call();
        if (kind < 69) return verb();
        if (kind < 72) return option_setting();
        if (depth >= MAX_DEPTH) return literal();
        if (kind < 86) return group(depth + 1);
        if (kind < 93) return lookaround(depth + 1);
        return condition(depth + 1);
    }

    static bool repeatable(const NODE& node) {
        switch (node.kind) {
            case NODE::KIND::ANCHOR:
            case NODE::KIND::VERB:
            case NODE::KIND::OPTION:
            case NODE::KIND::ROOT:
                return false;
            default:
                // 2: a DEFINE group may not be repeated; "(?!)" is the
                // verb that fails, which takes no quantifier.
                return !node.is_define && !is_fail_verb(node);
        }
    }

    static bool is_fail_verb(const NODE& node) {
        return node.text == "(?!" && node.branches.size() == 1 && node.branches[0].empty();
    }

    std::string quantifier(bool possessive_mode) {
        // A lookbehind takes branches of fixed length.
        if (in_lookbehind_) return "{" + std::to_string(1 + below(3)) + "}";
        std::string mode = possessive_mode ? "+" : any_of<std::string>({"", "", "?", "+"});
        size_t low = below(3);
        switch (below(6)) {
            case 0:
                return "?" + mode;
            case 1:
                return "*" + mode;
            case 2:
                return "+" + mode;
            case 3:
                return "{" + std::to_string(low) + "}" + mode;
            case 4:
                return "{" + std::to_string(low) + ",}" + mode;
            default:
                return "{" + std::to_string(low) + "," + std::to_string(low + 1 + below(2)) + "}" +
                       mode;
        }
    }

    // The smallest count a quantifier allows.
    static size_t minimum(const std::string& quantifier) {
        if (quantifier.empty() || quantifier[0] == '+') return 1;
        if (quantifier[0] != '{') return 0;
        return std::stoul(quantifier.substr(1));
    }

    static bool exact_count(const std::string& quantifier) {
        return !quantifier.empty() && quantifier[0] == '{' &&
               quantifier.find(',') == std::string::npos;
    }

    // The quantifier without its mode: "?", "*", "+" or the counts.
    static std::string greedy_form(const std::string& quantifier) {
        return quantifier[0] == '{' ? quantifier.substr(0, quantifier.find('}') + 1)
                                    : quantifier.substr(0, 1);
    }

    static bool possessive(const std::string& quantifier) {
        return !quantifier.empty() && quantifier.size() > greedy_form(quantifier).size() &&
               quantifier.back() == '+';
    }

    NODE with_quantifier_facts(NODE node) {
        node.body_one_way = node.one_way;
        if (node.quantifier.empty()) return node;
        size_t times = minimum(node.quantifier);
        std::string sample;
        for (size_t i = 0; i < times; ++i) sample += node.sample;
        node.sample = sample;
        node.may_be_empty = node.may_be_empty || times == 0;
        node.one_way =
            possessive(node.quantifier) || (node.one_way && exact_count(node.quantifier));
        return node;
    }

    static NODE atom(NODE::KIND kind, std::string text, std::string sample, bool may_be_empty) {
        NODE node;
        node.kind = kind;
        node.text = std::move(text);
        node.sample = std::move(sample);
        node.may_be_empty = may_be_empty;
        return node;
    }

    NODE literal() {
        size_t kind = below(10);
        if (kind < 6) {
            char letter = "abcxAB"[below(6)];
            NODE node =
                atom(NODE::KIND::LITERAL, std::string(1, letter), std::string(1, letter), false);
            node.letter = letter;
            return node;
        }
        if (kind < 8) {
            char character = "01-_"[below(4)];
            return atom(NODE::KIND::LITERAL, std::string(1, character), std::string(1, character),
                        false);
        }
        // Never raw white space or "#", which mean nothing under (?x).
        char other = any_of<char>({'.', '*', '(', ')', '|', '\n', ' ', '#', '\x85'});
        return atom(NODE::KIND::LITERAL, escaped(other), std::string(1, other), false);
    }

    NODE character_class() {
        NODE node;
        node.kind = NODE::KIND::CLASS;
        node.negated = chance(25);
        for (size_t count = 1 + below(3); count > 0; --count) node.members.push_back(member());
        node.text = class_text(node.members, node.negated);
        node.sample = node.negated ? "!" : member_sample(node.members[0]);
        node.may_be_empty = false;
        return node;
    }

    MEMBER member() {
        MEMBER member;
        size_t kind = below(8);
        if (kind < 3) {
            member.low = "abcxAB9$-]^"[below(11)];
        } else if (kind < 5) {
            member.kind = MEMBER::KIND::RANGE;
            member.low = "abcWAY0"[below(7)];
            member.high = static_cast<char>(member.low + below(4));
        } else if (kind < 7) {
            member.kind = MEMBER::KIND::CASE_FREE;
            member.text = any_of<std::string>(
                {"\\d", "\\w", "\\s", "\\D", "\\W", "\\S", "\\h", "\\v", "\\x80-\\xff"});
        } else {
            member.kind = MEMBER::KIND::POSIX;
            member.text = any_of<std::string>(
                {"alpha", "digit", "upper", "lower", "alnum", "punct", "space", "xdigit", "word"});
            member.negated = chance(20);
        }
        return member;
    }

    static std::string member_sample(const MEMBER& member) {
        switch (member.kind) {
            case MEMBER::KIND::CHARACTER:
            case MEMBER::KIND::RANGE:
                return std::string(1, member.low);
            case MEMBER::KIND::CASE_FREE:
                return member.text == "\\d" ? "7" : member.text == "\\s" ? " " : "w";
            case MEMBER::KIND::POSIX:
                return member.negated ? "" : "a";
        }
        return "";
    }

    static std::string class_character(char character) {
        if (std::isalnum(static_cast<unsigned char>(character))) return std::string(1, character);
        return escaped(character);
    }

    static std::string member_text(const MEMBER& member) {
        switch (member.kind) {
            case MEMBER::KIND::CHARACTER:
                return class_character(member.low);
            case MEMBER::KIND::RANGE:
                return class_character(member.low) + "-" + class_character(member.high);
            case MEMBER::KIND::CASE_FREE:
                return member.text;
            case MEMBER::KIND::POSIX:
                return "[:" + std::string(member.negated ? "^" : "") + member.text + ":]";
        }
        return "";
    }

    static std::string class_text(const std::vector<MEMBER>& members, bool negated) {
        std::string text = negated ? "[^" : "[";
        for (const MEMBER& member : members) text += member_text(member);
        return text + "]";
    }

    // The class as caseless matching reads it, spelt so that the case of
    // the matching no longer matters: letters of characters and ranges get
    // their other case, and "upper" and "lower" hold all letters.
    static std::string spelt_in_both_cases(const NODE& node) {
        std::vector<MEMBER> members = node.members;
        for (const MEMBER& member : node.members) {
            bool single = member.kind == MEMBER::KIND::CHARACTER;
            if (!single && member.kind != MEMBER::KIND::RANGE) continue;
            char high = single ? member.low : member.high;
            for (int character = member.low; character <= high; ++character)
                if (std::isalpha(character))
                    members.push_back(
                        {MEMBER::KIND::CHARACTER, other_case(character), 0, "", false});
        }
        for (MEMBER& member : members)
            if (member.kind == MEMBER::KIND::POSIX &&
                (member.text == "upper" || member.text == "lower"))
                member.text = "alpha";
        return class_text(members, node.negated);
    }

    static char other_case(int letter) {
        return static_cast<char>(std::isupper(letter) ? std::tolower(letter)
                                                      : std::toupper(letter));
    }

    NODE type() {
        static const std::vector<std::pair<std::string, std::string>> types = {
            {".", "a"},   {"\\d", "5"}, {"\\D", "x"}, {"\\w", "w"}, {"\\W", "!"},
            {"\\s", " "}, {"\\S", "s"}, {"\\h", " "}, {"\\H", "h"}, {"\\v", "\n"},
            {"\\V", "v"}, {"\\N", "n"}, {"\\R", "\n"}};
        // "\\R" has no fixed length.
        size_t count = in_lookbehind_ ? types.size() - 1 : types.size();
        const auto& [text, sample] = types[below(count)];
        return type_node(text, sample);
    }

    static NODE type_node(const std::string& text, const std::string& sample) {
        NODE node = atom(NODE::KIND::TYPE, text, sample, false);
        // Of a CR LF it may give back the LF.
        node.one_way = text != "\\R";
        return node;
    }

    NODE anchor() {
        return atom(
            NODE::KIND::ANCHOR,
            any_of<std::string>({"^", "$", "\\A", "\\z", "\\Z", "\\b", "\\B", "\\G", "\\K"}), "",
            true);
    }

    // A group number up to two past those made so far.
    int any_group_number() { return 1 + static_cast<int>(below(next_number_ + 1)); }

    NODE back_reference() {
        // A group that refers to itself now and then.
        int number =
            !open_groups_.empty() && chance(30) ? any_of(open_groups_).number : any_group_number();
        max_reference_ = std::max(max_reference_, number);
        std::vector<std::string> forms = {"\\g{" + std::to_string(number) + "}"};
        // From 10 on a bare number may be read as an octal escape.
        if (number < 10) forms.push_back("(?:\\" + std::to_string(number) + ")");
        bool before = number < next_number_;
        if (before) forms.push_back("\\g{-" + std::to_string(next_number_ - number) + "}");
        std::string name = name_of(number);
        if (!name.empty())
            for (const char* form : {"\\k<%>", "\\k'%'", "\\k{%}", "(?P=%)"})
                forms.push_back(named(form, name));
        NODE node = atom(NODE::KIND::BACK_REFERENCE, any_of(forms), sample_of(number), true);
        node.stays_in_place = node.text.find('-') != std::string::npos;
        for (OPEN_GROUP& open : open_groups_)
            if (open.number == number) open.referred_to = node.stays_in_place = true;
        return node;
    }

    // A call of the whole pattern or of a group before, around or after it;
    // into the whole pattern or a group still open only once the branch has
    // consumed a byte, so that it does not loop without consuming.
    NODE call() {
        int number = static_cast<int>(below(next_number_ + 2));
        bool open = number == 0;
        for (const OPEN_GROUP& group : open_groups_) open = open || group.number == number;
        if (open && !consumed_) return literal();
        recurses_ = recurses_ || open;
        max_reference_ = std::max(max_reference_, number);
        std::vector<std::string> forms;
        if (number == 0) {
            forms = {"(?R)", "(?0)"};
        } else if (number < next_number_) {
            forms = {"(?" + std::to_string(number) + ")",
                     "(?-" + std::to_string(next_number_ - number) + ")"};
        } else {
            forms = {"(?" + std::to_string(number) + ")",
                     "(?+" + std::to_string(number - next_number_ + 1) + ")"};
        }
        std::string name = name_of(number);
        if (!name.empty()) forms.insert(forms.end(), {"(?&" + name + ")", "(?P>" + name + ")"});
        NODE node = atom(NODE::KIND::CALL, any_of(forms), sample_of(number), true);
        node.stays_in_place = open || node.text.find_first_of("-+") != std::string::npos;
        node.calls_unclosed = !is_closed(number);
        return node;
    }

    NODE verb() {
        std::string name = chance(50) ? "A" : "B";
        std::string text = any_of<std::string>(
            {"(*MARK:" + name + ")", "(*:" + name + ")", "(*FAIL)", "(*F)", "(*ACCEPT)",
             "(*COMMIT)", "(*PRUNE)", "(*PRUNE:" + name + ")", "(*SKIP)", "(*SKIP:" + name + ")",
             "(*THEN)", "(*THEN:" + name + ")"});
        ends_or_moves_search_ = ends_or_moves_search_ || text.find("COMMIT") != std::string::npos ||
                                text.find("SKIP") != std::string::npos;
        NODE node = atom(NODE::KIND::VERB, text, "", true);
        node.stays_in_place = true;
        return node;
    }

    NODE option_setting() {
        std::string flags =
            any_of<std::string>({"i", "-i", "s", "-s", "m", "-m", "x", "-x", "i-s", "sm", "-im"});
        set_options(flags);
        return atom(NODE::KIND::OPTION, "(?" + flags + ")", "", true);
    }

    void set_options(const std::string& flags) {
        bool on = true;
        for (char flag : flags) {
            if (flag == '-') on = false;
            if (flag == 'i') options_.caseless = on;
            if (flag == 's') options_.dotall = on;
            if (flag == 'm') options_.multiline = on;
        }
    }

    NODE group(int depth) {
        size_t kind = below(10);
        if (kind < 4) return capturing_group(depth);
        if (kind == 4) return branch_reset_group(depth);
        std::string flags = kind < 7 ? "" : any_of<std::string>({"i", "-i", "s", "m", "i-s"});
        std::string opener = kind == 5 ? "(?>" : "(?" + flags + ":";
        NODE node = group_node(NODE::KIND::GROUP, opener, flags, depth);
        node.atomic = kind == 5;
        return finish_group(node);
    }

    // A group of `kind` opened by `opener` under the options `flags`, its
    // branches made; the options in force come back at its end.
    NODE group_node(NODE::KIND kind, const std::string& opener, const std::string& flags,
                    int depth) {
        OPTIONS outer = options_;
        set_options(flags);
        NODE node;
        node.kind = kind;
        node.text = opener;
        node.branches = alternation(depth);
        options_ = outer;
        return node;
    }

    NODE capturing_group(int depth) {
        int number = next_number_++;
        std::string name;
        if (chance(30) && !in_branch_reset_) name = "n" + std::to_string(number);
        std::string opener =
            name.empty() ? "(" : named(any_of<std::string>({"(?<%>", "(?'%'", "(?P<%>"}), name);
        names_.resize(std::max<size_t>(names_.size(), number + 1));
        names_[number] = name;
        open_groups_.push_back({number, false});
        NODE node = group_node(NODE::KIND::GROUP, opener, "", depth);
        node.refers_to_itself = open_groups_.back().referred_to;
        open_groups_.pop_back();
        node.captures = true;
        finish_group(node);
        samples_.resize(std::max<size_t>(samples_.size(), number + 1));
        samples_[number] = node.sample;
        closed_.resize(samples_.size());
        closed_[number] = true;
        return node;
    }

    // Each branch numbers its groups from the same number on; the group
    // leaves the highest for those after it.
    NODE branch_reset_group(int depth) {
        int first = next_number_;
        int after = first;
        bool outer = in_branch_reset_;
        OPTIONS outer_options = options_;
        in_branch_reset_ = true;
        NODE node;
        node.kind = NODE::KIND::GROUP;
        node.text = "(?|";
        for (int count = 1 + static_cast<int>(below(3)); count > 0; --count) {
            next_number_ = first;
            node.branches.push_back(sequence(depth));
            after = std::max(after, next_number_);
        }
        next_number_ = after;
        in_branch_reset_ = outer;
        options_ = outer_options;
        return finish_group(node);
    }

    NODE lookaround(int depth) {
        bool behind = chance(40);
        std::string opener =
            behind ? any_of<std::string>({"(?<=", "(?<!"}) : any_of<std::string>({"(?=", "(?!"});
        bool outer = std::exchange(in_lookbehind_, in_lookbehind_ || behind);
        NODE node = group_node(NODE::KIND::LOOKAROUND, opener, "", depth);
        in_lookbehind_ = outer;
        node.atomic = true;
        finish_group(node);
        node.sample = "";
        node.may_be_empty = true;
        return node;
    }

    NODE condition(int depth) {
        NODE node;
        node.kind = NODE::KIND::CONDITION;
        node.text = "(?";
        size_t kind = below(10);
        if (kind < 3) {
            node.test.push_back(lookaround(depth));
        } else if (kind < 6) {
            int number = any_group_number();
            max_reference_ = std::max(max_reference_, number);
            std::string name = name_of(number);
            node.text += name.empty() || chance(50) ? "(" + std::to_string(number) + ")"
                                                    : named("(<%>)", name);
        } else if (kind < 9) {
            int number = static_cast<int>(below(next_number_ + 1));
            max_reference_ = std::max(max_reference_, number);
            std::string name = name_of(number);
            node.text += number == 0                  ? "(R)"
                         : name.empty() || chance(50) ? "(R" + std::to_string(number) + ")"
                                                      : named("(R&%)", name);
            node.stays_in_place = true;
        } else {
            node.text += "(DEFINE)";
            node.is_define = true;
        }
        OPTIONS outer = options_;
        node.branches.push_back(sequence(depth));
        if (!node.is_define && chance(60)) node.branches.push_back(sequence(depth));
        options_ = outer;
        finish_group(node);
        if (node.is_define) node.sample = "";
        node.may_be_empty = true;
        return node;
    }

    // The facts of a group that its branches decide.
    static NODE& finish_group(NODE& node) {
        bool first = true;
        node.may_be_empty = false;
        bool branches_one_way = node.kind == NODE::KIND::CONDITION || node.branches.size() == 1;
        for (const std::vector<NODE>& branch : node.branches) {
            bool empty = true;
            std::string sample;
            for (const NODE& item : branch) {
                empty = empty && item.may_be_empty;
                sample += item.sample;
                node.captures = node.captures || item.captures;
                node.stays_in_place = node.stays_in_place || item.stays_in_place;
                branches_one_way = branches_one_way && item.one_way;
            }
            node.may_be_empty = node.may_be_empty || empty;
            if (first) node.sample = sample;
            first = false;
        }
        for (const NODE& item : node.test) node.stays_in_place |= item.stays_in_place;
        for (const NODE& item : node.test) node.captures |= item.captures;
        node.one_way = node.atomic || branches_one_way;
        return node;
    }

    std::string name_of(int number) const {
        return number > 0 && static_cast<size_t>(number) < names_.size() ? names_[number] : "";
    }

    bool is_closed(int number) const {
        return number > 0 && static_cast<size_t>(number) < closed_.size() && closed_[number];
    }

    std::string sample_of(int number) const {
        return number > 0 && static_cast<size_t>(number) < samples_.size() ? samples_[number] : "";
    }

    // ---- Rewrites ----

    // A rewrite of a kind chosen first, so that rare kinds are not drowned
    // by those that every item offers.
    const REWRITE& any_kind_of(const std::vector<REWRITE>& rewrites) {
        std::vector<std::string> kinds;
        for (const REWRITE& rewrite : rewrites)
            if (std::find(kinds.begin(), kinds.end(), rewrite.name) == kinds.end())
                kinds.push_back(rewrite.name);
        const std::string& kind = any_of(kinds);
        std::vector<const REWRITE*> of_kind;
        for (const REWRITE& rewrite : rewrites)
            if (rewrite.name == kind) of_kind.push_back(&rewrite);
        return *any_of(of_kind);
    }

    std::vector<REWRITE> rewrites_of(const NODE& root) {
        std::vector<REWRITE> rewrites;
        collect_rewrites(root, rewrites);
        return rewrites;
    }

    void collect_rewrites(const NODE& node, std::vector<REWRITE>& rewrites) {
        if (node.kind != NODE::KIND::ROOT) add_item_rewrites(node, rewrites);
        add_then_rewrites(node, rewrites);
        for (const NODE& item : node.test)
            for (const std::vector<NODE>& branch : item.branches)
                for (const NODE& inner : branch) collect_rewrites(inner, rewrites);
        for (const std::vector<NODE>& branch : node.branches)
            for (const NODE& item : branch) collect_rewrites(item, rewrites);
    }

    void add_item_rewrites(const NODE& node, std::vector<REWRITE>& rewrites) {
        std::string text = rendered(node, nullptr, "");
        auto add = [&](const std::string& name, std::string left, std::string right,
                       std::string suffix = "") {
            rewrites.push_back({name, &node, std::move(left), std::move(right), std::move(suffix)});
        };
        add("empty group before", text, "(?:)" + text);
        add("empty group after", text, text + "(?:)");
        // 6: an option setting would end with the new group; 5: a call
        // of a group not yet closed would no longer make the branch around
        // it able to match nothing.
        bool confined_call = recurses_ && node.calls_unclosed && node.quantifier.empty();
        if (node.kind != NODE::KIND::OPTION && !confined_call) {
            add("group", text, "(?:" + text + ")");
            add("group repeated once", text, "(?:" + text + "){1}");
        }
        std::string body = body_text(node);
        const std::string& quantifier = node.quantifier;
        if (!quantifier.empty()) {
            add_alias_rewrite(node, body, rewrites);
            std::string greedy = greedy_form(quantifier);
            add("possessive repeat", body + greedy + "+", "(?>" + body + greedy + ")");
        }
        // 3: copies of a capturing group would be new groups.
        if (quantifier.empty() && repeatable(node) && !node.captures) {
            size_t times = 2 + below(2);
            std::string copies;
            for (size_t i = 0; i < times; ++i) copies += "(?:" + body + ")";
            std::string count = "{" + std::to_string(times) + "}";
            add("copies", body + count, copies);
            add("lazy copies", body + count + "?", copies);
            add("possessive copies", body + count + "+", "(?>" + copies + ")");
        }
        if (node.refers_to_itself)
            add("atomic self-reference", text, "(?>" + body + ")" + quantifier);
        add_define_rewrite(node, text, body, rewrites);
        add_caseless_rewrite(node, rewrites);
    }

    // X?, X*, X+ against X{0,1}, X{0,}, X{1,}.
    static void add_alias_rewrite(const NODE& node, const std::string& body,
                                  std::vector<REWRITE>& rewrites) {
        char first = node.quantifier[0];
        if (first == '{') return;
        std::string count = first == '?' ? "{0,1}" : first == '*' ? "{0,}" : "{1,}";
        rewrites.push_back({"counted quantifier", &node, body + node.quantifier,
                            body + count + node.quantifier.substr(1), ""});
    }

    // 4 and 5: X that a call runs alike, against a call of its DEFINE copy;
    // the call takes X's quantifier, and each call is atomic.
    void add_define_rewrite(const NODE& node, const std::string& text, const std::string& body,
                            std::vector<REWRITE>& rewrites) {
        if (!node.body_one_way || node.captures || node.stays_in_place ||
            node.kind == NODE::KIND::OPTION)
            return;
        if (recurses_) return;
        std::string name = "d" + std::to_string(++define_copies_);
        std::string copy =
            "(?(DEFINE)(?<" + name + ">(?" + option_flags(node.options) + ":" + body + ")))";
        rewrites.push_back(
            {"call of a DEFINE copy", &node, text, "(?&" + name + ")" + node.quantifier, copy});
    }

    static std::string option_flags(const OPTIONS& options) {
        std::string on;
        std::string off;
        (options.caseless ? on : off) += 'i';
        (options.dotall ? on : off) += 's';
        (options.multiline ? on : off) += 'm';
        return on + (off.empty() ? "" : "-" + off);
    }

    static void add_caseless_rewrite(const NODE& node, std::vector<REWRITE>& rewrites) {
        std::string spelt;
        if (node.kind == NODE::KIND::CLASS) spelt = spelt_in_both_cases(node);
        if (node.kind == NODE::KIND::LITERAL && node.letter != 0)
            spelt = std::string("[") + node.letter + other_case(node.letter) + "]";
        if (spelt.empty()) return;
        rewrites.push_back({"caseless spelt out", &node, "(?i:" + node.text + ")" + node.quantifier,
                            spelt + node.quantifier, ""});
    }

    // 7: (*THEN) after the start of a branch that matches one way, in a
    // branch of a group of alternatives, an assertion or the whole pattern.
    void add_then_rewrites(const NODE& node, std::vector<REWRITE>& rewrites) {
        bool alternatives = node.kind == NODE::KIND::ROOT || node.kind == NODE::KIND::LOOKAROUND ||
                            (node.kind == NODE::KIND::GROUP && node.branches.size() > 1);
        if (!alternatives) return;
        size_t branch = below(node.branches.size());
        const std::vector<NODE>& items = node.branches[branch];
        size_t one_way_start = 0;
        while (one_way_start < items.size() && items[one_way_start].one_way) ++one_way_start;
        NODE with_then = node;
        NODE then_verb = atom(NODE::KIND::VERB, "(*THEN)", "", true);
        auto& changed = with_then.branches[branch];
        changed.insert(changed.begin() + static_cast<ptrdiff_t>(below(one_way_start + 1)),
                       then_verb);
        rewrites.push_back({"(*THEN) before the next alternative", &node,
                            rendered(node, nullptr, ""), rendered(with_then, nullptr, ""), ""});
    }

    // ---- Texts ----

    // The text of `node`, with `target` written as `replacement`.
    static std::string rendered(const NODE& node, const NODE* target,
                                const std::string& replacement) {
        if (&node == target) return replacement;
        if (node.kind == NODE::KIND::ROOT) return branches_text(node, target, replacement);
        return body_text(node, target, replacement) + node.quantifier;
    }

    static std::string body_text(const NODE& node, const NODE* target = nullptr,
                                 const std::string& replacement = "") {
        if (node.branches.empty() && node.kind != NODE::KIND::GROUP &&
            node.kind != NODE::KIND::LOOKAROUND && node.kind != NODE::KIND::CONDITION)
            return node.text;
        std::string test;
        for (const NODE& assertion : node.test) test += rendered(assertion, target, replacement);
        return node.text + test + branches_text(node, target, replacement) + ")";
    }

    static std::string branches_text(const NODE& node, const NODE* target,
                                     const std::string& replacement) {
        std::string text;
        for (size_t i = 0; i < node.branches.size(); ++i) {
            if (i > 0) text += "|";
            for (const NODE& item : node.branches[i]) text += rendered(item, target, replacement);
        }
        return text;
    }

    // ---- Subjects ----

    // The sample, cut, changed, doubled, followed by its first byte (where a
    // repeat's next iteration begins and fails) or surrounded, or bytes at
    // random.
    std::string subject_around(const std::string& sample) {
        size_t kind = below(10);
        if (kind == 0) return "";
        if (kind == 1) return noise(below(8));
        std::string subject = noise(below(3)) + sample + noise(below(3));
        if (kind == 2 && !subject.empty()) subject[below(subject.size())] = noise(1)[0];
        if (kind == 3 && !subject.empty()) subject.erase(below(subject.size()), 1);
        if (kind == 4) subject += sample;
        if (kind == 5) subject += sample.substr(0, 1);
        return subject.substr(0, 40);
    }

    // `count` bytes, most of them of those the patterns name.
    std::string noise(size_t count) {
        static const std::string common = "abcxABX01-_ !\n";
        std::string bytes;
        while (bytes.size() < count)
            bytes += below(10) < 9 ? common[below(common.size())]
                                   : static_cast<char>(0x80 + below(0x80));
        return bytes;
    }

    // A byte as the escape "\\xhh".
    static std::string escaped(char byte) {
        char text[5];
        std::snprintf(text, sizeof text, "\\x%02x",
                      static_cast<unsigned>(static_cast<uint8_t>(byte)));
        return text;
    }

    // `form` with its "%" replaced by `name`.
    static std::string named(const std::string& form, const std::string& name) {
        size_t at = form.find('%');
        return form.substr(0, at) + name + form.substr(at + 1);
    }

    RANDOM_CHOICES random_;
    // The number the next capturing group gets.
    int next_number_ = 1;
    int max_reference_ = 0;
    // By group number: its name (empty for none) and its sample.
    std::vector<std::string> names_;
    std::vector<std::string> samples_;
    std::vector<bool> closed_;
    std::vector<OPEN_GROUP> open_groups_;
    OPTIONS options_;
    // Whether the branch being made has consumed a byte before this point.
    bool consumed_ = false;
    bool ends_or_moves_search_ = false;
    // Whether a call of the whole pattern or of a group around it was made.
    bool recurses_ = false;
    bool in_lookbehind_ = false;
    bool in_branch_reset_ = false;
    // Whether the repeat that a back reference reads after it is being made.
    bool reading_back_ = false;
    int define_copies_ = 0;
};

}  // namespace vestra::test_support
