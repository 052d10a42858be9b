/*
 * Loads a VST 3 module from disk, creates its first audio effect and drives it the way a host
 * does. Module opens the library and holds its factory; Plugin asks that factory for the
 * component, processor and controller and keeps them in Impl, through which its later calls go.
 * Parameter changes and saved state travel through ParameterChanges and MemoryStream, host objects
 * handed to the plug-in by interface pointer. The usual order is initialize, setup, set_active,
 * set_processing, then process for each block. A Plugin must be destroyed before its Module,
 * because the code it calls lives in the loaded library.
 */
#include "tools/hostlib/Vst3Host.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <filesystem>

#include "host/Speakers.h"
#include "host/Strings.h"
#include "pluginterfaces/vst/ivsthostapplication.h"
#include "pluginterfaces/vst/ivstmessage.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace
{
  // The bundle's architecture folder, named by the build for its target processor.
  constexpr const char* architecture = DRAVELIN_BUNDLE_ARCH;

  // Loading a shared library, and the module's entry and exit calls, as each platform's hosts do them.
#if defined(_WIN32)
  constexpr const char* binary_suffix = ".vst3";
  // Module refuses a library without the entry function, but simply skips a missing exit function.
  constexpr const char* entry_name = "InitDll";
  constexpr const char* exit_name = "ExitDll";

  void* open_library(const std::string& path, std::string& error)
  {
    std::string native = path;
    // LoadLibrary expects backslashes, while module_binary_path joins its parts with forward
    // slashes.
    std::replace(native.begin(), native.end(), '/', '\\');
    // With length -1 the first call returns the needed size including the terminating zero, so the
    // second call has room to write it.
    std::wstring wide(static_cast<size_t>(MultiByteToWideChar(CP_UTF8, 0, native.c_str(), -1, nullptr, 0)), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, native.c_str(), -1, wide.data(), static_cast<int>(wide.size()));
    HMODULE module = LoadLibraryW(wide.c_str());
    // The error code is read straight after the failed load, as later system calls can overwrite
    // it.
    if(module == nullptr)
      error = "LoadLibrary error " + std::to_string(GetLastError());
    return reinterpret_cast<void*>(module);
  }
  void* library_symbol(void* library, const char* name)
  {
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
  }
  void close_library(void* library)
  {
    FreeLibrary(static_cast<HMODULE>(library));
  }
  // The entry function takes no argument here; the unnamed second parameter only keeps the
  // signature equal to the other platform's.
  bool call_entry(void* entry, void*)
  {
    return reinterpret_cast<bool (*)()>(entry)();
  }
#else
  constexpr const char* binary_suffix = ".so";
  constexpr const char* entry_name = "ModuleEntry";
  constexpr const char* exit_name = "ModuleExit";

  void* open_library(const std::string& path, std::string& error)
  {
    // RTLD_NOW makes an unresolved symbol fail here, where it can be reported, instead of at its
    // first call; RTLD_LOCAL keeps the module's symbols from resolving those of libraries loaded
    // later.
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if(library == nullptr)
    {
      // dlerror may return null, which must not be assigned to a std::string.
      const char* message = dlerror();
      error = message != nullptr ? message : "unknown error";
    }
    return library;
  }
  void* library_symbol(void* library, const char* name)
  {
    return dlsym(library, name);
  }
  void close_library(void* library)
  {
    dlclose(library);
  }
  // ModuleEntry receives the handle that dlopen returned.
  bool call_entry(void* entry, void* library)
  {
    return reinterpret_cast<bool (*)(void*)>(entry)(library);
  }
#endif

  /// The most channels per bus the host's own buffers hold.
  constexpr int max_channels = 8;

  // Asks an object for another interface and gives null if the object is null or lacks it. By the
  // COM rule a successful query adds a reference, so the caller owns the result and must release
  // it.
  template<class Interface>
  Interface* query(FUnknown* object)
  {
    void* result = nullptr;
    if(object == nullptr || object->queryInterface(Interface::iid, &result) != kResultOk)
      return nullptr;
    return static_cast<Interface*>(result);
  }

  // A TUID is a plain byte array, so == would compare addresses; the contents have to be compared.
  bool same_iid(const TUID a, const TUID b)
  {
    return std::memcmp(a, b, sizeof(TUID)) == 0;
  }

  /// queryInterface of the host's own objects: FUnknown and `Interface`, both answered by `object`.
  template<class Interface>
  tresult answer_interface(Interface* object, const TUID iid, void** obj)
  {
    // Success adds no reference, in line with the constant addRef and release of the objects
    // below. Any other id clears the output pointer, so the caller is not left with a stale one.
    if(same_iid(iid, FUnknown::iid) || same_iid(iid, Interface::iid))
    {
      *obj = object;
      return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
  }

  /// A host context that answers its name and makes nothing.
  class HostApplication final : public IHostApplication
  {
  public:
    tresult PLUGIN_API getName(String128 name) override
    {
      Strings::to_utf16("Dravelin Vst3Host", name, 128);
      return kResultOk;
    }
    // A plug-in that asks the host for messages or attribute lists gets a null pointer and
    // kNoInterface, and has to cope without them.
    tresult PLUGIN_API createInstance(TUID, TUID, void** obj) override
    {
      if(obj != nullptr)
        *obj = nullptr;
      return kNoInterface;
    }
    tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override
    {
      return answer_interface<IHostApplication>(this, iid, obj);
    }
    // The object is a member of Plugin::Impl and lives as long as that does, so references are not
    // counted and release deletes nothing.
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }
  };

  // Records what the controller reports and accepts all of it. Each kind of call has its own list,
  // so order is kept within a kind but not between, say, a beginEdit and a performEdit.
  class ComponentHandler final : public IComponentHandler
  {
  public:
    Vst3Host::HandlerLog log;

    tresult PLUGIN_API beginEdit(ParamID id) override
    {
      log.begin_edits.push_back(id);
      return kResultOk;
    }
    tresult PLUGIN_API performEdit(ParamID id, ParamValue value) override
    {
      log.perform_edits.emplace_back(id, value);
      return kResultOk;
    }
    tresult PLUGIN_API endEdit(ParamID id) override
    {
      log.end_edits.push_back(id);
      return kResultOk;
    }
    tresult PLUGIN_API restartComponent(int32 flags) override
    {
      log.restart_flags.push_back(flags);
      return kResultOk;
    }
    tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override
    {
      return answer_interface<IComponentHandler>(this, iid, obj);
    }
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }
  };
}

