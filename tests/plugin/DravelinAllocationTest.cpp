// process_block allocates nothing once a topology has seen its longest block.

#include <gtest/gtest.h>

#include "DravelinTestSupport.h"
#include "tests/support/AllocationCounter.h"

using namespace DravelinParams;

TEST(DravelinAllocation, SteadyStateBlocksAllocateNothingInAnyTopology)
{
  const TestSignals signals(512);
  const double* inputs[4] = {signals.channels[0].data(), signals.channels[1].data(), signals.channels[2].data(),
                             signals.channels[3].data()};
  std::vector<double> left(512), right(512);
  double* outputs[2] = {left.data(), right.data()};

  Dravelin plug;
  plug.set_in_channel_connected(2, true);
  plug.set_in_channel_connected(3, true);
  set_value(plug, dry_wet_mix, 0.5);
  for(int switches = 0; switches < 16; ++switches)
  {
    for(const bool sidechain_on : {false, true})
    {
      set_value(plug, middle_side, switches & 1);
      set_value(plug, link_channels, (switches & 2) != 0);
      set_value(plug, enable_ch1, (switches & 4) != 0);
      set_value(plug, enable_ch2, (switches & 8) != 0);
      set_value(plug, sidechain, sidechain_on);
      set_value(plug, ratio_ch1, 3 + switches);  // leaves a table refill running: the direct path too
      plug.process_block(inputs, outputs, 512);

      AllocationCounter::start_all_threads();
      for(const int frames : {512, 64, 1, 0, 333, 512})
        plug.process_block(inputs, outputs, frames);
      plug.wait_for_gain_tables();
      for(const int frames : {512, 64})
        plug.process_block(inputs, outputs, frames);
      AllocationCounter::stop();
      EXPECT_EQ(AllocationCounter::count(), 0) << "switches " << switches << ", side-chain " << sidechain_on;
    }
  }
}
