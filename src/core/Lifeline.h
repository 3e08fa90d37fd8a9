#pragma once
// Hands out callbacks that do nothing once their owner has gone. Main thread only: the owner ends the
// lifeline (first thing in its destructor) on the thread the callbacks run on. A guarded callback may be
// copied on another thread, but it is called on the owner's.
#include <memory>
#include <utility>

namespace kestrove {

class Lifeline {
public:
    // Tells a holder of a plain pointer to the owner whether the owner still lives.
    class Watch {
    public:
        Watch() = default;
        bool expired() const { return token_.expired(); }

    private:
        friend class Lifeline;
        explicit Watch(std::weak_ptr<char> token) : token_(std::move(token)) {}
        std::weak_ptr<char> token_;
    };

    Lifeline() = default;
    Lifeline(const Lifeline&) = delete;
    Lifeline& operator=(const Lifeline&) = delete;

    // A callback that calls f(owner, args...) while the lifeline lasts; afterwards it does nothing.
    template <class Owner, class F> auto guard(Owner& owner, F f) const {
        return [alive = std::weak_ptr<char>(alive_), &owner, f = std::move(f)](auto&&... args) {
            if (alive.lock()) f(owner, std::forward<decltype(args)>(args)...);
        };
    }
    Watch watch() const { return Watch(alive_); }
    void end() { alive_.reset(); }

private:
    std::shared_ptr<char> alive_ = std::make_shared<char>();
};

} // namespace kestrove
