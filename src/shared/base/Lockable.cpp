/*
 * Forwards to SDL; a Waitable pairs its own condition variable with the mutex it inherits.
 */
#include "Lockable.h"

#include <SDL.h>

Lockable::Lockable() : _mutex(SDL_CreateMutex())
{
}

Lockable::~Lockable()
{
    SDL_DestroyMutex(_mutex);
}

void Lockable::lock()
{
    SDL_LockMutex(_mutex);
}

void Lockable::unlock()
{
    SDL_UnlockMutex(_mutex);
}

Waitable::Waitable() : _cond(SDL_CreateCond())
{
}

// The base destructor runs afterwards, so the mutex outlives the condition variable.
Waitable::~Waitable()
{
    SDL_DestroyCond(_cond);
}

void Waitable::wait()
{
    SDL_CondWait(_cond, _mutex);
}

void Waitable::signal()
{
    SDL_CondSignal(_cond);
}

void Waitable::broadcast()
{
    SDL_CondBroadcast(_cond);
}
