#include <functional>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "TestFilters.h"
#include "core/FusedGroup.h"
#include "core/PipelineGlobalSinkFilter.h"

using Sonel::BaseFilter;
using Sonel::FusedGroup;
using SonelTest::Probe;
using SonelTest::RampSource;

namespace
{
  using Log = std::vector<std::string>;

  /// y = 2x + 1, logging its name whenever it computes; a group below computes it directly.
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

  /// Stages as a group that logs how the sink has it compute; it can refuse, or disown its wiring. As a
  /// chain, it is connected while its stages are.
  class LoggedGroup final : public FusedGroup
  {
  public:
    LoggedGroup(Log& log, std::string name, std::vector<BaseFilter*> stages, std::vector<size_t> chain_starts = {})
      : stages(std::move(stages)), log(log), name(std::move(name)), chain_starts(std::move(chain_starts))
    {
    }

    bool fuses = true;
    bool wired = true;
    /// The members whose outputs were kept in the last block.
    uint32_t last_kept = 0;
    std::vector<BaseFilter*> stages;

    std::span<BaseFilter* const> members() const override { return stages; }
    bool connected() const override
    {
      bool chained = true;
      for(size_t c = 0; c < chain_starts.size(); ++c)
      {
        const size_t end = c + 1 < chain_starts.size() ? chain_starts[c + 1] : stages.size();
        chained = chained && is_chain(std::span(stages).subspan(chain_starts[c], end - chain_starts[c]));
      }
      return wired && chained;
    }
    bool compute_fused(int64_t size, uint32_t kept) override
    {
      last_kept = kept;
      if(!fuses)
        return false;
      log.push_back(name + " fused");
      for(BaseFilter* stage : stages)
        static_cast<Stage*>(stage)->compute_now(size);
      return true;
    }

  private:
    Log& log;
    std::string name;
    // Where each chain of the stages starts; none for a group of any shape.
    std::vector<size_t> chain_starts;
  };

  /// Two ramps through the stages a1 → a2 and b1 → b2 into a sum; `tap`, fed by a2, sits in the sum's
  /// first port when asked, so that it is pulled before b1. The groups: the chains A and B, both side by
  /// side as AB, and G of a1, a2 and b2 (b2 reading b1, pulled between them).
  struct Graph
  {
    Log log;
    RampSource ramp_a, ramp_b;
    Stage a1{log, "a1"}, a2{log, "a2"}, b1{log, "b1"}, b2{log, "b2"};
    Probe tap{1};
    Probe sum{2};
    LoggedGroup chain_a{log, "A", {&a1, &a2}, {0}}, chain_b{log, "B", {&b1, &b2}, {0}};
    LoggedGroup pair{log, "AB", {&a1, &a2, &b1, &b2}, {0, 2}};
    LoggedGroup group{log, "G", {&a1, &a2, &b2}};
    Sonel::PipelineGlobalSinkFilter sink;

    /// The groups registered, in their order of precedence.
    Graph(bool with_tap, const std::vector<LoggedGroup Graph::*>& groups)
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
      for(LoggedGroup Graph::*g : groups)
        sink.add_fused_group(this->*g);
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

    std::string plan() const
    {
      const std::map<const BaseFilter*, std::string> names{{&ramp_a, "ramp_a"}, {&ramp_b, "ramp_b"}, {&a1, "a1"},
                                                           {&a2, "a2"}, {&b1, "b1"}, {&b2, "b2"}, {&tap, "tap"},
                                                           {&sum, "sum"}};
      return sink.describe_plan([&names](const BaseFilter& filter) { return names.at(&filter); });
    }
  };

  struct Case
  {
    const char* name;
    bool with_tap;
    std::vector<LoggedGroup Graph::*> groups;
    std::function<void(Graph&)> change;
    Log log;
  };

  void expect_cases(const std::vector<Case>& cases)
  {
    for(const Case& c : cases)
    {
      SCOPED_TRACE(c.name);
      Graph fused(c.with_tap, c.groups);
      Graph plain(c.with_tap, {});
      c.change(fused);
      c.change(plain);
      EXPECT_EQ(fused.run(), plain.run());
      EXPECT_EQ(fused.log, c.log);
    }
  }
}

