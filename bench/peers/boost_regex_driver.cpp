// The benchmark's Boost.Regex peer, shaped like vestra: compile the pattern,
// search once from offset 0 and print the report in vestra's format, so that
// the outputs can be compared byte for byte. Built by bench/compare_engines.sh
// when the library is installed; no user build needs Boost.
#include <boost/regex.hpp>
#include <cstdio>
#include <exception>
#include <string>

namespace {

void write_line(const std::string& line) { std::fwrite(line.data(), 1, line.size(), stdout); }

// vestra reports the groups up to the highest one that took part in the match.
int last_matched_group(const boost::smatch& match) {
    int last = 0;
    for (int group = 1; group < static_cast<int>(match.size()); ++group)
        if (match[group].matched) last = group;
    return last;
}

void report_match(const boost::smatch& match) {
    write_line("Matched area: " + match.str(0) + "\n");
    int last = last_matched_group(match);
    if (last < 1) return;
    write_line(std::to_string(last) + " captured substring(s):\n");
    for (int group = 1; group <= last; ++group)
        write_line("- " + std::to_string(group) + ": " + match.str(group) + "\n");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        write_line(std::string("Usage: ") + (argc > 0 ? argv[0] : "") + " pattern subject\n");
        return 0;
    }
    const std::string subject = argv[2];
    try {
        const boost::regex pattern(argv[1], boost::regex::perl);
        boost::smatch match;
        if (boost::regex_search(subject, match, pattern))
            report_match(match);
        else
            write_line("No matches :-(\n");
    } catch (const std::exception& error) {
        // Compile errors and the library's own complexity limits.
        write_line(std::string("Boost.Regex error: ") + error.what() + "\n");
        return 1;
    }
    return 0;
}
