#pragma once
// A recursive mutex (Lockable) and a mutex with its condition variable
// (Waitable), both on SDL2.
struct SDL_mutex;
struct SDL_cond;

class Lockable
{
public:
    Lockable();
    virtual ~Lockable();
    Lockable(const Lockable&) = delete;
    Lockable& operator=(const Lockable&) = delete;
    void lock();
    void unlock();

protected:
    friend class Condition;
    SDL_mutex* _mutex;
};

class Waitable : public Lockable
{
public:
    Waitable();
    virtual ~Waitable();
    // Releases the mutex, waits for a wake-up, re-acquires it. Re-check in a loop.
    void wait();
    void signal();
    void broadcast();

protected:
    SDL_cond* _cond;
};