TEST(FusionPlan, ChainsComputeEachMemberOnceWhereverTheGraphAllows)
{
  const std::vector<LoggedGroup Graph::*> chains{&Graph::pair, &Graph::chain_a, &Graph::chain_b};
  expect_cases({
      {"both chains side by side", false, chains, [](Graph&) {}, {"AB fused", "a1", "a2", "b1", "b2"}},
      {"a consumer of A pulled before B's head keeps them apart", true, chains, [](Graph&) {},
       {"A fused", "a1", "a2", "B fused", "b1", "b2"}},
      {"a refusing group computes member by member", false, chains, [](Graph& g) { g.pair.fuses = false; },
       {"a1", "a2", "b1", "b2"}},
      // b2 now reads a1: B is no chain, b1 is no longer pulled and A computes alone.
      {"a broken chain", false, chains, [](Graph& g) { g.b2.set_input_port(0, g.a1, 0); }, {"A fused", "a1", "a2", "b2"}},
      // A member that copies its input would copy it before the member ahead of it computed: the groups
      // holding it are not planned, A alone is.
      {"a member not reading in place", false, chains, [](Graph& g) { g.b2.set_input_history(1); },
       {"A fused", "a1", "a2", "b1", "b2"}},
      // What a member reads from outside the group may be copied: it was computed before.
      {"a head copying its input", false, chains, [](Graph& g) { g.b1.set_input_history(1); },
       {"AB fused", "a1", "a2", "b1", "b2"}},
  });
}

TEST(FusionPlan, GroupsComputeAsSoonAsWhatTheyReadIsComputed)
{
  const std::vector<LoggedGroup Graph::*> group{&Graph::group};
  const Log apart{"a1", "a2", "b1", "b2"};
  expect_cases({
      {"after the filters it reads", false, group, [](Graph&) {}, {"b1", "G fused", "a1", "a2", "b2"}},
      {"a consumer of a member pulled before that keeps it apart", true, group, [](Graph&) {}, apart},
      {"a group not connected as it expects computes apart", false, group, [](Graph& g) { g.group.wired = false; },
       apart},
      {"a refusing group computes member by member", false, group, [](Graph& g) { g.group.fuses = false; },
       {"b1", "a1", "a2", "b2"}},
      {"a member not reading in place", false, group, [](Graph& g) { g.a2.set_input_history(1); }, apart},
      // Members read only members before them.
      {"a member reading a later one", false, group, [](Graph& g) { g.group.stages = {&g.a2, &g.a1, &g.b2}; }, apart},
      {"a filter of an earlier group is in no later one", false, {&Graph::pair, &Graph::group}, [](Graph&) {},
       {"AB fused", "a1", "a2", "b1", "b2"}},
      {"the earlier group left out, the later one planned", true, {&Graph::pair, &Graph::chain_a}, [](Graph&) {},
       {"A fused", "a1", "a2", "b1", "b2"}},
  });
}

TEST(FusionPlan, DescribesItsStepsAndFollowsItsOwnGraphOnly)
{
  Graph graph(false, {&Graph::pair, &Graph::chain_a, &Graph::chain_b});
  Graph other(false, {&Graph::pair});
  graph.run();
  other.run();
  EXPECT_EQ(graph.plan(), "ramp_a\nramp_b\n{a1 a2 b1 b2}\nsum\n");
  // A change in another graph leaves this one's plan; a change in this one plans it again.
  other.b2.set_input_port(0, other.a1, 0);
  other.run();
  EXPECT_EQ(other.plan(), "ramp_a\na1\na2\nb2\nsum\n");
  EXPECT_EQ(graph.plan(), "ramp_a\nramp_b\n{a1 a2 b1 b2}\nsum\n");
  graph.sum.set_input_port(0, graph.tap, 0);
  graph.run();
  EXPECT_EQ(graph.plan(), "ramp_a\n{a1 a2}\ntap\nramp_b\n{b1 b2}\nsum\n");
}

TEST(FusionPlan, KeepsTheOutputsOfMembersReadOutsideTheirGroupOrByTheOwner)
{
  // Members of AB: a1, a2, b1, b2 (bits 0 to 3); of A: a1, a2; of B: b1, b2.
  const struct
  {
    const char* name;
    bool with_tap;
    LoggedGroup Graph::*group;
    std::function<void(Graph&)> change;
    uint32_t kept;
  } cases[] = {
      {"the sum reads the chains' ends", false, &Graph::pair, [](Graph&) {}, 0b1010},
      {"the tap reads a2 as well", true, &Graph::chain_a, [](Graph&) {}, 0b10},
      {"the owner reads a1", false, &Graph::pair, [](Graph& g) { g.sink.add_filter(g.a1); }, 0b1011},
      {"a filter the owner reads reads b1", false, &Graph::chain_b,
       [](Graph& g) {
         g.tap.set_input_port(0, g.b1, 0);
         g.sink.add_filter(g.tap);
       },
       0b11},
  };
  for(const auto& c : cases)
  {
    SCOPED_TRACE(c.name);
    Graph graph(c.with_tap, {c.group});
    c.change(graph);
    graph.run();
    EXPECT_EQ((graph.*c.group).last_kept, c.kept);
  }
}