// ---- paths ----

std::string Vst3Host::module_binary_path(const std::string& bundle)
{
  // Finds the binary to load. A regular file is taken as it is, and so is a name with the
  // platform's binary suffix even if no such file exists, so that the load error names it. Where
  // the suffix is .vst3 a name cannot tell a bundle from a binary, so only the file test counts.
  const std::string suffix = binary_suffix;
  // The char8_t cast makes the path constructor read the bytes as UTF-8 and not in the system's
  // narrow encoding.
  const bool is_file = std::filesystem::is_regular_file(std::filesystem::path(reinterpret_cast<const char8_t*>(bundle.c_str())));
  if(is_file || (bundle.size() >= suffix.size() && suffix != ".vst3" &&
                 bundle.compare(bundle.size() - suffix.size(), suffix.size(), suffix) == 0))
    return bundle;
  std::string root = bundle;
  // Trailing separators would leave an empty name below; the size test keeps a lone "/" intact.
  while(root.size() > 1 && (root.back() == '/' || root.back() == '\\'))
    root.pop_back();
  const auto slash = root.find_last_of("/\\");
  std::string name = slash == std::string::npos ? root : root.substr(slash + 1);
  // With the .so suffix, "out/Gain.vst3/" has root "out/Gain.vst3" and name "Gain", giving
  // "out/Gain.vst3/Contents/", the architecture folder and "/Gain.so".
  if(name.size() > 5 && name.compare(name.size() - 5, 5, ".vst3") == 0)
    name.resize(name.size() - 5);
  return root + "/Contents/" + architecture + "/" + name + suffix;
}

// ---- Module ----

Vst3Host::Module::Module(const std::string& bundle)
  : path(module_binary_path(bundle))
{
  std::string error;
  // The destructor does not run when a constructor throws, so each failure after this point closes
  // the library itself.
  handle = open_library(path, error);
  if(handle == nullptr)
    throw HostError("cannot load " + path + ": " + error);
  using FactoryFunction = IPluginFactory* (PLUGIN_API*)();
  void* entry = library_symbol(handle, entry_name);
  auto get_factory = reinterpret_cast<FactoryFunction>(library_symbol(handle, "GetPluginFactory"));
  if(entry == nullptr || get_factory == nullptr)
  {
    close_library(handle);
    throw HostError(path + " does not export " + entry_name + " and GetPluginFactory");
  }
  // The entry call has to succeed before the factory is requested. If it fails, the exit function
  // is not called, as there is nothing for it to undo.
  if(!call_entry(entry, handle))
  {
    close_library(handle);
    throw HostError(std::string(entry_name) + " of " + path + " failed");
  }
  plugin_factory = get_factory();
  // The entry call has succeeded by now, so this path must balance it with the exit call before
  // unloading.
  if(plugin_factory == nullptr)
  {
    if(auto exit = reinterpret_cast<bool (*)()>(library_symbol(handle, exit_name)))
      exit();
    close_library(handle);
    throw HostError("GetPluginFactory of " + path + " answered no factory");
  }
  // The newer factory interfaces are optional and stay null when the module lacks them.
  plugin_factory2 = query<IPluginFactory2>(plugin_factory);
  plugin_factory3 = query<IPluginFactory3>(plugin_factory);
}

