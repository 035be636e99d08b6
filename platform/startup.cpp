#include "platform/startup.hpp"

#include <cxxabi.h>
#include <execinfo.h>
#include <malloc.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <string>

#include "platform/errors.hpp"
#include "platform/machine_stack.hpp"

namespace vestra {
namespace {

constexpr std::size_t GIB = std::size_t{1} << 30;
constexpr std::size_t MIB = std::size_t{1} << 20;
// Tried in turn until the system grants one.
constexpr std::size_t STACK_SIZES[] = {8 * GIB, 1 * GIB, 256 * MIB, 64 * MIB};

struct ROOT_RUN {
    const std::function<void()>* root;
    // The most the root's stack may take of the address space.
    std::size_t stack_share;
    const void* stack_lowest;
    std::size_t stack_size;
    std::exception_ptr escaped;
};

void run_root(ROOT_RUN& run) {
    try {
        MACHINE_STACK::limit_stack_growth(run.stack_share);
        (*run.root)();
    } catch (...) {
        run.escaped = std::current_exception();
    }
}

void* root_thread(void* argument) {
    auto& run = *static_cast<ROOT_RUN*>(argument);
    MACHINE_STACK::set_stack_bounds(run.stack_lowest, run.stack_size);
    run_root(run);
    return nullptr;
}

std::size_t page_size() { return static_cast<std::size_t>(sysconf(_SC_PAGESIZE)); }

// A reserved, not committed, block for a stack, its lowest page a guard.
void* reserve_stack(std::size_t size) {
    void* block = mmap(nullptr, size, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_STACK, -1, 0);
    if (block == MAP_FAILED) return nullptr;
    mprotect(block, page_size(), PROT_NONE);
    return block;
}

bool run_on_thread(ROOT_RUN& run, void* stack, std::size_t size) {
    std::size_t guard = page_size();
    run.stack_lowest = static_cast<char*>(stack) + guard;
    run.stack_size = size - guard;
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_t thread;
    bool started = pthread_attr_setstack(&attributes, stack, size) == 0 &&
                   pthread_create(&thread, &attributes, root_thread, &run) == 0;
    pthread_attr_destroy(&attributes);
    if (started) pthread_join(thread, nullptr);
    return started;
}

// The address space the process maps now, as an address-space limit counts
// it; 0 when the system does not say.
std::size_t address_space_in_use() {
    std::FILE* statm = std::fopen("/proc/self/statm", "r");
    if (statm == nullptr) return 0;
    unsigned long pages = 0;
    bool known = std::fscanf(statm, "%lu", &pages) == 1;
    std::fclose(statm);
    return known ? pages * page_size() : 0;
}

// What the address-space limit leaves the run; without a limit, no bound.
std::size_t address_space_left() {
    rlimit limit;
    if (getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return SIZE_MAX;
    std::size_t in_use = address_space_in_use();
    return limit.rlim_cur > in_use ? limit.rlim_cur - in_use : 0;
}

// Runs root on the largest stack the system grants; on the calling thread
// if it grants none. The stack takes at most half of what an address-space
// limit leaves, so that the heap keeps the other half.
void run_with_large_stack(ROOT_RUN& run) {
    // The root thread allocates from the main heap: a heap of its own would
    // reserve 64 MiB of address space that a limit may not spare.
    mallopt(M_ARENA_MAX, 1);
    run.stack_share = address_space_left() / 2;
    for (std::size_t size : STACK_SIZES) {
        if (size > run.stack_share) continue;
        void* stack = reserve_stack(size);
        if (stack == nullptr) continue;
        bool ran = run_on_thread(run, stack, size);
        munmap(stack, size);
        if (ran) return;
    }
    // The calling thread's stack grows into the same limited address space.
    run_root(run);
}

// A demangled function name without its parameter list: the name is what a
// reader of the report needs, the full signature only buries it.
std::string without_parameters(const std::string& function) {
    int template_depth = 0;
    for (std::size_t i = 0; i < function.size(); ++i) {
        char c = function[i];
        if (c == '<') ++template_depth;
        if (c == '>') --template_depth;
        if (c == '(' && template_depth == 0 && i > 0) return function.substr(0, i);
    }
    return function;
}

// One frame as the system names it ("module(symbol+offset) [address]"): its
// function's C++ name, or the raw text when it has no symbol.
std::string frame_name(const char* symbol) {
    std::string text(symbol);
    std::size_t open = text.find('(');
    std::size_t plus = text.find('+', open);
    if (open == std::string::npos || plus == std::string::npos || plus == open + 1) return text;
    std::string mangled = text.substr(open + 1, plus - open - 1);
    int status = 0;
    char* demangled = abi::__cxa_demangle(mangled.c_str(), nullptr, nullptr, &status);
    if (status != 0) return text;
    std::string name = without_parameters(demangled);
    std::free(demangled);
    return name;
}

// The frames of the error's own construction are left out: the report
// starts at the call that raised it.
bool is_error_construction(const std::string& frame) {
    return frame.find("VESTRA_ERROR::VESTRA_ERROR") != std::string::npos;
}

void report_failed_calls(const VESTRA_ERROR& error) {
    char** symbols = backtrace_symbols(error.failed_calls(), error.failed_call_count());
    if (symbols == nullptr) return;
    for (int i = 0; i < error.failed_call_count(); ++i) {
        std::string frame = frame_name(symbols[i]);
        if (!is_error_construction(frame)) std::fprintf(stderr, "    %s\n", frame.c_str());
    }
    std::free(symbols);
}

// The innermost entry names the error; a system error also lists the calls
// that were active when it was made.
void report_escaped(const std::exception_ptr& escaped) {
    try {
        std::rethrow_exception(escaped);
    } catch (const VESTRA_ERROR& error) {
        std::fprintf(stderr, "%s: %s\n", error.kind(), error.what());
        report_failed_calls(error);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
    } catch (...) {
        std::fprintf(stderr, "An unknown error.\n");
    }
}

// A refusal of the system is told in one line; true when `escaped` is one.
bool report_refusal(const char* program_name, const std::exception_ptr& escaped) {
    try {
        std::rethrow_exception(escaped);
    } catch (const SYSTEM_REFUSAL& refusal) {
        std::fprintf(stderr, "%s: %s\n", program_name, refusal.what());
        return true;
    } catch (...) {
        return false;
    }
}

constinit const char* running_program_name = "";

// Ends the run when memory runs out, at once: the exception that would
// carry the news may need memory itself, and there is none to be had.
[[noreturn]] void end_for_want_of_memory() {
    std::fflush(stdout);
    std::fprintf(stderr, "%s: out of memory\n", running_program_name);
    _exit(1);
}

}  // namespace

int run_program(const char* program_name, const std::function<void()>& root) {
    running_program_name = program_name;
    std::set_new_handler(end_for_want_of_memory);
    ROOT_RUN run{&root, SIZE_MAX, nullptr, 0, nullptr};
    run_with_large_stack(run);
    if (!run.escaped) return 0;
    std::fflush(stdout);
    if (!report_refusal(program_name, run.escaped)) {
        std::fprintf(stderr, "\n%s: system execution failed.\n", program_name);
        report_escaped(run.escaped);
    }
    std::fflush(stderr);
    return 1;
}

}  // namespace vestra
