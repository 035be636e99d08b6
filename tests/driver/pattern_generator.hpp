// Random patterns from the part of the dialect that perl shares, each with
// a text it would match if every choice went the sample's way, and
// subjects built from that text to hit and to miss.
#pragma once

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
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
        uses_space_type_ = false;
        // Perl's search misses matches of a "\\G" past the pattern's start.
        std::string start = chance(5) ? "\\G" : "";
        PIECE whole = alternation(0);
        return {start + whole.text, subject_around(whole.sample)};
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
    };

    struct GROUP {
        std::string name;  // empty for an unnamed group
        std::string sample;
        bool closed = false;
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
            PIECE branch = sequence(depth);
            first.text += "|" + branch.text;
            first.may_be_empty = first.may_be_empty || branch.may_be_empty;
            first.captures = first.captures || branch.captures;
        }
        return first;
    }

    PIECE sequence(int depth) {
        PIECE whole;
        for (size_t items = below(depth == 0 ? 6 : 4); items > 0; --items) {
            PIECE piece = item(depth);
            whole.text += piece.text;
            whole.sample += piece.sample;
            whole.may_be_empty = whole.may_be_empty && piece.may_be_empty;
            whole.captures = whole.captures || piece.captures;
        }
        return whole;
    }

    PIECE item(int depth) {
        size_t kind = below(100);
        if (kind < 8) return anchor();
        if (kind < 11) return option_setting();
        if (kind < 16 && depth < MAX_DEPTH) return lookaround(depth + 1);
        bool capturing = kind >= 80 && kind < 88 && depth < MAX_DEPTH;
        // Perl unsets a group repeated zero times in a later iteration of an
        // enclosing repeat.
        QUANTIFIER quantifier = chosen_quantifier(capturing && repeats_ > 0);
        int repeats = quantifier.text.empty() ? 0 : 1;
        repeats_ += repeats;
        PIECE piece = repeatable(kind, depth);
        repeats_ -= repeats;
        return with_quantifier(piece, quantifier);
    }

    PIECE repeatable(size_t kind, int depth) {
        if (kind < 72) {
            PIECE piece = kind < 50 ? literal() : kind < 62 ? character_class() : character_type();
            piece.may_be_empty = false;
            return piece;
        }
        if (kind < 80) return back_reference();
        if (depth >= MAX_DEPTH) return literal();
        // Perl keeps what a negative lookahead captured before it failed.
        if (kind < 88 && negative_lookaheads_ == 0) return capturing_group(depth + 1);
        return group(depth + 1);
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
            // Never VT, on which the dialects' "\\s" differ.
            auto byte = static_cast<uint8_t>(below(256));
            if (byte == 0x0B) byte = 0x0C;
            return {"\\x" + hex(byte), std::string(1, static_cast<char>(byte))};
        }
        if (kind == 8)
            return any_of<PIECE>({{"\\n", "\n"}, {"\\r", "\r"}, {"\\t", "\t"}, {"\\e", "\x1B"}});
        // Under (?x) perl skips a raw NEL as white space.
        auto byte = static_cast<uint8_t>(0x80 + below(0x80));
        std::string text = byte == 0x85 ? "\\x85" : std::string(1, static_cast<char>(byte));
        return {text, std::string(1, static_cast<char>(byte))};
    }

    PIECE character_class() {
        static const std::vector<std::string> posix = {"alpha", "digit", "space",  "upper", "lower",
                                                       "alnum", "punct", "xdigit", "word",  "blank",
                                                       "cntrl", "graph", "print"};
        bool negated = chance(25);
        std::string text = negated ? "[^" : "[";
        std::string members;
        for (size_t count = 1 + below(3); count > 0; --count) {
            size_t kind = below(7);
            if (kind < 2) {
                char low = "abcAB0"[below(6)];
                auto high = static_cast<char>(low + below(4));
                text += std::string(1, low) + "-" + high;
                members += low;
            } else if (kind < 4) {
                char letter = "abcxyzAB9$"[below(10)];
                text += letter;
                members += letter;
            } else if (kind == 4) {
                // Perl skips a lazy count of a class that no byte matches.
                text +=
                    "[:" + std::string(!negated && chance(20) ? "^" : "") + any_of(posix) + ":]";
                uses_space_type_ = true;
            } else if (kind == 5) {
                text += any_of<std::string>({"\\d", "\\w", "\\s", "\\W", "\\h", "\\v", "\\n"});
                uses_space_type_ = true;
            } else {
                text += "\\x" + hex(static_cast<uint8_t>(0x80 + below(0x40))) + "-\\xff";
            }
        }
        std::string sample = negated || members.empty() ? "" : std::string(1, members[0]);
        return {text + "]", sample};
    }

    PIECE character_type() {
        static const std::vector<PIECE> types = {
            {".", "a"},   {"\\d", "5"},    {"\\D", "x"},  {"\\w", "w"}, {"\\W", "!"},
            {"\\s", " "}, {"\\S", "s"},    {"\\h", "\t"}, {"\\H", "h"}, {"\\v", "\n"},
            {"\\V", "v"}, {"\\R", "\r\n"}, {"\\N", "n"}};
        PIECE type = any_of(types);
        if (type.text == "\\s" || type.text == "\\S") uses_space_type_ = true;
        return type;
    }

    PIECE anchor() {
        return any_of<PIECE>({{"^", ""},
                              {"$", ""},
                              {"\\A", ""},
                              {"\\z", ""},
                              {"\\Z", ""},
                              {"\\b", ""},
                              {"\\B", ""},
                              {lookarounds_ == 0 && repeats_ == 0 ? "\\K" : "\\b", ""}});
    }

    PIECE option_setting() {
        return {
            "(?" + any_of<std::string>({"i", "s", "m", "-i", "-s", "-m", "is", "im-s", "x", "-x"}) +
                ")",
            ""};
    }

    PIECE back_reference() {
        std::vector<size_t> closed;
        for (size_t i = 0; i < groups_.size(); ++i)
            if (groups_[i].closed) closed.push_back(i);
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
        PIECE inner = alternation(depth);
        return {opening + inner.text + ")", inner.sample, inner.may_be_empty, inner.captures,
                inner.captures};
    }

    PIECE capturing_group(int depth) {
        size_t index = groups_.size();
        groups_.push_back({});
        std::string opening = "(";
        if (chance(30)) {
            groups_[index].name = "n" + std::to_string(index + 1);
            opening =
                with_name(any_of<std::string>({"(?<%>", "(?'%'", "(?P<%>"}), groups_[index].name);
        }
        PIECE inner = alternation(depth);
        groups_[index].sample = inner.sample;
        groups_[index].closed = true;
        return {opening + inner.text + ")", inner.sample, inner.may_be_empty, true, inner.captures};
    }

    // Lookbehind holds branches of one fixed length each.
    PIECE lookaround(int depth) {
        if (chance(50)) {
            bool negative = chance(50);
            ++lookarounds_;
            negative_lookaheads_ += negative;
            PIECE inner = alternation(depth);
            --lookarounds_;
            negative_lookaheads_ -= negative;
            // Perl's start-of-match study misreads a lookahead whose body
            // may match nothing.
            if (!negative && inner.may_be_empty) return {};
            return {(negative ? "(?!" : "(?=") + inner.text + ")", ""};
        }
        std::string text = any_of<std::string>({"(?<=", "(?<!"});
        for (int branches = 1 + static_cast<int>(below(2)); branches > 0; --branches) {
            for (size_t items = 1 + below(2); items > 0; --items) {
                PIECE piece = below(3) == 0 ? character_type() : literal();
                if (piece.text == "\\R") piece.text = "\\n";
                text += piece.text;
            }
            text += branches > 1 ? "|" : "";
        }
        return {text + ")", ""};
    }

    static constexpr size_t UNLIMITED = SIZE_MAX;

    struct QUANTIFIER {
        std::string text;
        size_t low = 1;
        size_t high = 1;
    };

    QUANTIFIER chosen_quantifier(bool needs_an_iteration) {
        if (!chance(30)) return {};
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

    // Perl gives back no single line break of a repeated "\\R", and its
    // lazy repeat of one skips the start where a CR LF begins. Of a
    // repeat whose iteration may match nothing, perl stops a counted one
    // there, keeps captures of iterations given back, and vestra's
    // possessive one goes on past it: such repeats are left out. Of a lazy
    // repeat, or of groups within the repeated one, perl keeps captures of
    // iterations given back.
    PIECE with_quantifier(PIECE piece, const QUANTIFIER& quantifier) {
        if (quantifier.text.empty() || piece.text == "\\R") return piece;
        if ((piece.may_be_empty || piece.nested_captures) && quantifier.high > 1) return piece;
        std::string text = quantifier.text;
        bool has_line_break = piece.text.find("\\R") != std::string::npos;
        bool lazy_differs = has_line_break || (piece.captures && quantifier.high > 1);
        if (lazy_differs && text.back() == '?') text.pop_back();
        size_t times = std::min(quantifier.high, quantifier.low + below(2));
        std::string sample;
        for (size_t i = 0; i < times; ++i) sample += piece.sample;
        return {piece.text + text, sample, piece.may_be_empty || quantifier.low == 0,
                piece.captures};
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
    // How many repeats the piece being made is in: perl keeps a "\\K" of
    // an iteration that was given back.
    int repeats_ = 0;
    // How many lookarounds the piece being made is in: perl refuses "\K"
    // within them.
    int lookarounds_ = 0;
    int negative_lookaheads_ = 0;
    // Whether "\s", "\S" or a class that may hold them is in the pattern:
    // the two dialects disagree on whether VT is white space for them.
    bool uses_space_type_ = false;
};

}  // namespace vestra::test_support
