/*
 * Hands the host one shared, reference-counted factory that describes a single plug-in class and
 * builds its instances. The factory takes its texts and class ID from the plug-in's identity when
 * it is first requested, and one template fills all three kinds of class info from them. Creating
 * an instance checks the requested ID against that same class ID, then runs the creator. One lock
 * guards the factory's sharing and its end, another the construction of instances.
 */
#include "host/Vst3Factory.h"

#include <cstring>
#include <mutex>
#include <string>
#include <type_traits>

#include "host/DravelinIds.h"
#include "host/IPlugVST3.h"
#include "host/Platform.h"
#include "host/Strings.h"

using namespace Steinberg;

namespace
{
  std::mutex factory_lock;
  // Not counted as a reference: the factory lives only as long as its holders, and the last
  // release clears this pointer. Read and written under factory_lock.
  Vst3Factory* the_factory = nullptr;

  // The type of the destination field picks the overload, so class_info can write 8-bit and UTF-16
  // structs with the same lines.
  void put_text(const char* text, char8* dest, int capacity)
  {
    Strings::copy(text, dest, capacity);
  }

  void put_text(const char* text, char16* dest, int capacity)
  {
    Strings::to_utf16(text, dest, capacity);
  }

  /// "major.minor.revision" of a version 0xMMMMmmrr.
  std::string version_text(int32_t version)
  {
    // Unsigned, so the shift brings in zeros even with the top bit set. For example 0x00020103
    // gives "2.1.3".
    const auto v = static_cast<uint32_t>(version);
    return std::to_string(v >> 16) + "." + std::to_string((v >> 8) & 0xFF) + "." + std::to_string(v & 0xFF);
  }

  /// The one class, told in each of the three class infos; their texts are UTF-8 or UTF-16 by field type.
  template<class Info>
  tresult class_info(int32 index, Info* info, const TUID class_id, const IPlugIdentity& identity,
                     const std::string& version) noexcept
  try
  {
    // Index 0 is the only valid one, matching countClasses.
    if(info == nullptr || index != 0)
      return kInvalidArgument;
    *info = Info();
    std::memcpy(info->cid, class_id, sizeof(TUID));
    info->cardinality = PClassInfo::kManyInstances;
    Strings::copy(DravelinIds::category, info->category, PClassInfo::kCategorySize);
    put_text(identity.effect_name.c_str(), info->name, PClassInfo::kNameSize);
    // The basic PClassInfo has none of these fields, so the branch must be discarded at compile
    // time for it.
    if constexpr(!std::is_same_v<Info, PClassInfo>)
    {
      info->classFlags = static_cast<uint32>(DravelinIds::class_flags);
      // The subcategories are 8-bit text even in the Unicode struct, hence the direct copy.
      Strings::copy(identity.categories.c_str(), info->subCategories, Info::kSubCategoriesSize);
      put_text(DravelinIds::class_vendor, info->vendor, Info::kVendorSize);
      put_text(version.c_str(), info->version, Info::kVersionSize);
      put_text(DravelinIds::sdk_version, info->sdkVersion, Info::kVersionSize);
    }
    return kResultOk;
  }
  catch(...)  // the UTF-16 texts allocate
  {
    // Caught here because an exception leaving a noexcept function would end the host's process.
    return kOutOfMemory;
  }
}

IPluginFactory* Vst3Factory::get(Creator creator, Identity identity)
{
  std::lock_guard<std::mutex> guard(factory_lock);
  // A new factory starts with a count of one, which is this caller's reference; only a later
  // caller needs addRef.
  if(the_factory == nullptr)
    the_factory = new Vst3Factory(creator, identity());
  else
    the_factory->addRef();
  return the_factory;
}

// version reads the identity member, as the parameter has been moved from by then. This relies on
// identity being declared before version.
Vst3Factory::Vst3Factory(Creator new_creator, IPlugIdentity new_identity)
  : creator(new_creator)
  , identity(std::move(new_identity))
  , version(version_text(identity.vendor_version))
{
  DravelinIds::class_id(identity, class_id);
}

