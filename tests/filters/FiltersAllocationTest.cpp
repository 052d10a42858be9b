// Steady-state block processing of every filter allocates nothing, counted on every thread: the
// background refill of the gain tables included.
#include <memory>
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
#include "tests/support/AllocationCounter.h"
#include "tests/support/ThreadCreationCounter.h"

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
    AllocationCounter::start_all_threads();
    for(int64_t size : {512, 64, 1, 300, 512})
      filter.process(size);
    AllocationCounter::stop();
    return AllocationCounter::count();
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

TEST(FiltersAllocation, CurveChangesBetweenBlocksCreateNoThreadAndAllocateNothing)
{
  // Every block is preceded by a change, as under automation: the setters only hand the curve to the
  // refill pool, the blocks take the direct path while it refills, and the pool allocates nothing.
  ThreadCreationCounter::start();
  GainColoredExpanderFilter<double> filter(1, 131072, 1024);
  ThreadCreationCounter::stop();
  ASSERT_TRUE(filter.has_refill_worker());
  // The pool's threads are made by the curves' constructors, on the constructing thread: the counter
  // sees them, one per curve and one more.
  const long per_curve = ThreadCreationCounter::available() ? 1 : 0;
  EXPECT_EQ(ThreadCreationCounter::count(), 2 * per_curve);
  ThreadCreationCounter::start();
  GainColoredExpanderFilter<double> second(1, 4096, 64);
  ThreadCreationCounter::stop();
  EXPECT_TRUE(second.has_refill_worker());
  EXPECT_EQ(ThreadCreationCounter::count(), per_curve);
  const std::vector<double> signal(512, 0.25);
  FilterHarness harness(filter, {signal});
  filter.process(512);
  AllocationCounter::start_all_threads();
  ThreadCreationCounter::start();
  for(int n = 0; n < 400; ++n)
  {
    const double x = n % 10;
    switch(n % 4)
    {
    case 0: filter.set_ratio(2 + x); break;
    case 1: filter.set_softness(0.001 + x / 10); break;
    case 2: filter.set_color(x / 20 - 0.25); break;
    default: filter.set_quality(0.01 + x / 50); break;
    }
    harness.rewind();
    filter.process(512);
  }
  filter.wait_for_table();
  ThreadCreationCounter::stop();
  AllocationCounter::stop();
  EXPECT_EQ(AllocationCounter::count(), 0);
  EXPECT_EQ(ThreadCreationCounter::count(), 0);
  if(!ThreadCreationCounter::available())
    GTEST_SKIP() << "thread creation is not counted under the sanitizers";
}
