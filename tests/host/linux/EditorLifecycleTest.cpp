// The view's life in a host: opened and closed many times, two at once, closed while automation runs,
// outliving its instance, and in a host that offers no run loop.
#include <atomic>
#include <cmath>
#include <memory>
#include <thread>

#include "tests/host/linux/EditorTestSupport.h"

using namespace EditorTest;

namespace
{
  namespace P = DravelinParams;

  class EditorLifecycle : public WindowTest
  {
  };

  /// Waits until the host window holds the view's mapped child; answers it (0 if it never came).
  WindowId shown_editor(RunLoop& loop, HostWindow& window)
  {
    WindowId editor = 0;
    loop.run_until(
        [&]
        {
          editor = window.editor_window();
          return editor != 0 && window.geometry(editor).viewable;
        });
    return editor;
  }
}

TEST_F(EditorLifecycle, HundredOpenCloseCyclesLeaveNothingBehind)
{
  HostTest::Instance instance;
  RunLoop loop;
  HostWindow window;
  // The first view may set up what lives as long as the module (fonts, bitmaps); count after it.
  {
    EmbeddedView first(instance.plugin.controller(), window, &loop);
    ASSERT_NE(shown_editor(loop, window), 0u);
    loop.run_for(50ms);
  }
  loop.run_ready();
  const int descriptors = open_descriptors();
  const RunLoop::Counts before = loop.counts();

  constexpr int cycles = 100;
  for(int cycle = 0; cycle < cycles; ++cycle)
  {
    SCOPED_TRACE("cycle " + std::to_string(cycle));
    {
      EmbeddedView view(instance.plugin.controller(), window, &loop);
      ASSERT_EQ(view.attach_result(), Steinberg::kResultOk);
      ASSERT_NE(shown_editor(loop, window), 0u);
      ASSERT_EQ(window.children().size(), 1u);
      ASSERT_EQ(loop.handlers(), 1u);
      ASSERT_EQ(loop.timer_count(), 1u);
      // Some cycles run the timer and redraw; the others close right after the window appeared.
      if(cycle % 10 == 0)
        loop.run_for(50ms);
    }
    loop.run_ready();
    ASSERT_TRUE(window.children().empty()) << "the closed view left its window";
    ASSERT_EQ(loop.handlers(), 0u) << "the closed view left an event handler registered";
    ASSERT_EQ(loop.timer_count(), 0u) << "the closed view left a timer registered";
  }
  const RunLoop::Counts& after = loop.counts();
  EXPECT_EQ(after.handlers_registered - before.handlers_registered, cycles);
  EXPECT_EQ(after.handlers_unregistered - before.handlers_unregistered, cycles);
  EXPECT_EQ(after.timers_registered - before.timers_registered, cycles);
  EXPECT_EQ(after.timers_unregistered - before.timers_unregistered, cycles);
  EXPECT_EQ(open_descriptors(), descriptors) << "file descriptors (X connections) were left open";
}

TEST_F(EditorLifecycle, TwoInstancesEditorsWorkIndependently)
{
  OpenEditor a(0, 0);
  OpenEditor b(0, 400);
  ASSERT_NE(a.editor, 0u);
  ASSERT_NE(b.editor, 0u);
  EXPECT_EQ(a.loop.handlers() + b.loop.handlers(), 2u);

  const Image a_before = a.capture();
  const Image b_before = b.capture();

  // A drag in the first editor edits the first instance only, and redraws only that knob.
  const Rect softness = Layout::knob(0, 5, false);
  a.drag(softness.centre_x(), softness.centre_y(), 0, -64, 8);
  b.settle(2);
  a.settle(2);
  ASSERT_FALSE(a.edits.edits.empty());
  EXPECT_TRUE(b.edits.edits.empty()) << "the drag in the first editor reached the second instance";
  EXPECT_NE(a.normalized(P::softness_ch1), b.normalized(P::softness_ch1));
  const Image a_after = a.capture();
  const Difference moved = compare(a_after, a_before);
  EXPECT_GT(moved.pixels, 0) << "the dragged knob was not redrawn";
  EXPECT_TRUE(moved.left >= softness.left && moved.right <= softness.right && moved.top >= softness.top &&
              moved.bottom <= softness.bottom)
      << "outside the knob: " << describe(moved);
  EXPECT_EQ(compare(b.capture(), b_before).pixels, 0) << "the second editor changed";

  // A host change on the second instance shows in the second editor only.
  b.controller()->setParamNormalized(P::middle_side, 1.0);
  a.settle(2);
  b.settle(2);
  const Rect middle_side = Layout::switch_at(40, 82);
  const Difference switched = compare(b.capture(), b_before);
  EXPECT_TRUE(switched.pixels > 0 && switched.left >= middle_side.left && switched.right <= middle_side.right &&
              switched.top >= middle_side.top && switched.bottom <= middle_side.bottom)
      << describe(switched);
  EXPECT_EQ(compare(a.capture(), a_after).pixels, 0) << "the first editor changed";

  // With the first closed, the second goes on.
  a.view.close();
  EXPECT_TRUE(a.window.children().empty());
  EXPECT_EQ(a.loop.handlers() + a.loop.timer_count(), 0u);
  b.drag(softness.centre_x(), softness.centre_y(), 0, 32, 4);
  EXPECT_FALSE(b.edits.edits.empty()) << "the second editor stopped working when the first closed";
}