// Order matters: the factory interfaces are released while the module is still initialized, the
// exit function then runs, and only after that may the code be unloaded.
Vst3Host::Module::~Module()
{
  if(plugin_factory3 != nullptr)
    plugin_factory3->release();
  if(plugin_factory2 != nullptr)
    plugin_factory2->release();
  plugin_factory->release();
  if(auto exit = reinterpret_cast<bool (*)()>(library_symbol(handle, exit_name)))
    exit();
  close_library(handle);
}

void* Vst3Host::Module::symbol(const char* name) const
{
  return library_symbol(handle, name);
}

// Returns the first class whose category marks an audio effect, skipping entries such as separate
// controllers, and throws if there is none. The comparison is bounded by the field's size, so it
// does not depend on a terminating zero.
int Vst3Host::Module::audio_class_index() const
{
  const int32 count = plugin_factory->countClasses();
  for(int32 index = 0; index < count; ++index)
  {
    PClassInfo info{};
    if(plugin_factory->getClassInfo(index, &info) == kResultOk &&
       std::strncmp(info.category, kVstAudioEffectClass, PClassInfo::kCategorySize) == 0)
      return index;
  }
  throw HostError(path + " offers no audio effect class");
}

// Copies the 16 raw bytes of the class id, ready for createInstance. It throws through
// audio_class_index when the module has no audio effect.
std::vector<uint8_t> Vst3Host::Module::audio_class_id() const
{
  PClassInfo info{};
  plugin_factory->getClassInfo(audio_class_index(), &info);
  return std::vector<uint8_t>(reinterpret_cast<const uint8_t*>(info.cid),
                              reinterpret_cast<const uint8_t*>(info.cid) + sizeof(TUID));
}

// ---- ParameterChanges ----

struct Vst3Host::ParameterChanges::Queue final : public IParamValueQueue
{
  // One parameter's changes within a block, as pairs of sample offset and normalized value.
  ParamID id = 0;
  std::vector<std::pair<int32, ParamValue>> points;

  ParamID PLUGIN_API getParameterId() override { return id; }
  int32 PLUGIN_API getPointCount() override { return static_cast<int32>(points.size()); }
  tresult PLUGIN_API getPoint(int32 index, int32& sample_offset, ParamValue& value) override
  {
    if(index < 0 || index >= static_cast<int32>(points.size()))
      return kResultFalse;
    sample_offset = points[static_cast<size_t>(index)].first;
    value = points[static_cast<size_t>(index)].second;
    return kResultOk;
  }
  // Points are appended without sorting, so the caller must add them in ascending offset order;
  // index receives the new point's position.
  tresult PLUGIN_API addPoint(int32 sample_offset, ParamValue value, int32& index) override
  {
    index = static_cast<int32>(points.size());
    points.emplace_back(sample_offset, value);
    return kResultOk;
  }
  tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override
  {
    return answer_interface<IParamValueQueue>(this, iid, obj);
  }
  uint32 PLUGIN_API addRef() override { return 1; }
  uint32 PLUGIN_API release() override { return 1; }
};

// Queues and point storage are allocated up front, so that changes added during processing need no
// allocation while they stay within both limits.
Vst3Host::ParameterChanges::ParameterChanges(int max_queues, int new_max_points)
  : max_points(new_max_points)
{
  for(int q = 0; q < max_queues; ++q)
  {
    queues.push_back(std::make_unique<Queue>());
    queues.back()->points.reserve(static_cast<size_t>(max_points));
  }
}

Vst3Host::ParameterChanges::~ParameterChanges() = default;

// Goes through addParameterData, so two calls with the same id give one queue with two points, not
// two queues.
void Vst3Host::ParameterChanges::add(ParamID id, int32 sample_offset, ParamValue value)
{
  int32 index = 0;
  IParamValueQueue* queue = addParameterData(id, index);
  int32 point = 0;
  queue->addPoint(sample_offset, value, point);
}

// Produces a queue that getParameterCount counts but whose getPointCount is 0, a case in which the
// plug-in has no point to read. If the id already has a queue, its points stay.
void Vst3Host::ParameterChanges::add_empty_queue(ParamID id)
{
  int32 index = 0;
  addParameterData(id, index);
}

// Keeps the queue objects and the capacity of their point vectors for the next block; only the
// first `used` queues can hold current data.
void Vst3Host::ParameterChanges::clear()
{
  for(int q = 0; q < used; ++q)
    queues[static_cast<size_t>(q)]->points.clear();
  used = 0;
}

bool Vst3Host::ParameterChanges::empty() const
{
  return used == 0;
}

