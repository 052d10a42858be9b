// Steady-state block processing of every filter allocates nothing: counted by replacing the
// global allocation functions of this test binary.
#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

#include <gtest/gtest.h>

#include "FilterHarness.h"
#include "filters/ApplyGainFilter.h"
#include "filters/AttackReleaseFilter.h"
#include "filters/DryWetFilter.h"
#include "filters/GainColoredExpanderFilter.h"
#include "filters/MiddleSideFilter.h"
#include "filters/PowerFilter.h"
#include "filters/SumFilter.h"
#include "filters/VolumeFilter.h"

namespace
{
  std::atomic<long> allocations{0};
}

void* operator new(std::size_t size)
{
  ++allocations;
  if(void* p = std::malloc(size ? size : 1))
    return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
  ++allocations;
  return std::malloc(size ? size : 1);
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

using namespace Sonel;
using Sonel::Testing::FilterHarness;

namespace
{
  // Allocations made by blocks after a first block of the largest size has built the buffers.
  long allocations_of_steady_blocks(TypedBaseFilter<double>& filter)
  {
    const std::vector<double> signal(512, 0.25);
    FilterHarness harness(filter, std::vector<std::vector<double>>(static_cast<size_t>(filter.get_nb_input_ports()), signal));
    filter.process(512);
    const long before = allocations.load();
    for(int64_t size : {512, 64, 1, 300, 512})
      filter.process(size);
    return allocations.load() - before;
  }
}

TEST(FiltersAllocation, SteadyBlocksAllocateNothing)
{
  std::vector<std::unique_ptr<TypedBaseFilter<double>>> filters;
  filters.push_back(std::make_unique<VolumeFilter<double>>(2));
  filters.push_back(std::make_unique<MiddleSideFilter<double>>());
  filters.push_back(std::make_unique<SumFilter<double>>());
  filters.push_back(std::make_unique<ApplyGainFilter<double>>(2));
  filters.push_back(std::make_unique<DryWetFilter<double>>(2));
  filters.push_back(std::make_unique<PowerFilter<double>>(2));
  filters.push_back(std::make_unique<AttackReleaseFilter<double>>(2));
  filters.push_back(std::make_unique<GainColoredExpanderFilter<double>>(1, 4096, 64));
  for(size_t n = 0; n < filters.size(); ++n)
    EXPECT_EQ(allocations_of_steady_blocks(*filters[n]), 0) << "filter " << n;
}

TEST(FiltersAllocation, GainCurveDirectPathAllocatesNothing)
{
  // Held on the direct path by a pass that the blocks race with; neither path allocates.
  GainColoredExpanderFilter<double> filter(1, 131072, 1024);
  const std::vector<double> signal(512, 0.25);
  FilterHarness harness(filter, {signal});
  filter.process(512);
  filter.set_ratio(3);
  const long before = allocations.load();
  for(int n = 0; n < 8; ++n)
    filter.process(512);
  EXPECT_EQ(allocations.load() - before, 0);
  filter.wait_for_table();
}
