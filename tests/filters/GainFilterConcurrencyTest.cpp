#include <atomic>
#include <chrono>
#include <cmath>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "FilterHarness.h"
#include "filters/GainColoredExpanderFilter.h"

using namespace Sonel;
using Sonel::Testing::FilterHarness;
using Sonel::Testing::Signals;

namespace
{
  using Expander = GainColoredExpanderFilter<double>;

  // One thread turns the curve's four knobs at random while another processes blocks
  // without any lock; once the knobs stop and the last pass ends, the table must be exactly
  // the curve of the final settings.
  void stress(uint32_t table_size, uint32_t precision, int changes, unsigned seed)
  {
    Expander filter(1, table_size, precision);
    std::vector<double> detection(512);
    std::mt19937 generator(seed);
    std::uniform_real_distribution<double> level(0.0, 1.5 * table_size / precision);
    for(auto& x : detection)
      x = level(generator);
    FilterHarness harness(filter, {detection});

    std::atomic<bool> stop{false};
    std::atomic<long> blocks{0};
    std::thread audio([&] {
      while(!stop.load())
      {
        harness.rewind();
        harness.run({512});
        ++blocks;
      }
    });

    std::thread knobs([&] {
      std::mt19937 random(seed + 1);
      std::uniform_int_distribution<int> which(0, 3);
      std::uniform_real_distribution<double> unit(0.0, 1.0);
      std::uniform_int_distribution<int> pause_us(0, 400);
      for(int n = 0; n < changes; ++n)
      {
        switch(which(random))
        {
        case 0:
          filter.set_ratio(1 + 9 * unit(random));
          break;
        case 1:
          filter.set_softness(0.0001 + unit(random));
          break;
        case 2:
          filter.set_color(unit(random) - 0.5);
          break;
        default:
          filter.set_quality(0.01 + 0.19 * unit(random));
          break;
        }
        // Land changes at every point of a pass: at once, mid-pass, and around its end.
        if(n % 4 != 0)
          std::this_thread::sleep_for(std::chrono::microseconds(pause_us(random)));
      }
    });
    knobs.join();
    filter.wait_for_table();
    stop.store(true);
    audio.join();

    EXPECT_GT(blocks.load(), 0);
    ASSERT_FALSE(filter.is_recomputing());
    const double step = precision;
    for(uint32_t i = 0; i < table_size; ++i)
      ASSERT_EQ(filter.get_table()[i], filter.compute_gain(i / step)) << "entry " << i;

    // And the next block reads that table.
    harness.rewind();
    const std::vector<double> out = harness.run({512})[0];
    for(size_t i = 0; i < out.size(); ++i)
    {
      const double v = step * detection[i];
      const uint32_t k = v < table_size ? static_cast<uint32_t>(v) : table_size - 1;
      ASSERT_EQ(out[i], filter.get_table()[k]) << i;
    }
  }
}

TEST(GainFilterConcurrency, RandomChangesWhileProcessingEndInTheFinalCurve)
{
  for(unsigned seed = 1; seed <= 8; ++seed)
  {
    SCOPED_TRACE(seed);
    stress(4096, 64, 300, seed);
  }
}

TEST(GainFilterConcurrency, RandomChangesAtFullTableSize)
{
  stress(131072, 1024, 12, 99);
}

TEST(GainFilterConcurrency, DestructionDuringAPassWaitsForIt)
{
  for(int n = 0; n < 20; ++n)
  {
    auto filter = std::make_unique<Expander>(1, 16384, 1024);
    filter->set_ratio(2 + n);
    if(n % 2)
      filter->set_color(0.5); // a restart pending as well
    filter.reset(); // must not return while the task still reads the curve
  }
}

TEST(GainFilterConcurrency, ManyCurvesShareThePoolAndEachEndsInItsFinalCurve)
{
  // Three hosts' threads, each making a session of curves, automating some before every block and
  // changing others once, then waiting for the tables or destroying the curves with passes pending
  // or resting. The sessions join and leave the one pool at once, and its last member out ends its
  // threads while the next one in starts them again.
  constexpr int sessions = 3, rounds = 4, curves = 12;
  constexpr uint32_t size = 4096, precision = 64;
  std::atomic<int> mismatched{0}, waited{0};
  std::vector<std::thread> hosts;
  for(int s = 0; s < sessions; ++s)
  {
    hosts.emplace_back([&, s] {
      std::mt19937 random(static_cast<unsigned>(s));
      std::uniform_real_distribution<double> ratio(1, 10);
      const std::vector<double> detection = {0.1, 3, 17, 64};
      for(int round = 0; round < rounds; ++round)
      {
        std::vector<std::unique_ptr<Expander>> made;
        std::vector<std::unique_ptr<FilterHarness>> harnesses;
        for(int c = 0; c < curves; ++c)
        {
          made.push_back(std::make_unique<Expander>(1, size, precision));
          harnesses.push_back(std::make_unique<FilterHarness>(*made.back(), Signals{detection}));
        }
        for(int block = 0; block < 40; ++block)
        {
          for(int c = 0; c < curves; ++c)
          {
            // A third automated, a third changed once, a third left alone.
            if(c % 3 == 0 || (c % 3 == 1 && block == c))
              made[static_cast<size_t>(c)]->set_ratio(ratio(random));
            harnesses[static_cast<size_t>(c)]->rewind();
            harnesses[static_cast<size_t>(c)]->run_all();
          }
          std::this_thread::sleep_for(std::chrono::microseconds(300));
        }
        // Every other round the curves go with their refills pending; the others wait for them.
        if(round % 2 == 0)
          continue;
        for(const auto& curve : made)
        {
          curve->wait_for_table();
          ++waited;
          const double step = precision;
          for(uint32_t i = 0; i < size; ++i)
          {
            if(curve->get_table()[i] != curve->compute_gain(i / step))
            {
              ++mismatched;
              break;
            }
          }
        }
      }
    });
  }
  for(std::thread& host : hosts)
    host.join();
  EXPECT_EQ(waited.load(), sessions * (rounds / 2) * curves);
  EXPECT_EQ(mismatched.load(), 0);
}

TEST(GainFilterConcurrency, APoolStartedAgainServesTheRestingCurvesOfItsNewMembers)
{
  // The pool ends its threads when its last curve leaves and starts new ones for the next; whatever
  // its old threads were waiting for then must not keep the new ones from ending a rest.
  for(int session = 0; session < 6; ++session)
  {
    Expander resting(1, 16384, 1024), other(1, 16384, 1024);
    FilterHarness harness(resting, {std::vector<double>(64, 0.5)});
    for(int n = 0; n < 40; ++n)
    {
      resting.set_ratio(2 + n % 3);
      harness.rewind();
      harness.run_all();
      std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    // Every other session ends while its curve rests.
    if(session % 2 == 0)
      continue;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while(resting.is_recomputing() && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_FALSE(resting.is_recomputing()) << "session " << session << ": the table never came back unasked";
  }
}