int32 PLUGIN_API Vst3Host::ParameterChanges::getParameterCount()
{
  return used;
}

// The bound is `used`, not the number of allocated queues, so spare queues stay hidden from the
// plug-in.
IParamValueQueue* PLUGIN_API Vst3Host::ParameterChanges::getParameterData(int32 index)
{
  if(index < 0 || index >= used)
    return nullptr;
  return queues[static_cast<size_t>(index)].get();
}

// Reuses the queue of a known id, else takes the next spare one. With ids 7 and 9 in use, asking
// for 9 gives index 1 again, while asking for 4 gives index 2 and raises `used` to 3.
IParamValueQueue* PLUGIN_API Vst3Host::ParameterChanges::addParameterData(const ParamID& id, int32& index)
{
  for(int q = 0; q < used; ++q)
  {
    if(queues[static_cast<size_t>(q)]->id == id)
    {
      index = q;
      return queues[static_cast<size_t>(q)].get();
    }
  }
  // Growing past the preallocated count allocates. Queue pointers handed out earlier stay valid,
  // because the vector holds unique_ptrs and moves only those.
  if(used == static_cast<int>(queues.size()))
  {
    queues.push_back(std::make_unique<Queue>());
    queues.back()->points.reserve(static_cast<size_t>(max_points));
  }
  Queue* queue = queues[static_cast<size_t>(used)].get();
  queue->id = id;
  queue->points.clear();
  index = used++;
  return queue;
}

tresult PLUGIN_API Vst3Host::ParameterChanges::queryInterface(const TUID iid, void** obj)
{
  return answer_interface<IParameterChanges>(this, iid, obj);
}

// ---- MemoryStream ----

Vst3Host::MemoryStream::MemoryStream(std::vector<uint8_t> bytes, ShortRead new_short_read)
  : data(std::move(bytes))
  , short_read(new_short_read)
{
}

// Copies what is left, up to the requested size. With 10 bytes and the cursor at 6, a request for
// 8 copies 4, reports 4 and leaves the cursor at 10. Whether that short read returns kResultOk or
// kResultFalse depends on the ShortRead mode.
tresult PLUGIN_API Vst3Host::MemoryStream::read(void* buffer, int32 num_bytes, int32* num_bytes_read)
{
  // The count is cleared before the arguments are checked, so a refused call reports 0 bytes.
  if(num_bytes_read != nullptr)
    *num_bytes_read = 0;
  if(buffer == nullptr || num_bytes < 0)
    return kInvalidArgument;
  // seek may have put the cursor past the end; the clamp turns the negative remainder into 0.
  const int64_t left = std::max<int64_t>(static_cast<int64_t>(data.size()) - cursor, 0);
  const auto count = static_cast<int32>(std::min<int64_t>(left, num_bytes));
  if(count > 0)
    std::memcpy(buffer, data.data() + cursor, static_cast<size_t>(count));
  cursor += count;
  if(num_bytes_read != nullptr)
    *num_bytes_read = count;
  return count < num_bytes && short_read == ShortRead::fail ? kResultFalse : kResultOk;
}

tresult PLUGIN_API Vst3Host::MemoryStream::write(void* buffer, int32 num_bytes, int32* num_bytes_written)
{
  if(num_bytes_written != nullptr)
    *num_bytes_written = 0;
  if(buffer == nullptr || num_bytes < 0)
    return kInvalidArgument;
  // Overwrites from the cursor and grows only when needed: 4 bytes written at 8 into 10 bytes give
  // a size of 12. After a seek past the end, resize fills the gap with zeros.
  const auto end = static_cast<size_t>(cursor) + static_cast<size_t>(num_bytes);
  if(end > data.size())
    data.resize(end);
  std::memcpy(data.data() + cursor, buffer, static_cast<size_t>(num_bytes));
  cursor = static_cast<int64_t>(end);
  if(num_bytes_written != nullptr)
    *num_bytes_written = num_bytes;
  return kResultOk;
}

// Computes the target first and moves the cursor only if it is not negative, so a refused seek
// changes nothing. From the end of 10 bytes, -4 gives 6. Targets past the end are accepted.
tresult PLUGIN_API Vst3Host::MemoryStream::seek(int64 pos, int32 mode, int64* result)
{
  int64_t target = pos;
  if(mode == kIBSeekCur)
    target = cursor + pos;
  else if(mode == kIBSeekEnd)
    target = static_cast<int64_t>(data.size()) + pos;
  else if(mode != kIBSeekSet)
    return kInvalidArgument;
  if(target < 0)
    return kResultFalse;
  cursor = target;
  if(result != nullptr)
    *result = cursor;
  return kResultOk;
}

tresult PLUGIN_API Vst3Host::MemoryStream::tell(int64* pos)
{
  if(pos == nullptr)
    return kInvalidArgument;
  *pos = cursor;
  return kResultOk;
}

