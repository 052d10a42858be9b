// The LV2 UI embedded the way an LV2 host does it: found through lilv, instantiated from its shared object
// with the host's window as ui:parent, serviced through ui:idleInterface; a drag with XTest arrives as
// port writes, and a port event moves the control it shows.
#include <dlfcn.h>

#include <chrono>
#include <cstring>
#include <thread>

#include <gtest/gtest.h>
#include <lv2/ui/ui.h>

#include "lv2/Lv2Ports.h"
#include "lv2/Lv2Uris.h"
#include "plugin/DravelinParams.h"
#include "plugin/DravelinValues.h"
#include "tests/host/linux/EditorHost.h"
#include "tests/lv2/Lv2TestHost.h"
#include "tests/support/ThreadCreationCounter.h"

namespace
{
  using namespace std::chrono_literals;

  /// What the UI asked of the host, in order.
  struct Calls
  {
    struct Write
    {
      uint32_t port;
      float value;
    };
    std::vector<Write> writes;
    std::vector<std::pair<uint32_t, bool>> touches;
    std::vector<std::pair<int, int>> sizes;
  };

  /// The UI of the bundle's plug-in in `window`: the LV2 host's side of it.
  class EmbeddedUi
  {
  public:
    EmbeddedUi(Lv2TestHost::World& world, EditorHost::HostWindow& window)
    {
      LilvUIs* uis = lilv_plugin_get_uis(world.plugin);
      EXPECT_EQ(lilv_uis_size(uis), 1u);
      const LilvUI* ui = lilv_uis_get(uis, lilv_uis_begin(uis));
      EXPECT_TRUE(lilv_ui_is_a(ui, world.uri(LV2_UI__X11UI)));
      // The URIs are copied into strings because their nodes go when the list of UIs is freed
      // below.
      const std::string uri = lilv_node_as_uri(lilv_ui_get_uri(ui));
      char* binary = lilv_file_uri_parse(lilv_node_as_uri(lilv_ui_get_binary_uri(ui)), nullptr);
      const std::string bundle = lilv_node_as_uri(lilv_ui_get_bundle_uri(ui));
      // RTLD_NOW makes a missing symbol fail here rather than at its first use.
      library = dlopen(binary, RTLD_NOW | RTLD_LOCAL);
      lilv_free(binary);
      lilv_uis_free(uis);
      if(library == nullptr)
        throw std::runtime_error(dlerror());
      const auto entry = reinterpret_cast<LV2UI_DescriptorFunction>(dlsym(library, "lv2ui_descriptor"));
      // Walks the descriptors until one has the wanted URI or the list ends with null. A library
      // without the entry function leaves the descriptor null too, so one check below covers both.
      for(uint32_t i = 0; entry != nullptr && (descriptor = entry(i)) != nullptr; ++i)
        if(uri == descriptor->URI)
          break;
      if(descriptor == nullptr)
        throw std::runtime_error("no UI descriptor for " + uri);

      // These structs need to last just for the instantiate call; the data that resize, touch and
      // map point to are members and live on.
      const LV2_Feature parent{LV2_UI__parent, window.parent_handle()};
      const LV2_Feature resize{LV2_UI__resize, &resize_feature};
      const LV2_Feature touch{LV2_UI__touch, &touch_feature};
      const LV2_Feature idle{LV2_UI__idleInterface, nullptr};
      const LV2_Feature map{LV2_URID__map, &uris.map_feature};
      const LV2_Feature* features[] = {&parent, &resize, &touch, &idle, &map, nullptr};
      // The address of calls comes back as the controller in each write. The UI may also ask for
      // its size during this call, so calls must exist by then.
      handle = descriptor->instantiate(descriptor, lilv_node_as_uri(lilv_plugin_get_uri(world.plugin)), bundle.c_str(),
                                       write, &calls, &widget, features);
      if(handle == nullptr)
        throw std::runtime_error("the UI did not instantiate");
      idle_interface = static_cast<const LV2UI_Idle_Interface*>(descriptor->extension_data(LV2_UI__idleInterface));
    }
    ~EmbeddedUi()
    {
      // Cleanup is code in the library, so it has to run before dlclose.
      if(handle != nullptr)
        descriptor->cleanup(handle);
      if(library != nullptr)
        dlclose(library);
    }
    EmbeddedUi(const EmbeddedUi&) = delete;
    EmbeddedUi& operator=(const EmbeddedUi&) = delete;

