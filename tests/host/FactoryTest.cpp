// The module's exports, factory and class answers, instance creation, lifecycle and buses.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "pluginterfaces/gui/iplugview.h"
#include "pluginterfaces/vst/ivstmessage.h"
#include "tests/host/HostTestSupport.h"

using namespace HostTest;
using namespace Steinberg;
using namespace Steinberg::Vst;

namespace
{
  // Compared raw with the cid of all three class info structures, so a changed byte order fails as
  // well as a changed value.
  const uint8_t expected_class_id[16] = {0x0D, 0xE7, 0xAE, 0xF2, 0xDE, 0x00, 0x4E, 0x4F,
                                         0x56, 0x65, 0x6C, 0x6D, 0x69, 0x64, 0x72, 0x79};

  // Keeps the low byte of each UTF-16 unit, which is enough for the ASCII names compared here. The
  // text must end in a zero unit.
  std::string narrow(const char16_t* text)
  {
    std::string out;
    for(; *text != 0; ++text)
      out.push_back(static_cast<char>(*text));
    return out;
  }

  // Looks at bus 0 only and ignores the answer: info starts zeroed, so a call that writes nothing
  // gives an empty name and the caller's comparison fails.
  std::string bus_name(Vst3Host::Plugin& plugin, BusDirection dir)
  {
    BusInfo info{};
    plugin.component()->getBusInfo(kAudio, dir, 0, info);
    return narrow(reinterpret_cast<const char16_t*>(info.name));
  }

  // Uses EXPECT because gtest's ASSERT macros return without a value and so do not compile in a
  // function that returns one.
  SpeakerArrangement arrangement(Vst3Host::Plugin& plugin, BusDirection dir)
  {
    SpeakerArrangement arr = 0;
    EXPECT_EQ(plugin.processor()->getBusArrangement(dir, 0, arr), kResultOk);
    return arr;
  }
}

TEST(HostFactory, AnswersVendorClassAndClassId)
{
  IPluginFactory* factory = module().factory();
  PFactoryInfo factory_info{};
  ASSERT_EQ(factory->getFactoryInfo(&factory_info), kResultOk);
  EXPECT_STREQ(factory_info.vendor, "Velmonde");
  EXPECT_EQ(factory_info.flags, 0x10);
  // With one class, index 0 is the only valid one; the refusals of 1 and -1 at the end rest on
  // this.
  ASSERT_EQ(factory->countClasses(), 1);

  PClassInfo info{};
  ASSERT_EQ(factory->getClassInfo(0, &info), kResultOk);
  EXPECT_EQ(std::memcmp(info.cid, expected_class_id, 16), 0);
  EXPECT_EQ(info.cardinality, 0x7FFFFFFF);
  EXPECT_STREQ(info.category, "Audio Module Class");
  EXPECT_STREQ(info.name, "Dravelin");

  ASSERT_NE(module().factory2(), nullptr);
  PClassInfo2 info2{};
  ASSERT_EQ(module().factory2()->getClassInfo2(0, &info2), kResultOk);
  EXPECT_EQ(std::memcmp(info2.cid, expected_class_id, 16), 0);
  EXPECT_EQ(info2.classFlags, 2u);
  EXPECT_STREQ(info2.subCategories, "Fx|Dynamics");
  // The class entry leaves its vendor empty; the name stands in the factory info checked above.
  EXPECT_STREQ(info2.vendor, "");
  EXPECT_STREQ(info2.version, DRAVELIN_VERSION);  // the file VERSION
  EXPECT_STREQ(info2.sdkVersion, "VST 3.6.0");

  ASSERT_NE(module().factory3(), nullptr);
  // Names and versions are UTF-16 in this structure and need narrow(), while the category stays
  // plain char and is compared directly.
  PClassInfoW wide{};
  ASSERT_EQ(module().factory3()->getClassInfoUnicode(0, &wide), kResultOk);
  EXPECT_EQ(std::memcmp(wide.cid, expected_class_id, 16), 0);
  EXPECT_STREQ(wide.category, "Audio Module Class");
  EXPECT_EQ(narrow(reinterpret_cast<const char16_t*>(wide.name)), "Dravelin");
  EXPECT_EQ(narrow(reinterpret_cast<const char16_t*>(wide.version)), DRAVELIN_VERSION);
  EXPECT_EQ(narrow(reinterpret_cast<const char16_t*>(wide.sdkVersion)), "VST 3.6.0");
  EXPECT_EQ(wide.classFlags, 2u);

  EXPECT_NE(factory->getClassInfo(1, &info), kResultOk);
  EXPECT_NE(module().factory2()->getClassInfo2(-1, &info2), kResultOk);
}