tresult PLUGIN_API Vst3Host::MemoryStream::queryInterface(const TUID iid, void** obj)
{
  return answer_interface<IBStream>(this, iid, obj);
}

// ---- Plugin ----

struct Vst3Host::Plugin::Impl
{
  // Each non-null pointer holds its own reference, even where several lead to the same object, and
  // release_all gives each one back.
  IComponent* component = nullptr;
  IAudioProcessor* processor = nullptr;
  IEditController* controller = nullptr;
  IUnitInfo* unit_info = nullptr;
  // True when the controller was created from its own class; it then needs its own initialize and
  // terminate calls.
  bool separate_controller = false;
  // These three flags tell the destructor which steps it still has to undo.
  bool initialized = false;
  bool active = false;
  bool processing = false;

  // The plug-in is given plain pointers to these two, so they must outlive it; the Plugin
  // destructor releases the interfaces before Impl goes away.
  HostApplication host;
  ComponentHandler handler;

  Setup setup;
  int input_channels = 0;
  int output_channels = 0;

  // The host's own buffers for 32-bit processing, and the channel pointer arrays of both precisions.
  std::vector<std::vector<float>> input32;
  std::vector<std::vector<float>> output32;
  std::vector<float*> input_pointers32 = std::vector<float*>(max_channels, nullptr);
  std::vector<float*> output_pointers32 = std::vector<float*>(max_channels, nullptr);
  std::vector<double*> input_pointers64 = std::vector<double*>(max_channels, nullptr);
  std::vector<double*> output_pointers64 = std::vector<double*>(max_channels, nullptr);
  ProcessContext context{};

  // Called after initialize, setup and set_bus_arrangements, the steps that can change the buses;
  // process relies on the stored counts.
  void refresh_channels()
  {
    input_channels = bus_channels(kInput);
    output_channels = bus_channels(kOutput);
  }

  // Looks at the first audio bus only, and gives 0 if there is none or its info fails. A bus of 12
  // channels counts as 8, which keeps process within its pointer arrays.
  int bus_channels(BusDirection dir) const
  {
    BusInfo info{};
    if(component->getBusCount(kAudio, dir) <= 0 || component->getBusInfo(kAudio, dir, 0, info) != kResultOk)
      return 0;
    return std::min(info.channelCount, max_channels);
  }

  // Releases in reverse order of acquisition and clears the pointers, so a second call does
  // nothing.
  void release_all()
  {
    if(unit_info != nullptr)
      unit_info->release();
    if(controller != nullptr)
      controller->release();
    if(processor != nullptr)
      processor->release();
    if(component != nullptr)
      component->release();
    unit_info = nullptr;
    controller = nullptr;
    processor = nullptr;
    component = nullptr;
  }
};

// Creates the module's first audio effect. With initialize_now false the objects exist but
// initialize is left to the caller, which permits calls on an uninitialized plug-in.
Vst3Host::Plugin::Plugin(Module& module, bool initialize_now)
  : impl(std::make_unique<Impl>())
{
  const std::vector<uint8_t> cid = module.audio_class_id();
  void* object = nullptr;
  const tresult created = module.factory()->createInstance(reinterpret_cast<const char*>(cid.data()),
                                                             IComponent::iid, &object);
  if(created != kResultOk || object == nullptr)
    throw HostError("createInstance failed for " + module.binary_path());
  impl->component = static_cast<IComponent*>(object);
  impl->processor = query<IAudioProcessor>(impl->component);
  // A plug-in in one piece offers the controller on the component itself; otherwise the component
  // names a controller class, which the factory then creates.
  impl->controller = query<IEditController>(impl->component);
  if(impl->controller == nullptr)
  {
    TUID controller_id{};
    void* controller = nullptr;
    if(impl->component->getControllerClassId(controller_id) == kResultOk &&
       module.factory()->createInstance(controller_id, IEditController::iid, &controller) == kResultOk)
    {
      impl->controller = static_cast<IEditController*>(controller);
      impl->separate_controller = true;
    }
  }
  // The Plugin destructor does not run after a throw from here, so the references gained so far
  // are released first.
  if(impl->processor == nullptr || impl->controller == nullptr)
  {
    impl->release_all();
    throw HostError(module.binary_path() + " offers no audio processor or edit controller");
  }
  // Unit info is optional; null means the plug-in has no program lists to offer.
  impl->unit_info = query<IUnitInfo>(impl->controller);

  if(initialize_now && initialize() != kResultOk)
  {
    impl->release_all();
    throw HostError("initialize failed for " + module.binary_path());
  }
}

