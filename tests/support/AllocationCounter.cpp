/*
 * Replaces the global operator new and delete so that requests through these forms can be counted
 * on demand. Every new here ends in allocate(), which adds one while either flag is set and then
 * takes memory from malloc; every delete here gives it back to free. The start calls zero the
 * shared count before raising their flag, so nothing older is included.
 */
#include "tests/support/AllocationCounter.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace
{
  std::atomic<bool> counting_all_threads = false;
  thread_local bool counting_this_thread = false;
  std::atomic<long> allocations = 0;

  void* allocate(std::size_t size)
  {
    if(counting_this_thread || counting_all_threads)
      ++allocations;
    // malloc(0) may return null, which would look like a failure, so zero bytes become one.
    void* memory = std::malloc(size == 0 ? 1 : size);
    if(memory == nullptr)
      throw std::bad_alloc();
    return memory;
  }

  void* allocate_or_null(std::size_t size) noexcept
  {
    try
    {
      return allocate(size);
    }
    catch(...)
    {
      return nullptr;
    }
  }
}

void AllocationCounter::start_all_threads()
{
  allocations = 0;
  counting_all_threads = true;
}

void AllocationCounter::start_this_thread()
{
  allocations = 0;
  counting_this_thread = true;
}

void AllocationCounter::stop()
{
  counting_all_threads = false;
  // This flag is thread-local: stop() must run on the thread that called start_this_thread().
  counting_this_thread = false;
}

long AllocationCounter::count()
{
  return allocations;
}

void* operator new(std::size_t size)
{
  return allocate(size);
}

void* operator new[](std::size_t size)
{
  return allocate(size);
}

void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
  return allocate_or_null(size);
}

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
  return allocate_or_null(size);
}

void operator delete(void* memory) noexcept
{
  std::free(memory);
}

void operator delete[](void* memory) noexcept
{
  std::free(memory);
}

void operator delete(void* memory, std::size_t) noexcept
{
  std::free(memory);
}

void operator delete[](void* memory, std::size_t) noexcept
{
  std::free(memory);
}
