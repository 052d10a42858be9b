// The module's plug-in factory: one class, created through the host-neutral plug-in's creator.
#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "framework/IPlugBase.h"
#include "pluginterfaces/base/ipluginbase.h"

class Vst3Factory final : public Steinberg::IPluginFactory3
{
public:
  using Creator = std::unique_ptr<IPlugBase> (*)();
  using Identity = IPlugIdentity (*)();

  /// The module's one factory: created on the first call, shared (with a new reference) afterwards. Its
  /// class information and class ID come from the plug-in's identity.
  static Steinberg::IPluginFactory* get(Creator creator, Identity identity);

  // IPluginFactory
  Steinberg::tresult PLUGIN_API getFactoryInfo(Steinberg::PFactoryInfo* info) override;
  Steinberg::int32 PLUGIN_API countClasses() override;
  Steinberg::tresult PLUGIN_API getClassInfo(Steinberg::int32 index, Steinberg::PClassInfo* info) override;
  Steinberg::tresult PLUGIN_API createInstance(Steinberg::FIDString cid, Steinberg::FIDString iid,
                                               void** obj) override;
  // IPluginFactory2
  Steinberg::tresult PLUGIN_API getClassInfo2(Steinberg::int32 index, Steinberg::PClassInfo2* info) override;
  // IPluginFactory3
  Steinberg::tresult PLUGIN_API getClassInfoUnicode(Steinberg::int32 index, Steinberg::PClassInfoW* info) override;
  Steinberg::tresult PLUGIN_API setHostContext(Steinberg::FUnknown* context) override;

  // FUnknown
  Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
  Steinberg::uint32 PLUGIN_API addRef() override;
  Steinberg::uint32 PLUGIN_API release() override;

private:
  Vst3Factory(Creator creator, IPlugIdentity identity);
  ~Vst3Factory();

  Creator creator;
  IPlugIdentity identity;
  std::string version;  // "2.0.0"
  Steinberg::TUID class_id;
  std::atomic<Steinberg::uint32> references{1};
};
