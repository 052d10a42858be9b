#include <array>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "TestFilters.h"
#include "core/FusedChain.h"
#include "core/PipelineGlobalSinkFilter.h"

using Sonel::BaseFilter;
using Sonel::FusedChain;
using Sonel::FusedGroup;
using SonelTest::Probe;
using SonelTest::RampSource;

namespace
{
  using Log = std::vector<std::string>;

  /// y = 2x + 1, logging its name whenever it computes; the chain below computes it directly.
  class Stage final : public Sonel::TypedBaseFilter<double>
  {
  public:
    Stage(Log& log, std::string name)
      : TypedBaseFilter(1, 1), log(log), name(std::move(name))
    {
    }
    void set_input_history(int32_t history) { input_history = history; }
    void compute_now(int64_t size) { compute_block(size); }

  protected:
    void compute_block(int64_t size) override
    {
      log.push_back(name);
      for(int64_t i = 0; i < size; ++i)
        outputs[0][i] = 2 * inputs[0][i] + 1;
    }

  private:
    Log& log;
    std::string name;
  };

  /// Two stages as a chain that logs how the sink has it compute; it can refuse either way.
  class LoggedChain final : public FusedChain
  {
  public:
    LoggedChain(Log& log, std::string name, Stage& first, Stage& second)
      : log(log), name(std::move(name)), first(first), second(second), chain{&first, &second}
    {
    }

    bool fuses = true;
    bool fuses_with_twin = true;

    std::span<BaseFilter* const> members() const override { return chain; }
    bool compute_fused(int64_t size) override
    {
      if(!fuses)
        return false;
      log.push_back(name + " fused");
      compute(size);
      return true;
    }
    bool compute_fused_with(FusedChain& twin, int64_t size) override
    {
      auto& other = static_cast<LoggedChain&>(twin);
      if(!fuses_with_twin || !other.fuses_with_twin)
        return false;
      log.push_back(name + "+" + other.name + " fused");
      compute(size);
      other.compute(size);
      return true;
    }
    bool pairs_with(const FusedChain& twin) const override { return dynamic_cast<const LoggedChain*>(&twin) != nullptr; }

  private:
    void compute(int64_t size)
    {
      first.compute_now(size);
      second.compute_now(size);
    }

    Log& log;
    std::string name;
    Stage& first;
    Stage& second;
    const std::array<BaseFilter*, 2> chain;
  };

  /// Stages as a group that logs how the sink has it compute; it can refuse or disown its wiring.
  class LoggedGroup final : public FusedGroup
  {
  public:
    LoggedGroup(Log& log, std::vector<BaseFilter*> stages)
      : stages(std::move(stages)), log(log)
    {
    }

    bool fuses = true;
    bool wired = true;
    std::vector<BaseFilter*> stages;

    std::span<BaseFilter* const> members() const override { return stages; }
    bool connected() const override { return wired; }
    bool compute_fused(int64_t size) override
    {
      if(!fuses)
        return false;
      log.push_back("G fused");
      for(BaseFilter* stage : stages)
        static_cast<Stage*>(stage)->compute_now(size);
      return true;
    }

  private:
    Log& log;
  };

  /// Two ramps through the chains A (a1 → a2) and B (b1 → b2) into a sum; `tap`, fed by a2, sits
  /// in the sum's first port when asked, so that it is pulled between the two chains' heads.
  struct Graph
  {
    Log log;
    RampSource ramp_a, ramp_b;
    Stage a1{log, "a1"}, a2{log, "a2"}, b1{log, "b1"}, b2{log, "b2"};
    Probe tap{1};
    Probe sum{2};
    LoggedChain chain_a{log, "A", a1, a2}, chain_b{log, "B", b1, b2};
    // a2 reads a1 inside the group, b2 reads b1 pulled between them.
    LoggedGroup group{log, {&a1, &a2, &b2}};
    Sonel::PipelineGlobalSinkFilter sink;

