// Any sequence of the host calls, in any order and with any arguments: before initialize, after
// terminate, twice, with refused setups in between. Every normalized value the module answers is in
// [0, 1], getState always writes 196 bytes, and whatever came before, an instance brought into shape
// the ordinary way and given a valid state processes as a fresh one does.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "host/DravelinIds.h"
#include "host/IEditorPicture.h"
#include "host/Speakers.h"
#include "host/Strings.h"
#include "pluginterfaces/gui/iplugview.h"
#include "pluginterfaces/vst/ivstmessage.h"
#include "tests/fuzz/FuzzHost.h"

using namespace Steinberg;
using namespace Steinberg::Vst;
using namespace Fuzz;

namespace DravelinView
{
  // Gives the interface's iid its storage; view_call needs it to ask a view for the picture.
  DEF_CLASS_IID(IEditorPicture)
}

namespace
{
  // Base for host objects with no reference count: addRef and release answer 1 and delete nothing,
  // so a plug-in releasing one can't destroy it. queryInterface refuses whatever is asked and
  // clears the output.
  template<class Interface>
  class Inert : public Interface
  {
  public:
    tresult PLUGIN_API queryInterface(const TUID, void** obj) override
    {
      *obj = nullptr;
      return kNoInterface;
    }
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }
  };

  // Judges the values the plug-in sends the host: performEdit aborts the run on a value outside
  // [0, 1], and the other edit calls just answer ok.
  class Handler final : public Inert<IComponentHandler>
  {
  public:
    tresult PLUGIN_API beginEdit(ParamID) override { return kResultOk; }
    tresult PLUGIN_API performEdit(ParamID, ParamValue value) override
    {
      check_normalized(value, "performEdit outside [0, 1]");
      return kResultOk;
    }
    tresult PLUGIN_API endEdit(ParamID) override { return kResultOk; }
    tresult PLUGIN_API restartComponent(int32) override { return kResultOk; }
  };

  class Peer final : public Inert<IConnectionPoint>
  {
  public:
    tresult PLUGIN_API connect(IConnectionPoint*) override { return kResultOk; }
    tresult PLUGIN_API disconnect(IConnectionPoint*) override { return kResultOk; }
    tresult PLUGIN_API notify(IMessage*) override { return kResultOk; }
  };

  // These live as long as the process, so the pointers given to the plug-in stay valid while it
  // may hold them.
  Handler handler;
  Peer peer;

  const Vst3Host::Setup standard{44100.0, 512, 64, true};

  SpeakerArrangement arrangement(Input& in)
  {
    // 0 to 5 ask for that many channels, 6 sets every bit, and 7 takes 32 bits from the input.
    const int selector = in.below(8);
    return selector < 6 ? Speakers::arrangement_for_channels(selector) : selector == 6 ? ~SpeakerArrangement{0} : in.u32();
  }

  const char* const texts[] = {"nan", "inf", "-inf", "1e308", "-1e308", "25", "-3", "0.5", "1", "on", "off",
                               "Serial compression", "", "1e9", "-1e9", "0x10", "  7  ", "-0", "1e-320"};

  std::string text(Input& in)
  {
    // 0 to 18 pick one of the 19 fixed texts; 19 to 23 take up to 23 raw bytes, which may hold
    // zeros or broken UTF-8.
    const int selector = in.below(24);
    if(selector < static_cast<int>(sizeof texts / sizeof texts[0]))
      return texts[selector];
    const std::vector<uint8_t> raw = in.bytes(in.below(24));
    return std::string(raw.begin(), raw.end());
  }

  /// One ordinary process call of up to 318 frames in the given precision, four inputs, two outputs,
  /// perhaps with one hostile sample in every input channel, and lying parameter queues.
  template<typename Sample>
  void process(Vst3Host::Plugin& plugin, Input& in)
  {
    const int frames = in.below(256) + in.below(64);
    OrdinaryBlock<Sample> block(4, frames);
    const double special = in.value();
    const bool hostile = in.flag() && frames > 0;
    for(std::vector<Sample>& channel : block.in)
    {
      if(hostile)
        channel[static_cast<size_t>(frames / 2)] = static_cast<Sample>(special);
    }
    // Both objects must stay in scope until check_reported is done, because block.data holds plain
    // pointers to them.
    LyingChanges changes(in);
    Vst3Host::ParameterChanges reported;
    block.data.inputParameterChanges = &changes;
    block.data.outputParameterChanges = &reported;
    require(plugin.process_data(block.data) == kResultOk, "process did not answer ok");
    // Finite output is owed for ordinary input and for a special sample up to 1e30 in size. NaN
    // fails the comparison, so it is exempt like the infinities.
    if(!hostile || std::fabs(special) <= 1e30)
    {
      for(const std::vector<Sample>& channel : block.out)
        for(Sample sample : channel)
          require(std::isfinite(static_cast<double>(sample)), "finite input gave non-finite output", sample);
    }
    check_reported(reported);
  }

  // Asks about units and programs with indices from -2 to 3, negative ones included. The answers
  // are not judged: the calls must merely return. Selectors 6 and 7 share the last case.
  void units(Vst3Host::Plugin& plugin, Input& in)
  {
    IUnitInfo* info = plugin.unit_info();
    if(info == nullptr)
      return;
    String128 name{};
    const int32 index = in.below(6) - 2;
    switch(in.below(8))
    {
    case 0:
    {
      UnitInfo unit{};
      info->getUnitCount();
      info->getUnitInfo(index, unit);
      break;
    }
    case 1:
    {
      ProgramListInfo list{};
      info->getProgramListCount();
      info->getProgramListInfo(index, list);
      break;
    }
    case 2:
    {
      // Half the time the real list ID, otherwise any 32 bits, and a similar choice for the
      // program; a wholly random ID would hardly ever name the real list.
      const ProgramListID list = in.flag() ? DravelinIds::preset_list_id : static_cast<ProgramListID>(in.u32());
      const int32 program = in.flag() ? index : static_cast<int32>(in.u32());
      info->getProgramName(list, program, name);
      break;
    }
    case 3:
      info->getProgramInfo(DravelinIds::preset_list_id, index, "name", name);
      info->hasProgramPitchNames(DravelinIds::preset_list_id, index);
      info->getProgramPitchName(DravelinIds::preset_list_id, index, 60, name);
      break;
    case 4:
      info->getSelectedUnit();
      info->selectUnit(index);
      break;
    case 5:
    {
      UnitID unit = 0;
      info->getUnitByBus(kAudio, kInput, index, index, unit);
      break;
    }
    default:
      info->setUnitProgramData(index, index, nullptr);
      break;
    }
  }

  /// A call on one of the views the host holds; views outlive terminate and each other as hosts let them.
  void view_call(std::vector<IPlugView*>& views, Input& in)
  {
    if(views.empty())
      return;
    // In range because views isn't empty; the reference below stays good until the last case
    // releases the view.
    const size_t at = in.byte() % views.size();
    IPlugView& view = *views[at];
    const char* const types[] = {kPlatformTypeX11EmbedWindowID, kPlatformTypeHWND, kPlatformTypeNSView, "", nullptr};
    ViewRect rect(static_cast<int32>(in.u32()), static_cast<int32>(in.u32()), static_cast<int32>(in.u32()),
                  static_cast<int32>(in.u32()));
    ViewRect* given = in.flag() ? &rect : nullptr;
    switch(in.below(8))
    {
    case 0:
      view.isPlatformTypeSupported(types[in.below(5)]);
      break;
    case 1:
      // No parent window: a host that has none yet, and the tests have no display.
      view.attached(nullptr, types[in.below(5)]);
      view.removed();
      break;
    case 2:
      if(view.getSize(given) == kResultTrue)
        require(rect.getWidth() > 0 && rect.getHeight() > 0, "an empty view size", rect.getWidth());
      break;
    case 3:
      view.onSize(given);
      view.checkSizeConstraint(given);
      view.canResize();
      break;
    case 4:
      view.onFocus(in.flag());
      view.setFrame(nullptr);
      view.onWheel(static_cast<float>(in.value()));
      view.onKeyDown(static_cast<char16>(in.u16()), static_cast<int16>(in.u16()), static_cast<int16>(in.u16()));
      view.onKeyUp(static_cast<char16>(in.u16()), static_cast<int16>(in.u16()), static_cast<int16>(in.u16()));
      break;
    case 5:
    {
      // The editor drawn without a window, with whatever values the calls left.
      void* object = nullptr;
      if(view.queryInterface(DravelinView::IEditorPicture::iid, &object) != kResultOk || object == nullptr)
        break;
      auto* picture = static_cast<DravelinView::IEditorPicture*>(object);
      ViewRect size;
      view.getSize(&size);
      // Drawing takes tens of milliseconds under the sanitizers: one call in four draws.
      const bool right_size = in.below(4) == 0;
      // A wrong size runs from -1 to 62 on each side, so zero and negative sizes are tried as
      // well.
      const int32 width = right_size ? size.getWidth() : in.below(64) - 1;
      const int32 height = right_size ? size.getHeight() : in.below(64) - 1;
      // Clamping to 0 keeps -1 from turning into a huge size_t; an empty buffer is passed as null.
      std::vector<uint32> pixels(static_cast<size_t>(std::max(width, 0)) * static_cast<size_t>(std::max(height, 0)));
      picture->draw(pixels.empty() ? nullptr : pixels.data(), width, height);
      picture->release();
      break;
    }
    default:
      // The vector holds one reference per entry: release and erase belong together, or a later
      // call would use a dead pointer.
      view.release();
      views.erase(views.begin() + static_cast<long>(at));
      break;
    }
  }

  void query(Vst3Host::Plugin& plugin, Input& in)
  {
    const FUID* known[] = {&IComponent::iid, &IAudioProcessor::iid, &IEditController::iid, &IEditController2::iid,
                           &IUnitInfo::iid, &IConnectionPoint::iid, &FUnknown::iid, &IPluginBase::iid};
    // Zeroed first, since copy_to leaves the rest untouched when the input runs out.
    TUID iid{};
    const int selector = in.below(9);
    if(selector < 8)
      known[selector]->toTUID(iid);
    else
    {
      in.copy_to(iid, sizeof iid);
    }
    void* object = nullptr;
    // A successful query adds a reference, which is given back at once so the plug-in's count
    // balances.
    if(plugin.query_component(iid, &object) == kResultOk && object != nullptr)
      static_cast<FUnknown*>(object)->release();
  }
}