TEST_F(EditorLifecycle, ClosingWhileAutomationRunsIsSafe)
{
  HostTest::Instance instance;
  RunLoop loop;
  HostWindow window;
  std::atomic<bool> stop{false};
  std::atomic<long> blocks{0};
  // The audio thread automates a knob and a switch the whole time.
  std::thread audio(
      [&]
      {
        Vst3Host::ParameterChanges changes;
        const auto in = HostTest::test_signal(4, 64);
        std::vector<const double*> inputs;
        for(const auto& channel : in)
          inputs.push_back(channel.data());
        std::vector<double> left(64), right(64);
        double* outputs[] = {left.data(), right.data()};
        for(long n = 0; !stop.load(); ++n)
        {
          changes.clear();
          changes.add(P::threshold_ch1, 0, 0.5 + 0.5 * std::sin(0.05 * static_cast<double>(n)));
          changes.add(P::link_channels, 32, (n / 50) % 2 == 0 ? 0.0 : 1.0);
          instance.plugin.process(inputs.data(), outputs, 64, &changes);
          blocks.fetch_add(1);
        }
      });

  for(int cycle = 0; cycle < 20; ++cycle)
  {
    EmbeddedView view(instance.plugin.controller(), window, &loop);
    if(shown_editor(loop, window) == 0)
    {
      ADD_FAILURE() << "the editor did not open in cycle " << cycle;
      break;
    }
    loop.run_for(std::chrono::milliseconds(20 + 7 * (cycle % 5)));  // closes at different points of the timer
  }
  stop = true;
  audio.join();
  EXPECT_GT(blocks.load(), 0);
  EXPECT_TRUE(window.children().empty());
  EXPECT_EQ(loop.handlers() + loop.timer_count(), 0u);
}

TEST_F(EditorLifecycle, ReleasingTheInstanceWithTheViewAttachedDoesNotCrash)
{
  // A careless host: the instance goes (terminate, release) while its view is still embedded; the host
  // keeps running its loop, and only later closes the view.
  RunLoop loop;
  HostWindow window;
  auto instance = std::make_unique<HostTest::Instance>();
  auto view = std::make_unique<EmbeddedView>(instance->plugin.controller(), window, &loop);
  ASSERT_NE(shown_editor(loop, window), 0u);
  loop.run_for(100ms);

  instance.reset();
  loop.run_for(150ms);  // timer ticks and events after the instance is gone
  // And a user still working the window: a drag, a switch, a text field.
  const WindowId editor = window.editor_window();
  ASSERT_NE(editor, 0u) << "the view's window went with the instance";
  const Rect knob = Layout::knob(0, 1, true);
  const Rect link = Layout::switch_at(40, 202);
  const auto step = [&](auto action)
  {
    action();
    loop.run_for(10ms);
  };
  step([&] { window.move(editor, knob.centre_x(), knob.top + 39); });
  step([&] { window.press(); });
  step([&] { window.move(editor, knob.centre_x(), knob.top + 20); });
  step([&] { window.release(); });
  step([&] { window.move(editor, link.centre_x(), link.centre_y()); });
  step([&] { window.press(); });
  step([&] { window.release(); });
  const Rect text = Layout::text_area(knob);
  step([&] { window.move(editor, text.centre_x(), text.centre_y()); });
  step([&] { window.press(); });
  step([&] { window.release(); });
  step([&] { window.type("25"); });
  step([&] { window.key(HostWindow::Key::enter); });
  loop.run_for(100ms);

  view->close();
  loop.run_ready();
  EXPECT_TRUE(window.children().empty());
  EXPECT_EQ(loop.handlers() + loop.timer_count(), 0u);
}

TEST_F(EditorLifecycle, HostWithoutRunLoopGetsOnePictureAndCleanClose)
{
  // Nothing services the editor: it draws once at attach, and the server keeps showing that picture.
  HostTest::Instance instance;
  HostWindow window;
  const Image expected = render_offscreen({});
  const int descriptors = open_descriptors();
  for(int cycle = 0; cycle < 3; ++cycle)
  {
    EmbeddedView view(instance.plugin.controller(), window, nullptr);
    ASSERT_EQ(view.attach_result(), Steinberg::kResultOk);
    std::this_thread::sleep_for(100ms);
    const WindowId editor = window.editor_window();
    ASSERT_NE(editor, 0u) << "attached, but no window in the host's";
    ASSERT_TRUE(window.geometry(editor).viewable);
    const Difference d = compare(window.capture(editor), expected);
    EXPECT_EQ(d.pixels, 0) << describe(d);
    view.close();
    EXPECT_TRUE(window.children().empty());
  }
  EXPECT_EQ(open_descriptors(), descriptors);
}