TEST(HostFactory, SharesOneFactoryAcrossCalls)
{
  using FactoryFunction = IPluginFactory* (*)();
  // The lookup gives an untyped address, so the signature declared above has to match the export
  // exactly.
  auto get_factory = reinterpret_cast<FactoryFunction>(module().symbol("GetPluginFactory"));
  ASSERT_NE(get_factory, nullptr);
  IPluginFactory* again = get_factory();
  EXPECT_EQ(again, module().factory());
  // Every call of the export hands out a reference, even to the same factory, so this one is given
  // back.
  again->release();
#if defined(_WIN32)
  const auto entry_points = {"InitDll", "ExitDll"};
#else
  const auto entry_points = {"ModuleEntry", "ModuleExit", "InitDll", "ExitDll"};
#endif
  for(const char* name : entry_points)
    EXPECT_NE(module().symbol(name), nullptr) << name;
  // Called as a pair, entry before exit, and both have to answer true.
  auto init = reinterpret_cast<bool (*)()>(module().symbol("InitDll"));
  auto exit = reinterpret_cast<bool (*)()>(module().symbol("ExitDll"));
  EXPECT_TRUE(init());
  EXPECT_TRUE(exit());
}

TEST(HostFactory, CreateInstanceRefusesOtherClassesAndInterfaces)
{
  IPluginFactory* factory = module().factory();
  const std::vector<uint8_t> cid = module().audio_class_id();
  TUID other{};
  std::memcpy(other, cid.data(), 16);
  // Differs from the real id in one bit of the last byte (0x79 becomes 0x78), so a factory that
  // compared only the first bytes would be caught.
  other[15] ^= 1;

  // A non-null marker, never dereferenced: the null check after the call then proves that the
  // factory cleared the pointer itself.
  void* object = reinterpret_cast<void*>(1);
  EXPECT_EQ(factory->createInstance(other, IComponent::iid, &object), kNoInterface);
  EXPECT_EQ(object, nullptr);
  object = reinterpret_cast<void*>(1);
  // The right class this time, with an interface the component does not offer.
  EXPECT_EQ(factory->createInstance(reinterpret_cast<const char*>(cid.data()), IMessage::iid, &object),
            kNoInterface);
  EXPECT_EQ(object, nullptr);
}

TEST(HostFactory, OneComponentAnswersEveryInterface)
{
  // The false leaves the instance uninitialized; the interfaces have to be there before
  // initialize.
  Vst3Host::Plugin plugin(module(), false);
  const FUID* interfaces[] = {&IComponent::iid, &IAudioProcessor::iid, &IEditController::iid,
                              &IEditController2::iid, &IUnitInfo::iid, &IConnectionPoint::iid,
                              &IPluginBase::iid, &FUnknown::iid};
  for(const FUID* iid : interfaces)
  {
    void* object = nullptr;
    EXPECT_EQ(plugin.query_component(iid->toTUID(), &object), kResultOk);
    ASSERT_NE(object, nullptr);
    // Each successful query added a reference. The cast from void* holds because every one of
    // these interfaces starts with the FUnknown methods.
    static_cast<FUnknown*>(object)->release();
  }
  EXPECT_NE(plugin.unit_info(), nullptr);
}

TEST(HostLifecycle, RunsInTheHostsOrderAndTerminateRemovesBusesAndParameters)
{
  Vst3Host::Plugin plugin(module(), false);
  // Buses come into being in initialize, not in the constructor.
  EXPECT_EQ(plugin.component()->getBusCount(kAudio, kInput), 0);
  ASSERT_EQ(plugin.initialize(), kResultOk);
  // Refused without side effects: the parameter count right after is still 26, not 52.
  EXPECT_EQ(plugin.component()->initialize(nullptr), kResultFalse);  // a second initialize
  EXPECT_EQ(plugin.parameter_count(), 26);
  // The order matters from here: a VST3 host settles the arrangement and the setup while the
  // component is inactive, then activates it and processes.
  EXPECT_EQ(plugin.set_bus_arrangements(4, 2), kResultOk);
  // 128 is the largest block announced and exactly what is processed. At 32 bits the samples pass
  // through float, which is why the comparison at the end rounds the input to float before asking
  // for equality.
  ASSERT_EQ(plugin.setup({48000.0, 128, 32, false}), kResultOk);
  ASSERT_EQ(plugin.set_active(true), kResultOk);
  Channels in = test_signal(4, 128);
  Channels out = silence(2, 128);
  const double* inputs[] = {in[0].data(), in[1].data(), in[2].data(), in[3].data()};
  double* outputs[] = {out[0].data(), out[1].data()};
  EXPECT_EQ(plugin.process(inputs, outputs, 128), kResultOk);
  EXPECT_EQ(plugin.set_active(false), kResultOk);
  EXPECT_EQ(plugin.terminate(), kResultOk);
  EXPECT_EQ(plugin.component()->getBusCount(kAudio, kInput), 0);
  EXPECT_EQ(plugin.component()->getBusCount(kAudio, kOutput), 0);
  EXPECT_EQ(plugin.parameter_count(), 0);
  // Preset 0 has "Dry/Wet" at 0: the block came out as its main input.
  for(int c = 0; c < 2; ++c)
    for(int i = 0; i < 128; ++i)
      EXPECT_EQ(out[static_cast<size_t>(c)][static_cast<size_t>(i)],
                static_cast<double>(static_cast<float>(in[static_cast<size_t>(c)][static_cast<size_t>(i)])));
  // A terminated instance can be initialized again.
  EXPECT_EQ(plugin.initialize(), kResultOk);
  // 26 again shows that terminate emptied the list and initialize filled it once.
  EXPECT_EQ(plugin.parameter_count(), 26);
}

