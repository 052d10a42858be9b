// process as a hostile host calls it: block sizes beyond the announced maximum, empty and negative
// ones, the other precision than the setup's, any bus and channel counts, null and shared buffers,
// in-place outputs, samples of any bit pattern, lying parameter queues. After every block the outputs
// are finite when the inputs were finite (sums and products beyond the sample type's range saturate),
// and every normalized value is in [0, 1];
// after the last block a valid state gives a fresh instance's output again.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "tests/fuzz/FuzzHost.h"

using namespace Steinberg;
using namespace Steinberg::Vst;
using namespace Fuzz;

namespace
{
  /// The channels of one block, in either precision; `alias` entries share another channel's array.
  template<typename Sample>
  struct Buffers
  {
    std::vector<std::unique_ptr<std::vector<Sample>>> owned;
    std::vector<Sample*> pointers[2][2];  // [direction][bus]
    AudioBusBuffers buses[2][2];

    Sample* make(int frames)
    {
      owned.push_back(std::make_unique<std::vector<Sample>>(static_cast<size_t>(frames), Sample(0)));
      return owned.back()->data();
    }
  };

  const double rates[] = {44100, 48000, 96000, 192000, 8000, 22050, 1, 44100.5, 0, -44100, NAN, 3e9};

  /// Fills an input array: a tone, a tone with hostile samples here and there, raw bytes, or one value
  /// throughout with alternating signs (the top of the range on every channel at once).
  template<typename Sample>
  void fill(Input& in, Sample* samples, int frames)
  {
    const int kind = in.below(4);
    if(kind == 2)
    {
      in.copy_to(samples, static_cast<size_t>(frames) * sizeof(Sample));
      return;
    }
    if(kind == 3)
    {
      const auto value = static_cast<Sample>(in.value());
      for(int i = 0; i < frames; ++i)
        samples[i] = i % 2 == 0 ? value : -value;
      return;
    }
    for(int i = 0; i < frames; ++i)
      samples[i] = static_cast<Sample>(0.5 * std::sin(0.02 * i));
    for(int n = kind == 1 ? in.below(8) : 0; n > 0 && frames > 0; --n)
    {
      const int at = in.u16() % frames;
      samples[at] = static_cast<Sample>(in.value());
    }
  }

  template<typename Sample>
  bool finite(const Sample* samples, int frames)
  {
    for(int i = 0; i < frames; ++i)
    {
      if(!std::isfinite(static_cast<double>(samples[i])))
        return false;
    }
    return true;
  }

  /// One hostile block: buses, channels and samples as the input says.
  template<typename Sample>
  void process_block(Vst3Host::Plugin& plugin, Input& in, int max_block, int claimed_size)
  {
    const int frames = in.u16() % std::min(3 * max_block + 3, 8195) - 1;
    const int length = std::max(frames, 0);
    Buffers<Sample> buffers;
    std::vector<Sample*> arrays;  // every array handed over, inputs first
    bool finite_inputs = true;

    ProcessData data;
    data.symbolicSampleSize = claimed_size;
    data.numSamples = frames;
    data.processMode = in.below(3);
    for(int direction = 0; direction < 2; ++direction)
    {
      const int bus_count = in.below(3);
      const bool no_buses = in.below(8) == 0;
      for(int b = 0; b < bus_count; ++b)
      {
        AudioBusBuffers& bus = buffers.buses[direction][b];
        bus.numChannels = in.below(7) - 1;
        std::vector<Sample*>& pointers = buffers.pointers[direction][b];
        for(int c = 0; c < std::max(bus.numChannels, 0); ++c)
        {
          const int kind = in.below(4);
          Sample* array = nullptr;
          if(kind == 1 || (kind == 2 && arrays.empty()))
          {
            array = buffers.make(length);
            if(direction == 0)
            {
              fill(in, array, length);
              finite_inputs = finite_inputs && finite(array, length);
            }
          }
          else if(kind == 2)
            array = arrays[static_cast<size_t>(in.byte()) % arrays.size()];  // shared, or in place
          pointers.push_back(array);
          if(array != nullptr)
            arrays.push_back(array);
        }
        Sample** list = in.below(8) == 0 || pointers.empty() ? nullptr : pointers.data();
        if constexpr(sizeof(Sample) == 8)
          bus.channelBuffers64 = list;
        else
          bus.channelBuffers32 = list;
      }
      if(direction == 0)
      {
        data.numInputs = bus_count;
        data.inputs = no_buses || bus_count == 0 ? nullptr : buffers.buses[0];
      }
      else
      {
        data.numOutputs = bus_count;
        data.outputs = no_buses || bus_count == 0 ? nullptr : buffers.buses[1];
      }
    }

    std::unique_ptr<LyingChanges> changes;
    if(in.flag())
      changes = std::make_unique<LyingChanges>(in);
    data.inputParameterChanges = changes.get();
    Vst3Host::ParameterChanges reported;
    if(in.flag())
      data.outputParameterChanges = &reported;
    ProcessContext context{};
    if(in.flag())
    {
      in.copy_to(&context, sizeof context);
      data.processContext = &context;
    }

    require(plugin.process_data(data) == kResultOk, "process did not answer ok");

    // Output arrays start as zeros, and in place they hold inputs: all finite unless the module
    // wrote something that is not.
    if(finite_inputs)
    {
      for(Sample* array : arrays)
      {
        for(int i = 0; i < length; ++i)
          require(std::isfinite(static_cast<double>(array[i])), "finite input gave non-finite output",
                  static_cast<double>(array[i]));
      }
    }
    check_reported(reported);
  }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  Input in(data, size);
  const int inputs = in.flag() ? 4 : 2;
  Vst3Host::Setup setup;
  setup.precision = in.flag() ? 64 : 32;
  setup.offline = in.flag();
  setup.sample_rate = rates[in.below(sizeof rates / sizeof rates[0])];
  const int block_selector = in.byte();
  setup.max_block = block_selector < 240 ? 1 + block_selector * 16 : block_selector - 250;  // -5 to 3840
  const int reference = in.below(2);

  Vst3Host::Plugin plugin(module());
  start(plugin, inputs, setup);
  const int max_block = std::max(setup.max_block, 1);
  for(int block = 0; block < 24 && !in.empty(); ++block)
  {
    // Mostly the setup's precision, sometimes the other one or one that does not exist.
    const int choice = in.below(16);
    const int setup_size = setup.precision == 64 ? kSample64 : kSample32;
    const int claimed = choice < 12 ? setup_size : choice < 15 ? kSample32 + kSample64 - setup_size : 7;
    if(claimed == kSample64)
      process_block<double>(plugin, in, max_block, claimed);
    else
      process_block<float>(plugin, in, max_block, claimed);
    check_instance(plugin);
  }
  check_recovers(plugin, inputs, setup, reference);
  check_instance(plugin);
  return 0;
}
