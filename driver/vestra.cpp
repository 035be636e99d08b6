/*
 * Compiles a pattern given on the command line, matches it once against a subject and prints the
 * outcome. VESTRA::make checks the arguments and compiles, then match_and_report runs the matcher
 * and passes the filled offsets to report_match, which has pair_text cut each substring out of the
 * subject. Usage, compile and matching errors are printed and the call returns normally, whereas a
 * failed write throws.
 */
#include "driver/vestra.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "compiler/compile_entry.hpp"
#include "matcher/execute_match.hpp"
#include "memory/mv_address_array.hpp"
#include "memory/mv_utilities.hpp"
#include "platform/errors.hpp"

namespace vestra {

namespace {

constexpr const char* VECTOR_TOO_SMALL_WARNING =
    "\nWARNING: There was not enough space in the offset vector to save all captured "
    "substrings!\n\n";

// Each report line reaches standard output whole, in one write; a report
// that cannot be written ends the run, which must not claim success.
void write_line(const std::string& line) {
    // A short write shows at once, but buffered output may fail only when flushed, so both results
    // are tested.
    if (std::fwrite(line.data(), 1, line.size(), stdout) != line.size() ||
        std::fflush(stdout) != 0) {
        // Saved before the message is built, because the string work may itself change errno.
        int reason = errno;
        throw SYSTEM_REFUSAL(std::string("cannot write the report: ") + std::strerror(reason));
    }
}

// The subject text of pair `pair`; empty for an unset pair or one whose
// offsets do not lie within the subject.
std::string pair_text(const std::string& subject, const MV_INTEGER_32_ARRAY& offsets,
                      int32_t pair) {
    int32_t start = offsets.item_at(2 * pair);
    int32_t end = offsets.item_at(2 * pair + 1);
    auto length = static_cast<int32_t>(subject.size());
    // With the subject "abc", offsets 1 and 3 give "bc", while 2 and 2, or 1 and 5, give an empty
    // text; a range past the end is dropped whole, not clipped.
    if (start < 0 || start >= end || end > length) return "";
    return subject.substr(static_cast<size_t>(start), static_cast<size_t>(end - start));
}

void report_match(const std::string& subject, const MV_INTEGER_32_ARRAY& offsets, int32_t pairs) {
    write_line("Matched area: " + pair_text(subject, offsets, 0) + "\n");
    // Pair 0 is the whole match and is counted in `pairs`, so 3 pairs are reported as 2 captured
    // substrings.
    if (pairs < 2) return;
    write_line(std::to_string(pairs - 1) + " captured substring(s):\n");
    for (int32_t pair = 1; pair < pairs; ++pair)
        write_line("- " + std::to_string(pair) + ": " + pair_text(subject, offsets, pair) + "\n");
}

void match_and_report(MV_CLASS_POINTER<PD_COMPILED_PATTERN> compiled_pattern,
                      const std::string& subject) {
    auto offsets = MV_INTEGER_32_ARRAY::make_with_dimensions({VESTRA::REPORT_VECTOR_SIZE});
    int32_t vector_size = offsets.byte_count() / 4;
    auto extra_block = MV_CLASS_POINTER<PD_VESTRA_EXTRA>::make_null();
    MV_INTEGER_8_ARRAY subject_bytes = MV_UTILITIES::to_c_char_array(subject);
    int32_t rc = P_VESTRA_EXEC_STATIC::execute_match(
        compiled_pattern, extra_block, MV_NATURAL_8_POINTER::make_from_other(subject_bytes),
        static_cast<int32_t>(subject.size()), 0, 0, offsets, vector_size);
    if (rc == EXEC_NO_MATCH) {
        write_line("No matches :-(\n");
    } else if (rc < EXEC_NO_MATCH) {
        write_line("Matching error: " + std::to_string(rc) + "\n");
    } else {
        if (rc == EXEC_VECTOR_TOO_SMALL) {
            write_line(VECTOR_TOO_SMALL_WARNING);
            // The matcher gives no usable count here, so the most pairs the vector can hold is
            // taken. Each pair is allotted three cells, though its offsets use two: 30 cells would
            // give 10 pairs, read from the first 20.
            rc = vector_size / 3;
        }
        report_match(subject, offsets, rc);
    }
}

// Keeps the compiled pattern until the report is done, and releases it
// however the report ends: a report that cannot be written ends it early.
class PATTERN_RELEASE {
public:
    explicit PATTERN_RELEASE(MV_CLASS_POINTER<PD_COMPILED_PATTERN> compiled_pattern)
        : compiled_pattern_(compiled_pattern) {}
    // A copy would free the same pattern a second time.
    PATTERN_RELEASE(const PATTERN_RELEASE&) = delete;
    PATTERN_RELEASE& operator=(const PATTERN_RELEASE&) = delete;
    ~PATTERN_RELEASE() { MV_UTILITIES::free_c_memory(compiled_pattern_); }

private:
    MV_CLASS_POINTER<PD_COMPILED_PATTERN> compiled_pattern_;
};

}  // namespace

void VESTRA::make(const std::vector<std::string>& arguments) {
    if (arguments.size() != 3) {
        // The list may lack even the program name, and front() on an empty vector is undefined.
        std::string name = arguments.empty() ? "" : arguments.front();
        write_line("Usage: " + name + " pattern subject\n");
        return;
    }
    const std::string& pattern = arguments[1];
    const std::string& subject = arguments[2];
    auto error_text_cell = MV_POINTER_ARRAY<MV_INTEGER_8_POINTER>::make_with_dimensions({1});
    auto error_offset_cell = MV_INTEGER_32_ARRAY::make_with_dimensions({1});
    MV_INTEGER_8_ARRAY pattern_bytes = MV_UTILITIES::to_c_char_array(pattern);
    auto tables = MV_NATURAL_8_POINTER::make_null();
    MV_CLASS_POINTER<PD_COMPILED_PATTERN> compiled_pattern =
        P_VESTRA_COMPILE_STATIC::compile_pattern(pattern_bytes, 0, error_text_cell,
                                                 error_offset_cell, tables);
    if (compiled_pattern.is_null()) {
        write_line("Pattern compilation failed at offset " +
                   std::to_string(error_offset_cell.item()) + ": " +
                   MV_UTILITIES::string_from_c(error_text_cell.item()) + "\n");
        return;
    }
    // Declared only once the pattern is known to be non-null, and in this scope, so that the
    // release comes after match_and_report has returned or thrown.
    PATTERN_RELEASE release(compiled_pattern);
    match_and_report(compiled_pattern, subject);
}

}  // namespace vestra