// Plays the input as up to 200 host calls, checks the instance after each, then brings it into
// ordinary shape and demands the fresh instance's output. Reads past the end answer 0, so the last
// call may be partly made of zeros: with four bytes of input, the first call's selector is 0,
// which is initialize.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  Input in(data, size);
  Vst3Host::Plugin plugin(module(), false);
  IComponent& component = *plugin.component();
  IAudioProcessor& processor = *plugin.processor();
  IEditController& controller = *plugin.controller();
  bool initialized = false;
  std::vector<IPlugView*> views;
  // Sample size of the last setup the processor accepted; a refused one leaves it alone. Case 9
  // uses it to make matching process calls likely.
  int32 sample_size = kSample32;
  // Read first, so the final check's state doesn't depend on how many bytes the calls use.
  const int reference = in.below(2);

  for(int call = 0; call < 200 && !in.empty(); ++call)
  {
    // -2 to 5, while type and dir go up to 2, one past the SDK's last valid value, so bad
    // arguments reach the calls that take them.
    const int32 index = in.below(8) - 2;
    const auto type = static_cast<MediaType>(in.below(3));
    const auto dir = static_cast<BusDirection>(in.below(3));
    switch(in.below(27))
    {
    case 0:
      // A refused second initialize must not clear the flag, so it is set on success and cleared
      // by terminate alone. The end of the run relies on it to know whether to initialize.
      if(plugin.initialize() == kResultOk)
        initialized = true;
      break;
    case 1:
      plugin.terminate();
      initialized = false;
      break;
    case 2:
    {
      SpeakerArrangement ins[2] = {arrangement(in), arrangement(in)};
      SpeakerArrangement outs[2] = {arrangement(in), arrangement(in)};
      // The counts are chosen apart from the lists, so a null list may come with a count of 1 or
      // 2; above 2 would overrun the arrays.
      const int32 n_ins = in.below(3);
      const int32 n_outs = in.below(3);
      SpeakerArrangement* in_list = in.flag() ? ins : nullptr;
      SpeakerArrangement* out_list = in.flag() ? outs : nullptr;
      processor.setBusArrangements(in_list, n_ins, out_list, n_outs);
      break;
    }
    case 3:
    {
      // Includes the edges of the range the reference run accepts: 1 and 2147483647 are its first
      // and last rates, 0.5 and 2147483648 lie just outside, and NaN and infinity are tried too.
      const double rates[] = {44100, 48000, 96000, 8000, 1, 0.5, 0, -1, NAN, HUGE_VAL, 2147483647.0, 2147483648.0};
      const int32 blocks[] = {512, 1, 64, 4096, 0, -1, 65536, 100};
      ProcessSetup setup{};
      setup.processMode = in.below(3);
      setup.symbolicSampleSize = in.below(3);
      setup.maxSamplesPerBlock = blocks[in.below(8)];
      setup.sampleRate = rates[in.below(12)];
      if(processor.setupProcessing(setup) == kResultOk)
        sample_size = setup.symbolicSampleSize;
      break;
    }
    case 4:
      component.setActive(in.flag());
      break;
    case 5:
      processor.setProcessing(in.flag());
      break;
    case 6:
      component.activateBus(type, dir, index, in.flag());
      break;
    case 7:
    {
      BusInfo info{};
      component.getBusCount(type, dir);
      if(component.getBusInfo(type, dir, index, info) == kResultOk)
        require(info.channelCount == 2 || info.channelCount == 4, "a bus of neither 2 nor 4 channels",
                info.channelCount);
      break;
    }
    case 8:
    {
      SpeakerArrangement out = 0;
      processor.getBusArrangement(dir, index, out);
      processor.canProcessSampleSize(static_cast<int32>(in.u32()));
      processor.getLatencySamples();
      processor.getTailSamples();
      break;
    }
    case 9:
      // Half the time the precision that was set up, otherwise a coin toss that may disagree with
      // it; process demands an ok answer either way.
      if(in.flag() ? sample_size == kSample64 : in.flag())
        process<double>(plugin, in);
      else
        process<float>(plugin, in);
      break;
    case 10:
    {
      ParameterInfo info{};
      controller.getParameterCount();
      if(controller.getParameterInfo(static_cast<int32>(in.below(32)) - 2, info) == kResultOk)
      {
        check_normalized(info.defaultNormalizedValue, "a default normalized value outside [0, 1]");
        require(info.stepCount >= 0, "a negative step count", info.stepCount);
      }
      break;
    }
    case 11:
      check_normalized(controller.getParamNormalized(parameter_id(in)), "getParamNormalized outside [0, 1]");
      break;
    case 12:
    {
      const ParamID id = parameter_id(in);
      controller.setParamNormalized(id, in.value());
      break;
    }
    case 13:
    {
      const ParamID id = parameter_id(in);
      const double normalized = in.value();
      const double plain = controller.normalizedParamToPlain(id, normalized);
      // Applies to finite values outside [0, 1] too, as value() can send them; NaN and the
      // infinities are let through.
      require(!std::isfinite(normalized) || std::isfinite(plain), "normalizedParamToPlain lost a finite value", plain);
      break;
    }
    case 14:
    {
      const ParamID id = parameter_id(in);
      const double normalized = controller.plainParamToNormalized(id, in.value());
      // Other IDs answer the plain value unchanged.
      if(id < 24)
        check_normalized(normalized, "plainParamToNormalized outside [0, 1]");
      break;
    }
    case 15:
    {
      const ParamID id = parameter_id(in);
      String128 string{};
      controller.getParamStringByValue(id, in.value(), string);
      break;
    }
    case 16:
    {
      const ParamID id = parameter_id(in);
      const std::u16string utf16 = Strings::to_utf16(text(in));
      // getParamValueByString takes a writable, zero-terminated string, hence the copy and the
      // added 0. A raw text may contain a 0 and so end early.
      std::vector<char16_t> string(utf16.begin(), utf16.end());
      string.push_back(0);
      ParamValue normalized = 0;
      if(controller.getParamValueByString(id, reinterpret_cast<TChar*>(string.data()), normalized) == kResultOk)
        check_normalized(normalized, "getParamValueByString outside [0, 1]");
      break;
    }
    case 17:
      controller.setComponentHandler(in.flag() ? &handler : nullptr);
      break;
    case 18:
    {
      const auto short_read = in.flag() ? Vst3Host::ShortRead::fail : Vst3Host::ShortRead::partial_ok;
      // Lengths from 0 to 199 give states cut short, whole and too long, around the full 196.
      plugin.set_state(in.bytes(in.below(200)), short_read);
      break;
    }
    case 19:
    {
      Vst3Host::MemoryStream stream;
      component.getState(&stream);
      require(stream.bytes().size() == 196, "IComponent::getState did not write 196 bytes", stream.bytes().size());
      // Back to the start, or setState would find the stream at the end of what getState wrote.
      stream.seek(0, IBStream::kIBSeekSet, nullptr);
      component.setState(&stream);
      controller.setComponentState(&stream);
      component.getState(nullptr);
      component.setState(nullptr);
      break;
    }
    case 20:
      units(plugin, in);
      break;
    case 21:
    {
      const char* names[] = {"editor", "", "Editor", nullptr};
      if(IPlugView* view = controller.createView(names[in.below(4)]))
        views.push_back(view);
      // At most three views stay open; the oldest is released, so an input can't pile them up.
      if(views.size() > 3)
      {
        views.front()->release();
        views.erase(views.begin());
      }
      break;
    }
    case 26:
      view_call(views, in);
      break;
    case 22:
      query(plugin, in);
      break;
    case 23:
    {
      IEditController2* second = nullptr;
      if(plugin.query_component(IEditController2::iid, reinterpret_cast<void**>(&second)) == kResultOk)
      {
        second->setKnobMode(static_cast<KnobMode>(in.u32()));
        second->openHelp(in.flag());
        second->openAboutBox(in.flag());
        second->release();
      }
      break;
    }
    case 24:
    {
      IConnectionPoint* point = nullptr;
      if(plugin.query_component(IConnectionPoint::iid, reinterpret_cast<void**>(&point)) == kResultOk)
      {
        // disconnect names the peer even when connect was given null, so the plug-in may be asked
        // to drop a connection it doesn't have.
        point->connect(in.flag() ? &peer : nullptr);
        point->notify(nullptr);
        point->disconnect(&peer);
        point->release();
      }
      break;
    }
    // Reached by 25 alone, since 26 has its own case above.
    default:
    {
      RoutingInfo in_info{};
      RoutingInfo out_info{};
      TUID id{};
      component.getRoutingInfo(in_info, out_info);
      component.setIoMode(index);
      component.getControllerClassId(id);
      break;
    }
    }
    // Runs after each call, also before initialize and after terminate, so a broken value is
    // caught at the call that caused it.
    check_instance(plugin);
  }

  // Gives back the references still held, so no view leaks into the next input.
  for(IPlugView* view : views)
    view->release();

  // Whatever the calls left behind, the ordinary start and a valid state give a fresh instance's sound.
  if(!initialized)
    require(plugin.initialize() == kResultOk, "initialize failed after the calls");
  // The calls may have cleared the handler or never set it.
  controller.setComponentHandler(&handler);
  start(plugin, 4, standard);
  check_recovers(plugin, 4, standard, reference);
  check_instance(plugin);
  return 0;
}