Vst3Factory::~Vst3Factory() = default;

tresult PLUGIN_API Vst3Factory::getFactoryInfo(PFactoryInfo* info)
{
  if(info == nullptr)
    return kInvalidArgument;
  *info = PFactoryInfo();
  Strings::copy(identity.manufacturer_name.c_str(), info->vendor, PFactoryInfo::kNameSize);
  Strings::copy(identity.manufacturer_url.c_str(), info->url, PFactoryInfo::kURLSize);
  Strings::copy(identity.manufacturer_email.c_str(), info->email, PFactoryInfo::kEmailSize);
  info->flags = PFactoryInfo::kUnicode;
  return kResultOk;
}

int32 PLUGIN_API Vst3Factory::countClasses()
{
  return 1;
}

tresult PLUGIN_API Vst3Factory::getClassInfo(int32 index, PClassInfo* info)
{
  return class_info(index, info, class_id, identity, version);
}

tresult PLUGIN_API Vst3Factory::getClassInfo2(int32 index, PClassInfo2* info)
{
  return class_info(index, info, class_id, identity, version);
}

tresult PLUGIN_API Vst3Factory::getClassInfoUnicode(int32 index, PClassInfoW* info)
{
  return class_info(index, info, class_id, identity, version);
}

tresult PLUGIN_API Vst3Factory::createInstance(FIDString cid, FIDString iid, void** obj)
{
  if(obj == nullptr)
    return kInvalidArgument;
  *obj = nullptr;
  // Despite its string type, cid is read as the raw bytes of a class ID, so it is compared by
  // length and not as terminated text.
  if(cid == nullptr || iid == nullptr || std::memcmp(cid, class_id, sizeof(TUID)) != 0)
    return kNoInterface;
  try
  {
    IPlugVST3* instance = nullptr;
    {
      // Held for the handle and the construction only, and released before the interface query.
      std::lock_guard<std::mutex> guard(Platform::instance_lock());
      // The editor finds its bitmaps through the module.
      IPlugBase::set_module_handle(Platform::module_handle());
      instance = new IPlugVST3(creator());
    }
    const tresult result = instance->queryInterface(iid, obj);
    // Gives up the reference from construction. After a successful query the host's reference
    // keeps the instance alive; after a failed one this call destroys it.
    instance->release();
    if(result != kResultOk)
    {
      *obj = nullptr;
      return kNoInterface;
    }
    return kResultOk;
  }
  catch(const std::bad_alloc&)
  {
    *obj = nullptr;
    return kOutOfMemory;
  }
  catch(...)
  {
    *obj = nullptr;
    return kInternalError;
  }
}

tresult PLUGIN_API Vst3Factory::setHostContext(FUnknown*)
{
  return kNotImplemented;
}

tresult PLUGIN_API Vst3Factory::queryInterface(const TUID iid, void** obj)
{
  if(obj == nullptr)
    return kInvalidArgument;
  if(FUnknownPrivate::iidEqual(iid, FUnknown::iid) || FUnknownPrivate::iidEqual(iid, IPluginFactory::iid) ||
     FUnknownPrivate::iidEqual(iid, IPluginFactory2::iid) || FUnknownPrivate::iidEqual(iid, IPluginFactory3::iid))
  {
    addRef();
    *obj = static_cast<IPluginFactory3*>(this);
    return kResultOk;
  }
  *obj = nullptr;
  return kNoInterface;
}

uint32 PLUGIN_API Vst3Factory::addRef()
{
  // Takes no lock: get() calls this while holding factory_lock, which is not recursive, so locking
  // again would deadlock.
  return ++references;
}

uint32 PLUGIN_API Vst3Factory::release()
{
  // Under the factory lock, so that get() never revives a factory on its way out.
  std::lock_guard<std::mutex> guard(factory_lock);
  const uint32 left = --references;
  if(left == 0)
  {
    // Cleared before the deletion, so the next get() builds a new factory.
    if(the_factory == this)
      the_factory = nullptr;
    delete this;
  }
  // Returns the local copy, since the counter is gone once the factory is deleted.
  return left;
}
