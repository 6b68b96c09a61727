/*
 * Forwards to an SDL condition variable; only wait() uses the Lockable, whose mutex the caller
 * must already hold.
 */
#include "Condition.h"

#include <SDL.h>

#include "Lockable.h"

Condition::Condition(Lockable& lock) : _lock(lock), _cond(SDL_CreateCond())
{
}

Condition::~Condition()
{
    SDL_DestroyCond(_cond);
}

void Condition::wait()
{
    SDL_CondWait(_cond, _lock._mutex);
}

void Condition::signal()
{
    SDL_CondSignal(_cond);
}

void Condition::broadcast()
{
    SDL_CondBroadcast(_cond);
}
