#include "platform/startup.hpp"

#include <cxxabi.h>
#include <execinfo.h>
#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <iostream>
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
    const void* stack_lowest;
    std::size_t stack_size;
    std::exception_ptr escaped;
};

void run_root(ROOT_RUN& run) {
    try {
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

// A reserved, not committed, block for a stack, its lowest page a guard.
void* reserve_stack(std::size_t size) {
    void* block = mmap(nullptr, size, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_STACK, -1, 0);
    if (block == MAP_FAILED) return nullptr;
    mprotect(block, static_cast<std::size_t>(sysconf(_SC_PAGESIZE)), PROT_NONE);
    return block;
}

bool run_on_thread(ROOT_RUN& run, void* stack, std::size_t size) {
    std::size_t guard = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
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

// Runs root on the largest stack the system grants; on the calling thread
// if it grants none.
void run_with_large_stack(ROOT_RUN& run) {
    for (std::size_t size : STACK_SIZES) {
        void* stack = reserve_stack(size);
        if (stack == nullptr) continue;
        bool ran = run_on_thread(run, stack, size);
        munmap(stack, size);
        if (ran) return;
    }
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

}  // namespace

int run_program(const char* program_name, const std::function<void()>& root) {
    ROOT_RUN run{&root, nullptr, 0, nullptr};
    run_with_large_stack(run);
    if (!run.escaped) return 0;
    std::cout.flush();
    std::fflush(stdout);
    if (!report_refusal(program_name, run.escaped)) {
        std::fprintf(stderr, "\n%s: system execution failed.\n", program_name);
        report_escaped(run.escaped);
    }
    std::fflush(stderr);
    return 1;
}

}  // namespace vestra
