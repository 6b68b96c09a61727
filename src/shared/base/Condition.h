#pragma once
// A condition variable used with the mutex of a Lockable, for a second kind of
// wake-up under the same lock. wait() releases that mutex (one level of a
// recursive hold), waits for a wake-up and takes the mutex again; a waiter
// re-checks its condition in a loop.
struct SDL_cond;
class Lockable;

class Condition
{
public:
    explicit Condition(Lockable& lock);
    ~Condition();
    Condition(const Condition&) = delete;
    Condition& operator=(const Condition&) = delete;
    void wait();
    void signal();
    void broadcast();

private:
    Lockable& _lock;
    SDL_cond* _cond;
};