// Undoes the life cycle backwards: processing stops before deactivation, deactivation comes before
// terminate, and the references go last.
Vst3Host::Plugin::~Plugin()
{
  if(impl->processing)
    impl->processor->setProcessing(false);
  if(impl->active)
    impl->component->setActive(false);
  if(impl->initialized)
    terminate();
  impl->release_all();
}

tresult Vst3Host::Plugin::initialize()
{
  tresult result = impl->component->initialize(&impl->host);
  // When controller and component are one object, the call above has already initialized it and a
  // second would repeat that.
  if(result == kResultOk && impl->separate_controller)
    result = impl->controller->initialize(&impl->host);
  if(result != kResultOk)
    return result;
  impl->initialized = true;
  // The handler is connected only once initialization has succeeded. The channel counts follow
  // because a plug-in usually creates its buses in initialize.
  impl->controller->setComponentHandler(&impl->handler);
  impl->refresh_channels();
  return result;
}

// Detaches the handler first, so the controller stops reporting to the host. Both parts are
// terminated even if the controller fails, and the first failure is what the caller gets.
tresult Vst3Host::Plugin::terminate()
{
  impl->controller->setComponentHandler(nullptr);
  tresult result = kResultOk;
  if(impl->separate_controller)
    result = impl->controller->terminate();
  const tresult component_result = impl->component->terminate();
  impl->initialized = false;
  return result != kResultOk ? result : component_result;
}

// Proposes one input and one output bus. The counts are read back even after a refusal, because a
// plug-in may keep or choose another arrangement.
tresult Vst3Host::Plugin::set_bus_arrangements(int inputs, int outputs)
{
  SpeakerArrangement in = Speakers::arrangement_for_channels(inputs);
  SpeakerArrangement out = Speakers::arrangement_for_channels(outputs);
  const tresult result = impl->processor->setBusArrangements(&in, 1, &out, 1);
  impl->refresh_channels();
  return result;
}

// Must run before the first process, which uses the stored precision, block size and buffers. In
// VST 3, setupProcessing belongs to the inactive state, so call this before set_active(true).
tresult Vst3Host::Plugin::setup(const Setup& setup)
{
  ProcessSetup process_setup{};
  process_setup.processMode = setup.offline ? kOffline : kRealtime;
  // Any precision other than 64 means 32-bit, the same test that process makes.
  process_setup.symbolicSampleSize = setup.precision == 64 ? kSample64 : kSample32;
  process_setup.maxSamplesPerBlock = setup.max_block;
  process_setup.sampleRate = setup.sample_rate;
  const tresult result = impl->processor->setupProcessing(process_setup);
  // A refused setup returns before anything is stored, so the previous setup and buffers stay in
  // force.
  if(result != kResultOk)
    return result;
  impl->setup = setup;
  // A negative block size would become a huge size_t; it is treated as 0.
  const auto size = static_cast<size_t>(std::max(setup.max_block, 0));
  impl->input32.assign(max_channels, std::vector<float>(size, 0.0f));
  impl->output32.assign(max_channels, std::vector<float>(size, 0.0f));
  // Buses may start inactive in VST 3, so the host switches each audio bus on.
  for(BusDirection dir : {kInput, kOutput})
  {
    const int32 buses = impl->component->getBusCount(kAudio, dir);
    for(int32 bus = 0; bus < buses; ++bus)
      impl->component->activateBus(kAudio, dir, bus, true);
  }
  impl->refresh_channels();
  return result;
}

tresult Vst3Host::Plugin::set_active(bool active)
{
  const tresult result = impl->component->setActive(active);
  // The flag is set only by a successful activation, so after a failed one the destructor does not
  // call setActive(false).
  impl->active = active && result == kResultOk;
  return result;
}

tresult Vst3Host::Plugin::set_processing(bool processing)
{
  const tresult result = impl->processor->setProcessing(processing);
  // The flag follows the request and not the result, since plug-ins may answer kNotImplemented to
  // setProcessing and still run.
  impl->processing = processing;
  return result;
}

