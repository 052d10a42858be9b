/*
 * Drives a plug-in's editor in a real X window for the tests and supplies reference pictures to
 * compare it with. Construction attaches the view and waits for its mapped child window; gestures
 * then go through XTest, each followed by a spell of the run loop, because the editor handles
 * events and timers only while that loop runs. The expected picture comes from a separate renderer
 * process by way of a temporary PNG.
 */
#include "tests/host/linux/EditorTestSupport.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace EditorTest
{
  OpenEditor::OpenEditor(int x, int y)
    : instance(4)
    , window(x, y)
    , view(instance.plugin.controller(), window, &loop)
  {
    // Set before the handler is installed, so that the first performEdit can already query the
    // controller.
    edits.controller = controller();
    controller()->setComponentHandler(&edits);
    if(view.view() == nullptr || view.attach_result() != Steinberg::kResultOk)
    {
      ADD_FAILURE() << "createView(\"editor\") answered no view, or attached failed";
      return;
    }
    const bool shown = loop.run_until(
        [&]
        {
          editor = window.editor_window();
          return editor != 0 && window.geometry(editor).viewable;
        });
    if(!shown)
    {
      ADD_FAILURE() << "the editor shows no mapped child window in the host's window";
      // The wait may have left the id of a child that never became viewable; 0 lets a test's check
      // of the editor stop it.
      editor = 0;
      return;
    }
    settle(2);
  }

  OpenEditor::~OpenEditor()
  {
    // Runs while the loop, window and recorder members still exist; after a test's own close() it
    // does nothing.
    view.close();
  }

  void OpenEditor::settle(int ticks)
  {
    // Two ticks, for example, service the loop for 10 + 45 * 2 = 100 ms.
    loop.run_for(std::chrono::milliseconds(10 + 45 * ticks));
  }

  void OpenEditor::next_tick()
  {
    const long calls = loop.timer_calls();
    if(!loop.run_until([&] { return loop.timer_calls() > calls; }))
      ADD_FAILURE() << "the editor's timer did not fire";
  }

  void OpenEditor::automate(ParamID id, double plain)
  {
    instance.set_plain(id, plain);
    instance.run(HostTest::silence(4, 64), 64);
  }

  // Captures until two pictures 20 ms apart are identical, so a redraw in progress is not taken
  // for the result. After ten differing attempts it returns the newest picture without reporting a
  // failure.
  Image still_capture(RunLoop& loop, const HostWindow& window, WindowId editor)
  {
    Image shot = window.capture(editor);
    for(int attempt = 0; attempt < 10; ++attempt)
    {
      loop.run_for(20ms);
      Image again = window.capture(editor);
      if(again.rgb == shot.rgb)
        break;
      shot = std::move(again);
    }
    return shot;
  }

  void drag(RunLoop& loop, HostWindow& window, WindowId editor, int x, int y, int dx, int dy, int steps)
  {
    const auto settle = [&] { loop.run_for(10ms); };
    window.move(editor, x, y);
    settle();
    window.press();
    settle();
    for(int i = 1; i <= steps; ++i)
    {
      // Multiplying before dividing makes the last step land exactly on the target: dy = -10 in 4
      // steps gives -2, -5, -7, -10.
      window.move(editor, x + dx * i / steps, y + dy * i / steps);
      settle();
    }
    window.release();
    settle();
  }

  Image OpenEditor::capture()
  {
    return still_capture(loop, window, editor);
  }

  void OpenEditor::click(int x, int y)
  {
    window.move(editor, x, y);
    settle();
    window.press();
    settle();
    window.release();
    settle();
  }

  void OpenEditor::drag(int x, int y, int dx, int dy, int steps)
  {
    EditorTest::drag(loop, window, editor, x, y, dx, dy, steps);
  }

  void OpenEditor::type(const std::string& text)
  {
    window.type(text);
    settle();
  }

  void OpenEditor::key(HostWindow::Key which)
  {
    window.key(which);
    settle();
  }

  void OpenEditor::clear_field()
  {
    for(int i = 0; i < 12; ++i)
      window.key(HostWindow::Key::backspace);
    settle();
  }

  ParamID param_id(Vst3Host::Plugin& plugin, const std::string& name)
  {
    for(const Vst3Host::ParameterInfo& info : plugin.parameters())
      if(info.title == name)
        return info.id;
    ADD_FAILURE() << "no parameter named \"" << name << "\"";
    return 0;
  }

  Image render_offscreen(const std::vector<Setting>& settings, const std::vector<std::string>& options)
  {
    char folder[] = "/tmp/dravelin-editor-test.XXXXXX";
    if(mkdtemp(folder) == nullptr)
      throw std::runtime_error("cannot make a temporary folder");
    const std::string file = std::string(folder) + "/editor.png";
    std::vector<std::string> arguments = {DRAVELIN_RENDER_PATH, "--editor", file};
    arguments.insert(arguments.end(), options.begin(), options.end());
    for(const Setting& s : settings)
    {
      arguments.push_back("--set");
      arguments.push_back(s.argument());
    }
    // These pointers refer into the strings of `arguments`, which must not change from here until
    // execv.
    std::vector<char*> argv;
    for(std::string& a : arguments)
      argv.push_back(a.data());
    argv.push_back(nullptr);

    const pid_t child = fork();
    if(child == 0)
    {
      execv(argv[0], argv.data());
      // Reached only when execv fails; _exit skips the exit handlers copied from the test process,
      // and 127 makes the parent throw.
      _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    if(!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    {
      std::filesystem::remove_all(folder);
      std::string command;
      for(const std::string& a : arguments)
        command += " \"" + a + "\"";
      throw std::runtime_error("the renderer failed:" + command);
    }
    Image image = read_png(file);
    std::filesystem::remove_all(folder);
    return image;
  }

  int red_pixels(const Image& image, const Rect& area)
  {
    int count = 0;
    // Right and bottom are exclusive. A pixel of (200, 80, 90) counts, one of (200, 100, 40) does
    // not.
    for(int y = area.top; y < area.bottom; ++y)
      for(int x = area.left; x < area.right; ++x)
        count += image.channel(x, y, 0) >= 160 && image.channel(x, y, 1) <= 90 && image.channel(x, y, 2) <= 90;
    return count;
  }

  void keep_pictures(const std::string& stem, const Image& window, const Image& offscreen)
  {
    write_png(stem + "-window.png", window);
    write_png(stem + "-offscreen.png", offscreen);
  }
}
