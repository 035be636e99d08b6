// The forward group lookup over pattern texts: it must number groups as the
// compiler does, whatever the text around them holds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "compiler/forward_group_lookup.hpp"
#include "memory/mv_array.hpp"
#include "memory/mv_utilities.hpp"
#include "records/compiled_pattern_format.hpp"
#include "tests/compiler/compile_data_fixture.hpp"
#include "tests/support/large_stack.hpp"

namespace vestra {
namespace {

using P_VESTRA_COMPILE_STATIC::find_group_in_pattern;
using P_VESTRA_COMPILE_STATIC::FORWARD_GROUP_INDEX;

// A search by name when `name` is not empty, else by `number`.
struct LOOKUP_CASE {
    std::string pattern;
    std::string name;
    int32_t number;
    int32_t found;
    uint32_t options = 0;
};

class ForwardLookup : public test_support::CompileDataTest {
protected:
    int32_t look_up(const LOOKUP_CASE& c) {
        set_up_compile_data(c.pattern);
        data().set_external_options(static_cast<int32_t>(c.options));
        return search(c.name, c.number);
    }

    // On the compile data as it stands: by `name` unless it is empty.
    int32_t search(const std::string& name, int32_t number) {
        if (name.empty())
            return find_group_in_pattern(compile_data_, MV_NATURAL_8_POINTER::make_null(), number,
                                         0);
        name_ = MV_UTILITIES::to_c_char_array(name);
        return find_group_in_pattern(compile_data_, MV_NATURAL_8_POINTER::make_from_other(name_),
                                     static_cast<int32_t>(name.size()), 0);
    }

    void expect_all(std::initializer_list<LOOKUP_CASE> cases) {
        for (const LOOKUP_CASE& c : cases) {
            EXPECT_EQ(look_up(c), c.found) << c.pattern << " looking for "
                                           << (c.name.empty() ? std::to_string(c.number) : c.name);
        }
    }