// Runs one block on the first bus of each direction. 64-bit processing hands the caller's arrays
// straight to the plug-in; 32-bit processing converts into the host's float buffers and back. The
// inputs and outputs arrays must have an entry for each channel in use, though an entry may be
// null.
tresult Vst3Host::Plugin::process(const double* const* inputs, double* const* outputs, int32 frames,
                                  ParameterChanges* changes, ParameterChanges* output_changes)
{
  Impl& state = *impl;
  const bool doubles = state.setup.precision == 64;
  const int ins = state.input_channels;
  const int outs = state.output_channels;
  // The float buffers hold max_block samples per channel, and a longer block would run past them.
  // The 64-bit path uses no such buffers and is not limited here.
  if(!doubles && frames > state.setup.max_block)
    throw HostError("a 32-bit block longer than the maximum block size needs process_data");

  AudioBusBuffers input_bus;
  AudioBusBuffers output_bus;
  input_bus.numChannels = ins;
  output_bus.numChannels = outs;
  if(doubles)
  {
    // The const is cast away because the interface has one non-const pointer type for inputs and
    // outputs alike.
    for(int c = 0; c < ins; ++c)
      state.input_pointers64[static_cast<size_t>(c)] = const_cast<double*>(inputs[c]);
    for(int c = 0; c < outs; ++c)
      state.output_pointers64[static_cast<size_t>(c)] = outputs[c];
    input_bus.channelBuffers64 = state.input_pointers64.data();
    output_bus.channelBuffers64 = state.output_pointers64.data();
  }
  else
  {
    for(int c = 0; c < ins; ++c)
    {
      float* buffer = nullptr;
      // A null channel is passed on as null, so a plug-in can be given missing channels in either
      // direction.
      if(inputs[c] != nullptr)
      {
        buffer = state.input32[static_cast<size_t>(c)].data();
        for(int32 i = 0; i < frames; ++i)
          buffer[i] = static_cast<float>(inputs[c][i]);
      }
      state.input_pointers32[static_cast<size_t>(c)] = buffer;
    }
    for(int c = 0; c < outs; ++c)
    {
      float* buffer = nullptr;
      if(outputs[c] != nullptr)
      {
        // The same array as input c is passed in place, as hosts do.
        const bool in_place = c < ins && outputs[c] == inputs[c];
        // An in-place channel shares the input's float buffer, so the plug-in sees equal input and
        // output pointers just as it would in 64-bit.
        buffer = in_place ? state.input32[static_cast<size_t>(c)].data() : state.output32[static_cast<size_t>(c)].data();
      }
      state.output_pointers32[static_cast<size_t>(c)] = buffer;
    }
    input_bus.channelBuffers32 = state.input_pointers32.data();
    output_bus.channelBuffers32 = state.output_pointers32.data();
  }

  state.context.sampleRate = state.setup.sample_rate;
  ProcessData data;
  data.processMode = state.setup.offline ? kOffline : kRealtime;
  data.symbolicSampleSize = doubles ? kSample64 : kSample32;
  data.numSamples = frames;
  // A direction without channels is presented as no bus at all, not as a bus with zero channels.
  data.numInputs = ins > 0 ? 1 : 0;
  data.numOutputs = outs > 0 ? 1 : 0;
  data.inputs = ins > 0 ? &input_bus : nullptr;
  data.outputs = outs > 0 ? &output_bus : nullptr;
  data.inputParameterChanges = changes;
  // Output changes from the previous block are dropped, so afterwards the object holds this
  // block's only.
  if(output_changes != nullptr)
    output_changes->clear();
  data.outputParameterChanges = output_changes;
  data.processContext = &state.context;
  const tresult result = state.processor->process(data);
  // The position moves on whatever the result: blocks of 256 see 0, 256, 512. A block of 0 frames
  // leaves it in place.
  state.context.projectTimeSamples += frames;

  if(!doubles)
  {
    // Widens the float results into the caller's arrays. Reading through output_pointers32 also
    // picks the right buffer for in-place channels, and null channels are skipped.
    for(int c = 0; c < outs; ++c)
    {
      const float* buffer = state.output_pointers32[static_cast<size_t>(c)];
      if(buffer == nullptr)
        continue;
      for(int32 i = 0; i < frames; ++i)
        outputs[c][i] = buffer[i];
    }
  }
  return result;
}

// Passes the caller's structure through untouched: no conversion, no block size check and no
// advance of the project position. The caller supplies buffers, bus counts and context.
tresult Vst3Host::Plugin::process_data(ProcessData& data)
{
  return impl->processor->process(data);
}

int32 Vst3Host::Plugin::parameter_count()
{
  return impl->controller->getParameterCount();
}

// Converts the SDK structure to the host's own, with UTF-8 texts, and throws if the controller
// refuses the index.
Vst3Host::ParameterInfo Vst3Host::Plugin::parameter_info(int32 index)
{
  Vst::ParameterInfo info{};
  if(impl->controller->getParameterInfo(index, info) != kResultOk)
    throw HostError("getParameterInfo failed for index " + std::to_string(index));
  ParameterInfo out;
  out.id = info.id;
  out.title = Strings::to_utf8(info.title, 128);
  out.short_title = Strings::to_utf8(info.shortTitle, 128);
  out.units = Strings::to_utf8(info.units, 128);
  out.step_count = info.stepCount;
  out.default_normalized = info.defaultNormalizedValue;
  out.unit_id = info.unitId;
  out.flags = info.flags;
  return out;
}

// Lists in the controller's index order. One refused index throws out of parameter_info, so a
// partial list is not returned.
std::vector<Vst3Host::ParameterInfo> Vst3Host::Plugin::parameters()
{
  std::vector<ParameterInfo> list;
  const int32 count = parameter_count();
  for(int32 index = 0; index < count; ++index)
    list.push_back(parameter_info(index));
  return list;
}

