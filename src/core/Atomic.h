#pragma once
// A box around one value that any thread may read and write; every access takes the box's own lock, so a
// read never sees a half-written value. A read followed by a write is two steps: use mutate() when the new
// value depends on the old one.
#include <mutex>
#include <utility>

template <class T> class Atomic {
public:
    Atomic() = default;
    Atomic(T value) : value_(std::move(value)) {}
    Atomic(const Atomic&) = delete;
    Atomic& operator=(const Atomic&) = delete;

    T get() const {
        std::lock_guard lock(mutex_);
        return value_;
    }
    void set(T value) {
        std::lock_guard lock(mutex_);
        value_ = std::move(value);
    }
    // Runs f on the value under the lock and returns what f returns. f must not touch this box.
    template <class F> auto mutate(F f) {
        std::lock_guard lock(mutex_);
        return f(value_);
    }

    T wrappedValue() const { return get(); }
    void setWrappedValue(T value) { set(std::move(value)); }
    operator T() const { return get(); }
    Atomic& operator=(T value) {
        set(std::move(value));
        return *this;
    }

private:
    mutable std::mutex mutex_;
    T value_{};
};