TEST(HostBuses, DeclaresMainInputOfFourAndStereoOutput)
{
  Vst3Host::Plugin plugin(module());
  ASSERT_EQ(plugin.component()->getBusCount(kAudio, kInput), 1);
  ASSERT_EQ(plugin.component()->getBusCount(kAudio, kOutput), 1);
  EXPECT_EQ(plugin.component()->getBusCount(kEvent, kInput), 0);
  EXPECT_EQ(plugin.component()->getBusCount(kEvent, kOutput), 0);

  BusInfo in{};
  ASSERT_EQ(plugin.component()->getBusInfo(kAudio, kInput, 0, in), kResultOk);
  EXPECT_EQ(bus_name(plugin, kInput), "Main Input");
  EXPECT_EQ(in.channelCount, 4);
  EXPECT_EQ(in.busType, kMain);
  EXPECT_EQ(in.flags, static_cast<uint32>(BusInfo::kDefaultActive));
  // A speaker arrangement is a mask with one bit per channel: 0x00F00000 has four bits set,
  // matching the channel count of 4, and the output's 0x3 has two.
  EXPECT_EQ(arrangement(plugin, kInput), 0x00F00000u);

  BusInfo out{};
  ASSERT_EQ(plugin.component()->getBusInfo(kAudio, kOutput, 0, out), kResultOk);
  EXPECT_EQ(bus_name(plugin, kOutput), "Output");
  EXPECT_EQ(out.channelCount, 2);
  EXPECT_EQ(arrangement(plugin, kOutput), 0x3u);
  // One past the only input bus.
  EXPECT_NE(plugin.component()->getBusInfo(kAudio, kInput, 1, in), kResultOk);
}

TEST(HostBuses, SetBusArrangementsAcceptsOnlyTheTwoConfigurations)
{
  // One call of setBusArrangements and what the input bus must look like afterwards, whether the
  // call was accepted or refused. The output needs no column, as it stays stereo in every case.
  struct Case
  {
    std::vector<SpeakerArrangement> inputs;
    SpeakerArrangement output;
    tresult answer;
    const char* input_name;
    SpeakerArrangement input_arrangement;
  };
  // The bits give the channels: 0x80000 is one, 0x3 two, 0x37 five. Asking for the four channels
  // already there keeps the bus and its name "Main Input", while accepting stereo replaces it with
  // one named "Input". Most refusals leave the bus as it was.
  const Case cases[] = {
    {{0x3}, 0x3, kResultOk, "Input", 0x3},
    {{0xF00000}, 0x3, kResultOk, "Main Input", 0xF00000},
    {{0x80000}, 0x80000, kResultFalse, "Main Input", 0xF00000},
    {{0x3}, 0xF00000, kResultFalse, "Main Input", 0xF00000},
    {{0x3, 0x3}, 0x3, kResultFalse, "Input", 0x3},  // a second input bus: refused, the first one kept
    {{0x37}, 0x3, kResultFalse, "Main Input", 0xF00000},
    {{}, 0x3, kResultFalse, "Main Input", 0xF00000},
  };
  for(const Case& c : cases)
  {
    // A fresh instance for each case, so that an accepted arrangement does not carry over into the
    // next one.
    Vst3Host::Plugin plugin(module());
    // Local copies, because the call takes non-const pointers and the cases are const.
    SpeakerArrangement output = c.output;
    std::vector<SpeakerArrangement> inputs = c.inputs;
    // The case without inputs passes a null pointer with a count of 0; the output count is 1 in
    // all cases.
    EXPECT_EQ(plugin.processor()->setBusArrangements(inputs.empty() ? nullptr : inputs.data(),
                                                      static_cast<int32>(inputs.size()), &output, 1),
              c.answer)
        << "inputs " << inputs.size();
    EXPECT_EQ(bus_name(plugin, kInput), c.input_name);
    EXPECT_EQ(arrangement(plugin, kInput), static_cast<uint64>(c.input_arrangement));
    EXPECT_EQ(arrangement(plugin, kOutput), 0x3u);
  }

  // Back from stereo to four channels: the replaced bus is the "Input" of four.
  Vst3Host::Plugin plugin(module());
  // This helper takes channel counts, not masks. The detour over stereo is what makes the
  // difference: asking for four channels directly would have kept "Main Input".
  EXPECT_EQ(plugin.set_bus_arrangements(2, 2), kResultOk);
  EXPECT_EQ(plugin.set_bus_arrangements(4, 2), kResultOk);
  EXPECT_EQ(bus_name(plugin, kInput), "Input");
  EXPECT_EQ(arrangement(plugin, kInput), 0xF00000u);
}

