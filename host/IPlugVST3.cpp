// The plug-in's life as the host drives it, and the interfaces the one object answers.
#include "host/IPlugVST3.h"

#include "host/HostCall.h"
#include "host/Speakers.h"
#include "host/Strings.h"
#include "pluginterfaces/vst/ivsthostapplication.h"

using namespace Steinberg;
using namespace Steinberg::Vst;
using HostCall::guarded;

IPlugVST3::IPlugVST3(std::unique_ptr<IPlugBase> new_plug)
  : plug(std::move(new_plug))
{
  plug->set_edit_host(this);
}

IPlugVST3::~IPlugVST3() = default;

// ---- IPluginBase ----

tresult PLUGIN_API IPlugVST3::initialize(FUnknown* context)
{
  return guarded<tresult>(kInternalError, [&]() -> tresult {
    // Where both locks are needed, the plug-in's is taken first and host_lock second, here through
    // declare_buses and likewise in terminate. Reversing the order in one place could deadlock two
    // threads.
    IPlugBase::Guard guard(plug->get_lock());
    const tresult result = ControllerFace::initialize(context);
    if(result != kResultOk)
      return result;

    // The name is optional: a host without this interface, or one that fails to give its name,
    // still initializes.
    if(FUnknownPtr<IHostApplication> application(context); application)
    {
      String128 name{};
      if(application->getName(name) == kResultOk)
        plug->set_host_name(Strings::to_utf8(name, 128));
    }
    declare_buses();
    declare_parameters();
    plug->restore_preset(0);
    // Hosts seed their controls from the registered defaults; the first preset's values differ.
    sync.initialized();
    return kResultOk;
  });
}

tresult PLUGIN_API IPlugVST3::terminate()
{
  return guarded<tresult>(kInternalError, [&]() -> tresult {
    IPlugBase::Guard guard(plug->get_lock());
    // Held through the base class's terminate, so component_handler on another thread copies the
    // handler before or after it, not midway.
    std::lock_guard<std::mutex> host_objects(host_lock);
    audio_inputs.clear();
    audio_outputs.clear();
    parameters.removeAll();
    return ControllerFace::terminate();
  });
}

void IPlugVST3::declare_buses()
{
  std::lock_guard<std::mutex> buses(host_lock);
  // Emptied first so that a repeated initialize ends with one bus each way instead of adding more.
  audio_inputs.clear();
  audio_outputs.clear();
  audio_inputs.push_back(owned(new AudioBus(reinterpret_cast<const TChar*>(u"Main Input"), kMain,
                                            BusInfo::kDefaultActive,
                                            Speakers::arrangement_for_channels(plug->n_in_channels()))));
  audio_outputs.push_back(owned(new AudioBus(reinterpret_cast<const TChar*>(u"Output"), kMain,
                                             BusInfo::kDefaultActive,
                                             Speakers::arrangement_for_channels(plug->n_out_channels()))));
}

void IPlugVST3::serve_restart_request()
{
  // The handler is copied and host_lock released before the host is called, so the host may call
  // back in without meeting that lock. Testing the handler first also matters: without one, the
  // request is not used up and stays for a later call.
  const IPtr<IComponentHandler> handler = component_handler();
  if(handler && sync.take_restart_request())
    handler->restartComponent(kParamValuesChanged);
}

IPtr<IComponentHandler> IPlugVST3::component_handler()
{
  std::lock_guard<std::mutex> guard(host_lock);
  return componentHandler;
}

// ---- FUnknown ----

tresult PLUGIN_API IPlugVST3::queryInterface(const TUID iid, void** obj)
{
  if(obj == nullptr)
    return kInvalidArgument;
  // The cast selects the base whose function table the caller expects, since the object has
  // several. The reference added here belongs to the caller, who must release it.
  if(FUnknownPrivate::iidEqual(iid, IComponent::iid))
  {
    addRef();
    *obj = static_cast<IComponent*>(this);
    return kResultOk;
  }
  if(FUnknownPrivate::iidEqual(iid, IAudioProcessor::iid))
  {
    addRef();
    *obj = static_cast<IAudioProcessor*>(this);
    return kResultOk;
  }
  // Everything else, FUnknown included, is answered by the base class, so a query for the object's
  // identity has a single source.
  return ControllerFace::queryInterface(iid, obj);
}