    MV_INTEGER_8_ARRAY name_;
};

TEST_F(ForwardLookup, NumbersGroupsAsTheCompilerDoes) {
    expect_all({
        {"(a)(?<n>b)(c)", "n", 0, 2},
        {"(a)(?<n>b)(c)", "", 3, 3},
        {"(a)(?<n>b)(c)", "", 4, -1},
        {"(a)(?<n>b)(c)", "m", 0, -1},
        {"(?:a)(b)", "", 1, 1},
        {"(?=x)(?<!y)(?#c)(*MARK:z)(?>a)(?|b)(?i:c)(?C1)(?1)(?-1)(?+1)(?&q)(?R)(?"
         "P=q)(?P>q)(d)",
         "", 1, 1},
        {"(?<ab>x)", "a", 0, -1},
        {"(?'a'x)", "a", 0, 1},
        {"(?P<a>x)", "a", 0, 1},
        {"(?&a)(?<a", "a", 0, -1},
        {"(?|(a)|(b)(c))(d)", "", 2, 2},
        {"(?|(a)|(b)(c))(?<d>d)", "d", 0, 3},
        {"(?|(a)|(b))(?<c>c)", "c", 0, 2},
        {"(?(1)(a)|(b))(?<n>x)", "n", 0, 3},
        {"(?(?=(x))y)(?<n>z)", "n", 0, 2},
        {"(?(?<m>x)y)(?<n>z)", "n", 0, 2},
        {"(a)(?<n>b)", "n", 0, 1, OPT_EXPLICIT_CAPTURE},
    });
}

// What the compiler reads as one item must not open or close a group here:
// a verb's argument, "\c" and its character, a class with a "]" member or a
// POSIX item, quoted text.
TEST_F(ForwardLookup, FollowsTheCompilersLexicalRules) {
    expect_all({
        {"(*:()(?&n)(?<n>a)(b)", "n", 0, 1},
        {"(*MARK:a\\)(?<n>b)", "n", 0, 1},
        {"(*)(?<n>a)", "n", 0, 2},
        {"\\((?<n>a)", "n", 0, 1},
        {"\\c((?<n>a)", "n", 0, 1},
        {"[\\c](](?<n>a)", "n", 0, 1},
        {"[(](?<n>a)", "n", 0, 1},
        {"[](a)](?<n>x)", "n", 0, 1},
        {"[^]()](?<n>x)", "n", 0, 1},
        {"[](a)(?<n>x)", "n", 0, 2, OPT_JSCRIPT_COMPAT},
        {"[[:alpha:](](?<n>a)", "n", 0, 1},
        {"[[:x[:alpha:](](?<n>a)", "n", 0, 1},
        {"[[:alpha](?<n>a)", "n", 0, 1},
        {"[\\Q](\\E](?<n>a)", "n", 0, 1},
        {"\\Q(\\E(?<n>a)", "n", 0, 1},
        {"\\Q((?<n>a)", "n", 0, -1},
    });
}

// Free spacing holds where the compile options or an option setting put it:
// to the end of the enclosing group, across its later alternatives.
TEST_F(ForwardLookup, FollowsTheFreeSpacingSettingInForce) {
    expect_all({
        {"#(\n(?<n>a)", "n", 0, 2},
        {"#(\n(?<n>a)", "n", 0, 1, OPT_FREE_SPACING},
        {"(?x)# (\n(?<n>a)", "n", 0, 1},
        {"(?&n)(?x)#(\n(?<n>a)", "n", 0, 1},
        {"(?x)(?-x)#((?<n>a)", "n", 0, 2},
        {"(?x:a)#((?<n>b)", "n", 0, 2},
        {"((?x))#((?<n>b)", "n", 0, 3},
        {"(?x)a|#(\n(?<n>b)", "n", 0, 1},
        {"(?-x)#((?<n>a)", "n", 0, 2, OPT_FREE_SPACING},
        {"(?x)[#(](?<n>a)", "n", 0, 1},
        {"(?x)\\#((?<n>a)", "n", 0, 2},
    });
}

TEST_F(ForwardLookup, CommentsEndAtTheNewlineOfTheConvention) {
    struct CASE {
        int32_t nltype;
        int32_t found;
    } cases[] = {{NEWLINE_TYPE_FIXED, -1}, {NEWLINE_TYPE_ANY, 1}, {NEWLINE_TYPE_ANYCRLF, 1}};
    for (const CASE& c : cases) {
        set_up_compile_data("(?x)#(\r(?<n>a)");
        data().set_nltype(c.nltype);
        EXPECT_EQ(search("n", 0), c.found) << c.nltype;
    }
}

// The length pass moves `end_pattern` to the reference; the text beyond is
// still read item by item, so both passes find the same number.
TEST_F(ForwardLookup, ReadsBeyondAMovedEnd) {
    for (const std::string pattern : {"\\k<n>[(](?<n>a)", "(?&n)(?<n>a)"}) {
        set_up_compile_data(pattern);
        data().set_end_pattern(pattern_text().plus(5));
        EXPECT_EQ(search("n", 0), 1) << pattern;
    }
}

std::string repeated(const std::string& piece, int32_t times) {
    std::string text;
    for (int32_t i = 0; i < times; ++i) text += piece;
    return text;
}

// Deep nesting and long comments are walked without the machine stack.
TEST_F(ForwardLookup, DeepNestingOnASmallStack) {
    const int32_t depth = 100000;
    LOOKUP_CASE cases[] = {
        {"(?&n)(?x)#" + repeated("(", depth) + "\n(?<n>a)", "n", 0, 1},
        {repeated("(", depth) + "(?<n>a)" + repeated(")", depth), "n", 0, depth + 1},
        {repeated("(?|(a)|", depth) + "(?<n>b)", "n", 0, 1},
    };
    for (const LOOKUP_CASE& c : cases) {
        int32_t found = 0;
        test_support::run_on_stack(size_t{256} << 10, [&] { found = look_up(c); });
        EXPECT_EQ(found, c.found) << c.pattern.substr(0, 20);
    }
}

// The pattern of a fuzz seed: its bytes up to the first 0.
std::string seed_pattern(const std::filesystem::path& seed) {
    std::ifstream in(seed, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return bytes.substr(0, bytes.find('\0'));
}

// What a pattern's references may look up: its runs of word characters as
// names, and numbers from 0 to past its parentheses.
std::vector<LOOKUP_CASE> lookups_in(const std::string& pattern) {
    const size_t most_names = 32;
    std::set<std::string> names;
    std::string word;
    for (char c : pattern + " ") {
        bool is_word = std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_';
        if (is_word) word += c;
        if (!is_word && !word.empty() && names.size() < most_names) names.insert(word);
        if (!is_word) word.clear();
    }
    std::vector<LOOKUP_CASE> lookups;
    for (const std::string& name : names) lookups.push_back({pattern, name, 0, 0});
    auto parentheses = std::count(pattern.begin(), pattern.end(), '(');
    for (int32_t number = 0; number <= std::min<int32_t>(parentheses, 30) + 2; ++number)
        lookups.push_back({pattern, "", number, 0});
    return lookups;
}

// The settings a text is read under: the start options and the newline.
struct READING {
    uint32_t options;
    int32_t nltype;
};

// With an index kept, each lookup over every pattern of the fuzz seeds
// gives what a walk of its own gives: in any order, again, and with the
// settings changed in between.
TEST_F(ForwardLookup, AnIndexAnswersAsAWalkOfItsOwn) {
    const READING readings[] = {{0, NEWLINE_TYPE_FIXED},
                                {OPT_FREE_SPACING, NEWLINE_TYPE_ANY},
                                {OPT_EXPLICIT_CAPTURE | OPT_FREE_SPACING, NEWLINE_TYPE_FIXED}};
    const auto corpus =
        std::filesystem::path(__FILE__).parent_path().parent_path() / "fuzz" / "corpus";
    int32_t patterns = 0;
    for (const auto& seed : std::filesystem::directory_iterator(corpus)) {
        std::string pattern = seed_pattern(seed.path());
        set_up_compile_data(pattern);
        std::vector<LOOKUP_CASE> lookups = lookups_in(pattern);
        std::vector<std::vector<int32_t>> walked;
        for (const READING& reading : readings) {
            data().set_external_options(static_cast<int32_t>(reading.options));
            data().set_nltype(reading.nltype);
            walked.emplace_back();
            for (const LOOKUP_CASE& c : lookups) walked.back().push_back(search(c.name, c.number));
        }
        FORWARD_GROUP_INDEX index;
        for (int32_t round = 0; round < 2; ++round) {
            for (size_t r = 0; r < std::size(readings); ++r) {
                data().set_external_options(static_cast<int32_t>(readings[r].options));
                data().set_nltype(readings[r].nltype);
                for (size_t k = 0; k < lookups.size(); ++k) {
                    size_t i = round == 0 ? lookups.size() - 1 - k : k;
                    EXPECT_EQ(search(lookups[i].name, lookups[i].number), walked[r][i])
                        << seed.path().filename() << " reading " << r << " looking for "
                        << (lookups[i].name.empty() ? std::to_string(lookups[i].number)
                                                    : lookups[i].name);
                }
            }
        }
        ++patterns;
    }
    EXPECT_GT(patterns, 0) << corpus;
}

}  // namespace
}  // namespace vestra
