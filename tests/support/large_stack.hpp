// Runs test work on a thread of its own with a stack of a chosen size, to
// see how deep recursion behaves on a small stack or fits on a large one.
#pragma once

#include <gtest/gtest.h>
#include <pthread.h>

#include <cstddef>
#include <functional>

namespace vestra::test_support {

// Runs `work` on a new thread whose stack holds `stack_bytes`, and waits
// for it.
inline void run_on_stack(size_t stack_bytes, const std::function<void()>& work) {
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, stack_bytes);
    auto start = [](void* task) -> void* {
        (*static_cast<const std::function<void()>*>(task))();
        return nullptr;
    };
    pthread_t thread;
    int created =
        pthread_create(&thread, &attributes, start, const_cast<std::function<void()>*>(&work));
    pthread_attr_destroy(&attributes);
    ASSERT_EQ(created, 0) << "no thread with a stack of " << stack_bytes << " bytes";
    pthread_join(thread, nullptr);
}

}  // namespace vestra::test_support
