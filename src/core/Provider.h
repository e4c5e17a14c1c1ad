#pragma once
// A function one part of the program provides to another, installed together with the object that owns
// it: once the owner is destroyed the provider is gone, so no call reaches a dead receiver. Main thread.
#include <QObject>
#include <QPointer>

#include <functional>
#include <utility>

template <typename Signature> class Provider;

template <typename R, typename... Args> class Provider<R(Args...)> {
public:
    using Function = std::function<R(Args...)>;

    void set(QObject* owner, Function fn) {
        owner_ = owner;
        fn_ = owner ? std::move(fn) : Function();
    }
    void reset() {
        owner_.clear();
        fn_ = {};
    }
    // Whether a living owner provides it.
    explicit operator bool() const { return !owner_.isNull() && bool(fn_); }
    R operator()(Args... args) const { return fn_(std::forward<Args>(args)...); }

private:
    QPointer<QObject> owner_;
    Function fn_;
};