TEST_F(EditorLifecycle, MisorderedHostCallsAreRefusedWithoutHarm)
{
  OpenEditor e;  // one view of the instance, open
  ASSERT_NE(e.editor, 0u);
  using Steinberg::kResultOk;
  auto* controller = e.controller();
  const auto parent = e.window.parent_handle();

  // An already attached view, attached again.
  EXPECT_NE(e.view.view()->attached(parent, Steinberg::kPlatformTypeX11EmbedWindowID), kResultOk);
  EXPECT_EQ(e.window.children().size(), 1u);

  // A view asked for the wrong platform or given no parent; a view removed before it was attached.
  HostWindow other(0, 0);
  Frame frame(&e.loop);
  Steinberg::IPlugView* second = controller->createView("editor");
  ASSERT_NE(second, nullptr);
  second->setFrame(&frame);
  EXPECT_EQ(second->removed(), kResultOk) << "removed before attached";
  EXPECT_NE(second->attached(other.parent_handle(), Steinberg::kPlatformTypeHWND), kResultOk);
  EXPECT_NE(second->attached(nullptr, Steinberg::kPlatformTypeX11EmbedWindowID), kResultOk);
  e.loop.run_for(50ms);
  EXPECT_TRUE(other.children().empty()) << "a refused view left a window";

  // The first view works on; the second still opens, and goes cleanly.
  const Rect softness = Layout::knob(0, 5, false);
  e.drag(softness.centre_x(), softness.centre_y(), 0, -16, 4);
  EXPECT_FALSE(e.edits.edits.empty()) << "the open view stopped working";
  e.view.close();
  ASSERT_EQ(second->attached(other.parent_handle(), Steinberg::kPlatformTypeX11EmbedWindowID), kResultOk);
  EXPECT_NE(shown_editor(e.loop, other), 0u);
  // Some hosts take the frame away before they remove the view: the run loop is unregistered all the same.
  second->setFrame(nullptr);
  EXPECT_EQ(second->removed(), kResultOk);
  EXPECT_EQ(second->removed(), kResultOk) << "removed twice";
  second->release();
  e.loop.run_ready();
  EXPECT_TRUE(other.children().empty());
  EXPECT_EQ(e.loop.handlers() + e.loop.timer_count(), 0u);
}

// Two views of one instance at once (a floating and an embedded window): both show the same values, each
// is edited on its own, and either goes on when the other closes.
TEST_F(EditorLifecycle, TwoViewsOfOneInstanceShowTheSameValuesAndEditOnTheirOwn)
{
  OpenEditor e(0, 0);
  ASSERT_NE(e.editor, 0u);
  HostWindow other(0, 400);
  EmbeddedView second(e.controller(), other, &e.loop);
  ASSERT_EQ(second.attach_result(), Steinberg::kResultOk);
  const WindowId second_editor = shown_editor(e.loop, other);
  ASSERT_NE(second_editor, 0u);
  e.settle(2);
  EXPECT_EQ(compare(e.capture(), still_capture(e.loop, other, second_editor)).pixels, 0);

  // A drag in either view edits the instance; the other view shows the new value at its next frame.
  const Rect softness = Layout::knob(0, 5, false);
  const Rect attack = Layout::knob(0, 1, true);
  e.drag(softness.centre_x(), softness.centre_y(), 0, -48, 6);
  ASSERT_FALSE(e.edits.edits.empty());
  const size_t first_edits = e.edits.edits.size();
  drag(e.loop, other, second_editor, attack.centre_x(), attack.centre_y(), 0, -40, 5);
  EXPECT_GT(e.edits.edits.size(), first_edits) << "the second view's drag reached no edit";
  e.settle(2);
  const Image first = e.capture();
  EXPECT_EQ(compare(first, still_capture(e.loop, other, second_editor)).pixels, 0) << "the views disagree";

  // Closing the first leaves the second working.
  e.view.close();
  EXPECT_TRUE(e.window.children().empty());
  const double before = e.normalized(P::softness_ch1);
  drag(e.loop, other, second_editor, softness.centre_x(), softness.centre_y(), 0, 40, 5);
  EXPECT_NE(e.normalized(P::softness_ch1), before) << "the second view stopped working when the first closed";
  second.close();
  e.loop.run_ready();
  EXPECT_EQ(e.loop.handlers() + e.loop.timer_count(), 0u);
}

TEST_F(EditorLifecycle, HostWindowDestroyedBeforeRemovedCausesNoXError)
{
  // A host that destroys its window (and so the editor's child) before it calls removed(): the editor
  // must not touch the dead window, or Xlib's default handler would end the host.
  HostTest::Instance instance;
  RunLoop loop;
  auto window = std::make_unique<HostWindow>();
  EmbeddedView view(instance.plugin.controller(), *window, &loop);
  ASSERT_NE(shown_editor(loop, *window), 0u);
  instance.plugin.controller()->setParamNormalized(P::rms_ch1, 0.9);  // something to draw
  window.reset();
  loop.run_for(150ms);  // timer ticks after the window went
  view.close();
  EXPECT_EQ(loop.handlers() + loop.timer_count(), 0u);
}
