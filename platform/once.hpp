// Computed-once values: the first result, or the first error, is kept and
// handed out by every later call, for the whole process. There is no lock:
// first calls made from two threads at once are not safe. Tested by
// tests/platform/once_test.cpp.
#pragma once

#include <exception>
#include <optional>
#include <utility>

namespace vestra {

// Holds the outcome of the first call of `compute`. Declare one as a
// function-local static: `static ONCE<T> cell; return cell.get([]{...});`.
template <class T>
class ONCE {
public:
    template <class Compute>
    const T& get(Compute&& compute) {
        if (value_) return *value_;
        if (error_) std::rethrow_exception(error_);
        try {
            value_.emplace(std::forward<Compute>(compute)());
        } catch (...) {
            error_ = std::current_exception();
            throw;
        }
        return *value_;
    }

    bool is_computed() const { return value_.has_value() || error_ != nullptr; }

private:
    std::optional<T> value_;
    std::exception_ptr error_;
};

// The variant that publishes its value before finishing it: `start` makes
// the value and it is visible to calls made while `finish` runs on it.
// A record class's structure works this way, so that a request made during
// its own layout pass sees it with size 0.
template <class T>
class ONCE_PUBLISHED {
public:
    template <class Start, class Finish>
    T& get(Start&& start, Finish&& finish) {
        if (value_) {
            if (error_) std::rethrow_exception(error_);
            return *value_;
        }
        value_.emplace(std::forward<Start>(start)());
        try {
            std::forward<Finish>(finish)(*value_);
        } catch (...) {
            error_ = std::current_exception();
            throw;
        }
        return *value_;
    }

private:
    std::optional<T> value_;
    std::exception_ptr error_;
};

}  // namespace vestra