    Graph(bool with_tap, bool with_chains, bool with_group = false)
    {
      SonelTest::set_rates(48000, ramp_a, ramp_b, a1, a2, b1, b2, tap, sum);
      ramp_b.next = 500;
      sink.set_input_sampling_rate(48000);
      a1.set_input_port(0, ramp_a, 0);
      a2.set_input_port(0, a1, 0);
      b1.set_input_port(0, ramp_b, 0);
      b2.set_input_port(0, b1, 0);
      tap.set_input_port(0, a2, 0);
      sum.set_input_port(0, with_tap ? static_cast<BaseFilter&>(tap) : a2, 0);
      sum.set_input_port(1, b2, 0);
      sink.add_filter(sum);
      if(with_chains)
      {
        sink.add_fused_chain(chain_a);
        sink.add_fused_chain(chain_b);
      }
      if(with_group)
        sink.add_fused_group(group);
    }

    /// Blocks of 5, 7 and 3; the sum's samples and the log of the last block.
    std::vector<double> run()
    {
      std::vector<double> out;
      for(const int64_t size : {5, 7, 3})
      {
        log.clear();
        sink.process(size);
        out.insert(out.end(), sum.get_output_array(0), sum.get_output_array(0) + size);
      }
      return out;
    }
  };
}

TEST(PipelineGlobalSinkFilter, FusedChainsComputeEachMemberOnceWhereverTheGraphAllows)
{
  struct Case
  {
    const char* name;
    bool with_tap;
    std::function<void(Graph&)> change;
    Log log;
  };
  const std::vector<Case> cases{
      {"twins computed together at the later head", false, [](Graph&) {}, {"A+B fused", "a1", "a2", "b1", "b2"}},
      {"a consumer of A between the heads keeps them apart", true, [](Graph&) {},
       {"A fused", "a1", "a2", "B fused", "b1", "b2"}},
      {"twins refusing each other compute alone", false, [](Graph& g) { g.chain_a.fuses_with_twin = false; },
       {"A fused", "a1", "a2", "B fused", "b1", "b2"}},
      {"a refusing chain computes member by member", false,
       [](Graph& g) {
         g.chain_a.fuses_with_twin = false;
         g.chain_b.fuses = false;
       },
       {"A fused", "a1", "a2", "b1", "b2"}},
      // b2 now reads a1: B is no chain, b1 is no longer pulled and A computes alone.
      {"a broken chain", false, [](Graph& g) { g.b2.set_input_port(0, g.a1, 0); }, {"A fused", "a1", "a2", "b2"}},
      // A member that copies its input would copy it before the member ahead of it computed.
      {"a member not reading in place", false, [](Graph& g) { g.b2.set_input_history(1); }, {"a1", "a2", "b1", "b2"}},
  };
  for(const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    Graph fused(c.with_tap, true);
    Graph plain(c.with_tap, false);
    c.change(fused);
    c.change(plain);
    EXPECT_EQ(fused.run(), plain.run());
    EXPECT_EQ(fused.log, c.log);
  }
}

TEST(PipelineGlobalSinkFilter, FusedGroupsComputeWhereTheirLastMemberStandsWhereverTheGraphAllows)
{
  struct Case
  {
    const char* name;
    bool with_tap;
    bool with_chains;
    std::function<void(Graph&)> change;
    Log log;
  };
  const Log apart{"a1", "a2", "b1", "b2"};
  const std::vector<Case> cases{
      {"at the last member, after the filters it reads", false, false, [](Graph&) {}, {"b1", "G fused", "a1", "a2", "b2"}},
      {"a consumer of a member pulled before that keeps it apart", true, false, [](Graph&) {}, apart},
      {"a group not connected as it expects computes apart", false, false, [](Graph& g) { g.group.wired = false; }, apart},
      {"a refusing group computes member by member", false, false, [](Graph& g) { g.group.fuses = false; },
       {"b1", "a1", "a2", "b2"}},
      {"a member not reading in place", false, false, [](Graph& g) { g.a2.set_input_history(1); }, {"b1", "a1", "a2", "b2"}},
      // Members read only members before them.
      {"a member reading a later one", false, false, [](Graph& g) { g.group.stages = {&g.a2, &g.a1, &g.b2}; }, apart},
      {"a filter of a chain is not also in a group", false, true, [](Graph&) {}, {"A+B fused", "a1", "a2", "b1", "b2"}},
  };
  for(const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    Graph fused(c.with_tap, c.with_chains, true);
    Graph plain(c.with_tap, false, false);
    c.change(fused);
    c.change(plain);
    EXPECT_EQ(fused.run(), plain.run());
    EXPECT_EQ(fused.log, c.log);
  }
}