TEST(HostBuses, ProcessorAndComponentDefaults)
{
  Vst3Host::Plugin plugin(module());
  IAudioProcessor* processor = plugin.processor();
  EXPECT_EQ(processor->canProcessSampleSize(kSample32), kResultTrue);
  EXPECT_EQ(processor->canProcessSampleSize(kSample64), kResultTrue);
  // kSample32 is 0 and kSample64 is 1, so 2 is the first value that names no sample size.
  EXPECT_EQ(processor->canProcessSampleSize(2), kResultFalse);
  EXPECT_EQ(processor->getLatencySamples(), 0u);
  EXPECT_EQ(processor->getTailSamples(), 0u);
  // The optional calls answer kNotImplemented, here and below; a change to another answer is
  // visible to hosts.
  EXPECT_EQ(processor->setProcessing(true), kNotImplemented);

  IComponent* component = plugin.component();
  TUID controller_id{};
  EXPECT_EQ(component->getControllerClassId(controller_id), kNotImplemented);
  EXPECT_EQ(component->setIoMode(kSimple), kNotImplemented);
  RoutingInfo in{}, out{};
  EXPECT_EQ(component->getRoutingInfo(in, out), kNotImplemented);
  // The processor state is the controller's: hosts learn the parameter values from it.
  Vst3Host::MemoryStream stream;
  EXPECT_EQ(component->getState(&stream), kResultOk);
  EXPECT_EQ(stream.bytes(), plugin.get_state());
  std::vector<uint8_t> bypassed = stream.bytes();
  // The state is 196 bytes long, so this is the first of its last four. Setting it to 1 switches
  // bypass on, which the normalized value of 1.0 confirms through the controller's side.
  bypassed[192] = 1;
  Vst3Host::MemoryStream load(bypassed);
  EXPECT_EQ(component->setState(&load), kResultOk);
  EXPECT_EQ(plugin.get_normalized(bypass_id), 1.0);
  // Component and controller are one object with one state, already loaded through the component's
  // setState, so this second route takes nothing.
  EXPECT_EQ(plugin.controller()->setComponentState(&stream), kNotImplemented);
  void* object = nullptr;
  ASSERT_EQ(plugin.query_component(IEditController2::iid, &object), kResultOk);
  auto* controller2 = static_cast<IEditController2*>(object);
  EXPECT_EQ(controller2->setKnobMode(kLinearMode), kResultTrue);
  // The argument is onlyCheck: true merely asks whether help exists, while the false below asks
  // for the about box to be opened. Both get a no.
  EXPECT_EQ(controller2->openHelp(true), kResultFalse);
  EXPECT_EQ(controller2->openAboutBox(false), kResultFalse);
  controller2->release();
  // The view arrives with a reference that belongs to the caller, and is released without ever
  // being attached to a window.
  IPlugView* view = plugin.controller()->createView("editor");
  ASSERT_NE(view, nullptr);
  view->release();
  // Any name but the editor's gives no view, and a null name has to be handled as well.
  EXPECT_EQ(plugin.controller()->createView("other"), nullptr);
  EXPECT_EQ(plugin.controller()->createView(nullptr), nullptr);

  // Each of the three setups spoils one field and keeps the others valid, so a refusal can be
  // traced to it: sample size 2, a largest block of 0, a rate of 0.
  ProcessSetup bad{kRealtime, 2, 512, 44100.0};
  EXPECT_EQ(processor->setupProcessing(bad), kResultFalse);
  ProcessSetup no_block{kRealtime, kSample32, 0, 44100.0};
  EXPECT_EQ(processor->setupProcessing(no_block), kResultFalse);
  ProcessSetup no_rate{kRealtime, kSample32, 512, 0.0};
  EXPECT_EQ(processor->setupProcessing(no_rate), kResultFalse);
  // Index 1 is past the only audio input. There are no event buses, so for events even index 0 is
  // invalid.
  EXPECT_EQ(component->activateBus(kAudio, kInput, 1, true), kInvalidArgument);
  EXPECT_EQ(component->activateBus(kEvent, kInput, 0, true), kInvalidArgument);
}