    /// The host's idle calls for `duration`, every 10 ms.
    void idle_for(std::chrono::milliseconds duration)
    {
      // The loop tests the time at its end, so even a duration of zero gives one idle call.
      const auto end = std::chrono::steady_clock::now() + duration;
      do
      {
        // A result other than 0 would mean that the UI has closed.
        ASSERT_EQ(idle_interface->idle(handle), 0);
        std::this_thread::sleep_for(10ms);
      } while(std::chrono::steady_clock::now() < end);
    }

    // Protocol 0 is a plain float. The pointer is to the parameter and is good for the length of
    // the call.
    void port_event(uint32_t port, float value) { descriptor->port_event(handle, port, sizeof(float), 0, &value); }

    Calls calls;
    LV2UI_Widget widget = nullptr;
    const LV2UI_Idle_Interface* idle_interface = nullptr;

  private:
    static void write(LV2UI_Controller controller, uint32_t port, uint32_t size, uint32_t protocol, const void* buffer)
    {
      // Protocol 0 with four bytes is a control port's value; anything else would be misread by
      // the cast below.
      ASSERT_EQ(size, sizeof(float));
      ASSERT_EQ(protocol, 0u);
      static_cast<Calls*>(controller)->writes.push_back({port, *static_cast<const float*>(buffer)});
    }

    Lv2TestHost::Uris uris;
    // The handle is the address of this object's calls, one reason why an EmbeddedUi cannot be
    // copied. Returning 0 grants the size.
    LV2UI_Resize resize_feature{&calls, [](LV2UI_Feature_Handle h, int width, int height) {
                                  static_cast<Calls*>(h)->sizes.emplace_back(width, height);
                                  return 0;
                                }};
    LV2UI_Touch touch_feature{&calls, [](LV2UI_Feature_Handle h, uint32_t port, bool grabbed) {
                                static_cast<Calls*>(h)->touches.emplace_back(port, grabbed);
                              }};
    void* library = nullptr;
    const LV2UI_Descriptor* descriptor = nullptr;
    LV2UI_Handle handle = nullptr;
  };

  struct Lv2Ui : testing::Test
  {
    void SetUp() override
    {
      EditorHost::install_error_handler();
      // The error list outlasts a single test, so it is emptied to keep earlier errors out of this
      // one.
      EditorHost::x_errors().clear();
    }
    void TearDown() override
    {
      // The test body's locals are gone by now, so errors raised while the UI closed are caught as
      // well.
      EXPECT_TRUE(EditorHost::x_errors().empty()) << "X errors: " << EditorHost::describe(EditorHost::x_errors());
    }

    Lv2TestHost::World world;
    Lv2Ports ports{*create_dravelin_values()};
  };
}

TEST_F(Lv2Ui, OpensInTheHostsWindowAtItsFixedSizeAndDrawsOnIdle)
{
  EditorHost::HostWindow window(100, 450);
  // Counting starts after the host's window exists and before the UI does, so a thread started
  // while it instantiates counts too.
  ThreadCreationCounter::start();
  EmbeddedUi ui(world, window);
  ASSERT_NE(ui.idle_interface, nullptr);
  // Exactly one size request, made by the time instantiate has returned.
  EXPECT_EQ(ui.calls.sizes, (std::vector<std::pair<int, int>>{{1261, 280}}));
  const EditorHost::WindowId child = window.editor_window();
  ASSERT_NE(child, 0u);
  // For an X11 UI the widget is the window's number, not a pointer to follow.
  EXPECT_EQ(reinterpret_cast<uintptr_t>(ui.widget), child);
  const EditorHost::HostWindow::Geometry geometry = window.geometry(child);
  EXPECT_EQ(geometry.width, 1261);
  EXPECT_EQ(geometry.height, 280);
  ui.idle_for(200ms);
  ThreadCreationCounter::stop();
  // No thread of its own, and no graph: its gain curves would start the refill workers.
  EXPECT_EQ(ThreadCreationCounter::count(), 0);
  // The background's gradient: the picture is not one colour.
  const EditorHost::Image picture = window.capture(child);
  // Two points in one column, near the top and the bottom of the 280 rows.
  EXPECT_NE(picture.channel(10, 10, 0), picture.channel(10, 270, 0));
  EXPECT_TRUE(ui.calls.writes.empty());
}

