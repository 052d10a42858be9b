/*
 * Runs preset loads on one thread against audio blocks on another and counts the blocks that catch
 * a load halfway. The loader alternates two presets whose values are uniform, while the main
 * thread processes under the plug's lock until the loader sets done. The count is read after the
 * join.
 */
#include "framework/IPlugBase.h"

#include <atomic>
#include <thread>

#include <gtest/gtest.h>

namespace
{
  /// Every parameter of a preset holds the same value, so a block that sees two values
  /// has seen a load half done.
  class UniformPlug : public IPlugBase
  {
  public:
    UniformPlug() : IPlugBase(make_identity())
    {
      for(int i = 0; i < n_params(); ++i)
        get_param(i)->init_double("p", 0, 0, 10, 1);
      make_preset("zeros", std::vector<double>(8, 0.0));
      make_preset("sevens", std::vector<double>(8, 7.0));
    }

    void on_param_change(int index) override
    {
      Guard guard(get_lock());
      settled[static_cast<size_t>(index)] = get_param(index)->get();
    }

    void process_block(const double* const*, double* const*, int) override
    {
      for(int i = 1; i < n_params(); ++i)
      {
        // settled holds what the hook last saw, so this also catches a block that runs after the
        // values are stored but before the hooks have finished.
        if(get_param(i)->get() != get_param(0)->get() || settled[static_cast<size_t>(i)] != settled[0])
          ++torn_blocks;
      }
    }

    // Not atomic: just the test's main thread touches it.
    int torn_blocks = 0;

  private:
    static IPlugIdentity make_identity()
    {
      IPlugIdentity identity;
      identity.channel_io = "2-2";
      identity.n_params = 8;
      identity.n_presets = 2;
      return identity;
    }

    std::vector<double> settled = std::vector<double>(8, 0.0);
  };
}

TEST(IPlugBaseConcurrency, PresetLoadsNeverInterleaveWithBlocks)
{
  UniformPlug plug;
  std::atomic<bool> done = false;
  std::thread loader([&] {
    for(int i = 0; i < 2000; ++i)
      plug.restore_preset(i % 2);
    done = true;
  });
  while(!done)
  {
    IPlugBase::Guard guard(plug.get_lock());  // as the host wraps every block
    plug.process_block(nullptr, nullptr, 0);
  }
  loader.join();
  EXPECT_EQ(plug.torn_blocks, 0);
}