ParamValue Vst3Host::Plugin::get_normalized(ParamID id)
{
  return impl->controller->getParamNormalized(id);
}

tresult Vst3Host::Plugin::set_normalized(ParamID id, ParamValue value)
{
  return impl->controller->setParamNormalized(id, value);
}

ParamValue Vst3Host::Plugin::normalized_to_plain(ParamID id, ParamValue value)
{
  return impl->controller->normalizedParamToPlain(id, value);
}

ParamValue Vst3Host::Plugin::plain_to_normalized(ParamID id, ParamValue plain)
{
  return impl->controller->plainParamToNormalized(id, plain);
}

// On failure the text is emptied, so the caller does not keep one from an earlier call.
tresult Vst3Host::Plugin::param_string(ParamID id, ParamValue normalized, std::string& text)
{
  String128 string{};
  const tresult result = impl->controller->getParamStringByValue(id, normalized, string);
  text = result == kResultOk ? Strings::to_utf8(string, 128) : std::string();
  return result;
}

tresult Vst3Host::Plugin::param_value_by_string(ParamID id, const std::string& text, ParamValue& normalized)
{
  String128 string{};
  Strings::to_utf16(text, string, 128);
  return impl->controller->getParamValueByString(id, string, normalized);
}

// Collects the names of one list and stops at the first name the plug-in refuses, so the result
// can be shorter than programCount. An unknown list id gives an empty result.
std::vector<std::string> Vst3Host::Plugin::program_names(ProgramListID list)
{
  std::vector<std::string> names;
  // Without unit info program_lists is empty, so the loop body can use unit_info unchecked.
  for(const ProgramListInfo& info : program_lists())
  {
    if(info.id != list)
      continue;
    for(int32 index = 0; index < info.programCount; ++index)
    {
      String128 name{};
      if(impl->unit_info->getProgramName(list, index, name) != kResultOk)
        break;
      names.push_back(Strings::to_utf8(name, 128));
    }
  }
  return names;
}

// Entries the plug-in refuses are left out, so a position in the result need not equal the
// plug-in's list index; use the id instead.
std::vector<ProgramListInfo> Vst3Host::Plugin::program_lists()
{
  std::vector<ProgramListInfo> lists;
  if(impl->unit_info == nullptr)
    return lists;
  const int32 count = impl->unit_info->getProgramListCount();
  for(int32 index = 0; index < count; ++index)
  {
    ProgramListInfo info{};
    if(impl->unit_info->getProgramListInfo(index, info) == kResultOk)
      lists.push_back(info);
  }
  return lists;
}

// Asks the edit controller, not the component, for its state and returns the bytes it wrote to a
// fresh stream.
std::vector<uint8_t> Vst3Host::Plugin::get_state()
{
  MemoryStream stream;
  if(impl->controller->getState(&stream) != kResultOk)
    throw HostError("getState failed");
  return stream.bytes();
}

// Feeds the bytes to the controller through a temporary stream. short_read selects how that stream
// answers a read past its end, to try a plug-in on truncated state under both host behaviours.
tresult Vst3Host::Plugin::set_state(const std::vector<uint8_t>& bytes, ShortRead short_read)
{
  MemoryStream stream(bytes, short_read);
  return impl->controller->setState(&stream);
}

// Hands out the live log, so a caller can clear it between steps; the reference is valid as long
// as the Plugin.
Vst3Host::HandlerLog& Vst3Host::Plugin::handler_log()
{
  return impl->handler.log;
}

// This and the next three accessors lend the pointer without adding a reference: the caller must
// not release it or keep it beyond the Plugin.
IComponent* Vst3Host::Plugin::component() const
{
  return impl->component;
}

IAudioProcessor* Vst3Host::Plugin::processor() const
{
  return impl->processor;
}

IEditController* Vst3Host::Plugin::controller() const
{
  return impl->controller;
}

// Null when the controller offers no unit info.
IUnitInfo* Vst3Host::Plugin::unit_info() const
{
  return impl->unit_info;
}

// Unlike the accessors above, a successful query gives the caller a reference of its own to
// release.
tresult Vst3Host::Plugin::query_component(const TUID iid, void** obj) const
{
  return impl->component->queryInterface(iid, obj);
}

// Holds the last setup the processor accepted, or the defaults before that.
const Vst3Host::Setup& Vst3Host::Plugin::current_setup() const
{
  return impl->setup;
}

// The count process uses, at most max_channels, which may be lower than what the bus itself
// reports.
int Vst3Host::Plugin::input_channels() const
{
  return impl->input_channels;
}

int Vst3Host::Plugin::output_channels() const
{
  return impl->output_channels;
}
