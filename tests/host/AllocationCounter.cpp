// Replaces the global operator new of this test program; the module's allocations come here too.
#include "tests/host/AllocationCounter.h"

#include <cstdlib>
#include <new>

namespace
{
  // Kept per thread, so allocations made by other threads meanwhile do not change a measurement
  // and no lock is needed.
  thread_local bool counting = false;
  thread_local long allocations = 0;

  void* allocate(std::size_t size)
  {
    // Counted before malloc runs, so a request that fails counts too.
    if(counting)
      ++allocations;
    // malloc(0) may return null, which would look like exhausted memory here; one byte gives the
    // distinct non-null pointer new owes.
    void* memory = std::malloc(size == 0 ? 1 : size);
    if(memory == nullptr)
      throw std::bad_alloc();
    return memory;
  }
}

long AllocationCounter::count()
{
  return allocations;
}

// Resets the total, so runs do not nest; after stop() the total stays readable until the next
// start.
void AllocationCounter::start()
{
  allocations = 0;
  counting = true;
}

void AllocationCounter::stop()
{
  counting = false;
}

void* operator new(std::size_t size)
{
  return allocate(size);
}

void* operator new[](std::size_t size)
{
  return allocate(size);
}

// Turns the bad_alloc of allocate into the null this form promises.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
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

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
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
