// The dalvor stream check: a vapour fraction supplied from the liquid share
// of the total mass flow, only where the stream has none.
#include "core/vocabulary.h"
#include "include/stprop.h"
#include "streams/stream_expect.h"

namespace stprop_test {
namespace {

namespace s = stprop::slot;

constexpr const char* kLbH = "LB/H";

class DalvorTest : public StreamCheckTest {
 protected:
  DalvorTest() : StreamCheckTest(QN_SIM_DALVOR) {}
};

Writes fraction(double value) { return {{s::kVaporFraction, value, ""}}; }

struct Case {
  const char* name;
  Inputs inputs;
  bool inherits_fraction;  // the stream's parent holds "VAPOR FRACTION"
  Writes writes;
};

TEST_F(DalvorTest, SuppliesMissingVapourFraction) {
  const Inputs flows = {{s::kTotalMassFlow, num(1000, kLbH)}, {s::kLiquidMassFlow, num(250, kLbH)}};
  auto with = [](Inputs a, const Inputs& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  const Case cases[] = {
      {"from-total", flows, false, fraction(0.75)},
      // Solids count as vapour.
      {"no-total-sum-of-phases",
       {{s::kLiquidMassFlow, num(250, kLbH)},
        {s::kVaporMassFlow, num(500, kLbH)},
        {s::kSolidMassFlow, num(250, kLbH)}},
       false,
       fraction(0.75)},
      {"zero-total-sum-of-phases",
       {{s::kTotalMassFlow, num(0, kLbH)},
        {s::kLiquidMassFlow, num(100, kLbH)},
        {s::kVaporMassFlow, num(100, kLbH)}},
       false,
       fraction(0.5)},
      {"all-liquid",
       {{s::kTotalMassFlow, num(1000, kLbH)}, {s::kLiquidMassFlow, num(1000, kLbH)}},
       false,
       fraction(0)},
      {"metric-total",
       {{s::kTotalMassFlow, num(1000, "KG/H")}, {s::kLiquidMassFlow, num(500, "KG/H")}},
       false,
       fraction(0.5)},
      // An existing fraction, of any kind, or an inherited one, is kept.
      {"own-fraction", with(flows, {{s::kVaporFraction, num(0.1)}}), false, {}},
      {"own-fraction-as-text", with(flows, {{s::kVaporFraction, text("n/a")}}), false, {}},
      {"inherited-fraction", flows, true, {}},
      // No flow at all defines no fraction: nothing is written.
      {"no-flows", {}, false, {}},
      {"zero-flows",
       {{s::kLiquidMassFlow, num(0, kLbH)},
        {s::kVaporMassFlow, num(0, kLbH)},
        {s::kSolidMassFlow, num(0, kLbH)}},
       false,
       {}},
      // 1e300 over 1e-300 overflows: not written.
      {"overflowing-fraction",
       {{s::kTotalMassFlow, num(1e-300, kLbH)}, {s::kLiquidMassFlow, num(1e300, kLbH)}},
       false,
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto ref = add_stream(c.name);
    put(ref, c.inputs);
    if (c.inherits_fraction) {
      const std::string parent = std::string(c.name) + "-parent";
      set(add_generic(parent), s::kVaporFraction, num(0.2));
      qnhost::set_parents(ref, {parent});
    }
    auto stream = open_stream(c.name);
    qnhost::reset_counters();
    st_prop_check_dalvor_stream_api(stream.get());
    expect_exactly(ref, c.inputs, c.writes);
    EXPECT_EQ(qnhost::counters().writes(), c.writes.size());
  }
}

TEST_F(DalvorTest, NullOrMissingStreamIsLeftAlone) {
  st_prop_check_dalvor_stream_api(nullptr);
  auto missing = open_stream("not-there");
  ASSERT_FALSE(missing->IsValid());
  qnhost::reset_counters();
  st_prop_check_dalvor_stream_api(missing.get());
  EXPECT_EQ(qnhost::counters().writes(), 0u);
  EXPECT_EQ(qnhost::counters().reads(), 0u);
}

}  // namespace
}  // namespace stprop_test