TEST_F(Lv2Ui, ADragArrivesAsPortWritesBetweenTouchesAndAPortEventMovesTheKnob)
{
  EditorHost::HostWindow window(100, 450);
  EmbeddedUi ui(world, window);
  const EditorHost::WindowId child = window.editor_window();
  ui.idle_for(100ms);

  // The "Threshold ch1" knob, dragged upwards.
  const uint32_t threshold = ports.param(DravelinParams::threshold_ch1);
  window.move(child, 581, 79);
  window.press();
  ui.idle_for(50ms);
  // Five steps of 20 take the pointer from y = 79 to 179. In X, y grows downwards, so this lowers
  // the value, as the checks below expect.
  for(int step = 1; step <= 5; ++step)
  {
    window.move(child, 581, 79 + 20 * step);
    ui.idle_for(50ms);
  }
  window.release();
  ui.idle_for(50ms);
  ASSERT_FALSE(ui.calls.writes.empty());
  float previous = 0.0f;  // the default
  // Each write must be below the one before, so repeated values fail as well, and the first must
  // already be below the default.
  for(const Calls::Write& write : ui.calls.writes)
  {
    EXPECT_EQ(write.port, threshold);
    EXPECT_LT(write.value, previous);  // downwards lowers it
    EXPECT_GE(write.value, -40.0f);
    previous = write.value;
  }
  // One grab and one release, however many writes lie between them.
  EXPECT_EQ(ui.calls.touches, (std::vector<std::pair<uint32_t, bool>>{{threshold, true}, {threshold, false}}));

  // The host sends the value back, then another: the knob shows the last one, and a drag starts from it.
  const EditorHost::Image dragged = window.capture(child);
  // Both events arrive before the next idle call, so the later value has to win.
  ui.port_event(threshold, previous);
  ui.port_event(threshold, 0.0f);
  ui.idle_for(100ms);
  const EditorHost::Image reset = window.capture(child);
  // The compared area surrounds the knob, with the pressed point 581 midway between 542 and 620.
  EXPECT_GT(EditorHost::compare(dragged, reset, 542, 40, 620, 139).pixels, 0);
  // Cleared so that front() below is the first write of the second drag.
  ui.calls.writes.clear();
  window.move(child, 581, 79);
  window.press();
  ui.idle_for(50ms);
  window.move(child, 581, 89);
  ui.idle_for(50ms);
  window.release();
  ui.idle_for(50ms);
  ASSERT_FALSE(ui.calls.writes.empty());
  // This drag goes down as well, by 10. From the old value it could not end above it, so a higher
  // value shows that the drag began at the 0 the host sent.
  EXPECT_GT(ui.calls.writes.front().value, previous);
}

TEST_F(Lv2Ui, ClosingGivesBackItsWindowAndConnectionEveryTime)
{
  EditorHost::HostWindow window(100, 450);
  {
    // One UI is opened and closed before the count is taken, so descriptors that stay open after a
    // first use are not mistaken for a leak.
    EmbeddedUi first(world, window);
    first.idle_for(50ms);
  }
  const int descriptors = EditorHost::open_descriptors();
  for(int n = 0; n < 10; ++n)
  {
    // The UI is destroyed at the end of each pass, before the next one opens.
    EmbeddedUi ui(world, window);
    ui.idle_for(20ms);
    // A window left behind by an earlier pass would make this two.
    EXPECT_EQ(window.children().size(), 1u);
  }
  EXPECT_TRUE(window.children().empty());
  // Ten rounds make a small loss plain: one descriptor kept per round would leave the count ten
  // higher.
  EXPECT_EQ(EditorHost::open_descriptors(), descriptors);
}
