/*
 * Defines its own pthread_create, which counts calls while counting is on and forwards them to the
 * next definition the dynamic linker finds; where it is compiled out, available() is false and the
 * count stays 0.
 */
#include "tests/support/ThreadCreationCounter.h"

#include <atomic>

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__) && !defined(_WIN32)
#include <dlfcn.h>
#include <pthread.h>
#define DRAVELIN_COUNT_THREADS 1
#endif

namespace
{
  std::atomic<bool> counting = false;
  std::atomic<long> created = 0;
}

#if DRAVELIN_COUNT_THREADS
extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attributes, void* (*start)(void*), void* argument)
{
  using Create = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
  // RTLD_NEXT skips this definition, which would otherwise call itself.
  static const auto real = reinterpret_cast<Create>(dlsym(RTLD_NEXT, "pthread_create"));
  // Counted before the outcome is known, so a failing call counts too.
  if(counting)
    ++created;
  return real(thread, attributes, start, argument);
}
#endif

bool ThreadCreationCounter::available()
{
#if DRAVELIN_COUNT_THREADS
  return true;
#else
  return false;
#endif
}

void ThreadCreationCounter::start()
{
  created = 0;
  counting = true;
}

void ThreadCreationCounter::stop()
{
  counting = false;
}

long ThreadCreationCounter::count()
{
  return created;
}
