// The audio thread while a user works the editor in its window: no allocation in process, whatever the
// edits do to the graph (curve refills, rewiring by the link switch, gray-out).
#include <atomic>
#include <thread>

#include "tests/host/linux/EditorTestSupport.h"
#include "tests/support/AllocationCounter.h"

using namespace EditorTest;

namespace
{
  namespace P = DravelinParams;

  class EditorRealtime : public WindowTest
  {
  };
}

TEST_F(EditorRealtime, AudioThreadAllocatesNothingWhileTheEditorIsDragged)
{
  OpenEditor e;
  ASSERT_NE(e.editor, 0u);
  constexpr int block = 256;
  const auto in = HostTest::test_signal(4, block);
  const double* inputs[] = {in[0].data(), in[1].data(), in[2].data(), in[3].data()};
  std::vector<double> left(block), right(block);
  double* outputs[] = {left.data(), right.data()};
  Vst3Host::Plugin& plugin = e.instance.plugin;
  // Both link states have seen a block of this length: the graph's buffers exist.
  Vst3Host::ParameterChanges changes;
  for(const double linked : {1.0, 0.0})
  {
    changes.clear();
    changes.add(P::link_channels, 0, linked);
    plugin.process(inputs, outputs, block, &changes);
  }

  std::atomic<bool> done = false;
  std::atomic<long> blocks = 0;
  std::atomic<long> allocations = -1;
  std::thread audio(
      [&]
      {
        Vst3Host::ParameterChanges automation;
        AllocationCounter::start_this_thread();
        for(long n = 0; !done; ++n)
        {
          automation.clear();
          automation.add(P::threshold_ch2, static_cast<Steinberg::int32>(n % block), (n % 50) / 49.0);
          plugin.process(inputs, outputs, block, &automation);
          blocks.fetch_add(1);
        }
        allocations = AllocationCounter::count();
        AllocationCounter::stop();
      });

  const Rect ratio = Layout::image(Layout::knob(0, 4, true));
  const Rect link = Layout::switch_at(40, 202);
  const Rect attack = Layout::image(Layout::knob(0, 1, true));
  for(int round = 0; round < 6; ++round)
  {
    e.drag(ratio.centre_x(), ratio.centre_y(), 0, round % 2 == 0 ? -30 : 30, 6);  // curve table refills
    e.click(link.centre_x(), link.centre_y());                                   // rewiring, gray-out
    e.drag(attack.centre_x(), attack.centre_y(), 0, -10, 2);
    e.settle(1);                                                                  // redraws
  }
  done = true;
  audio.join();
  EXPECT_GT(blocks.load(), 0);
  EXPECT_EQ(allocations.load(), 0) << "allocations on the audio thread over " << blocks.load() << " blocks";
  EXPECT_GT(e.edits.edits.size(), 30u) << "the gestures did not reach the plug-in";
}
