// Water and steam by the IAPWS formulations: each release's own
// verification tables, the phase asked against the state given, and a grid
// against python3-iapws (a test-only oracle) within 1e-6 relative.
#include "hostlib/iapws.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <sstream>
#include <string>

namespace iapws = qnhost::iapws;

namespace {

// Relative agreement to the digits a verification table prints (9
// significant figures).
constexpr double kTableTol = 1e-8;

// Comparing the ratio with 1 turns an absolute check into a relative one: for a wanted cp of 4173
// and a tolerance of 1e-8 the allowance is about 4e-5. The wanted value must not be zero, since
// the infinite or NaN ratio then fails whatever was computed.
void expect_rel(double got, double want, double tol, const std::string& what) {
  EXPECT_NEAR(got / want, 1.0, tol) << what << ": got " << got << ", want " << want;
}

// Values stand in the units the release prints, so a row can be checked against it digit for
// digit. check_points converts them to the SI units of iapws::State.
struct Point {
  double t_k;
  double p_mpa;
  double v;   // m3/kg
  double h;   // kJ/kg
  double cp;  // kJ/kg/K
};

// Labels a state for failure messages. The second quantity is a pressure in MPa unless the caller
// names another, as the viscosity rows do with "rho" and "kg/m3".
std::string at(double t, double x, const char* what = "p", const char* unit = "MPa") {
  std::ostringstream o;
  o << "T=" << t << " K, " << what << "=" << x << " " << unit;
  return o.str();
}

// Takes the region's equation as a function pointer and calls it directly, so the choice of region
// made by iapws::state plays no part. An error found here lies in the equation or its derivatives,
// not in the region boundaries.
void check_points(iapws::State (*region)(double, double), std::initializer_list<Point> points) {
  for (const Point& pt : points) {
    const iapws::State s = region(pt.t_k, pt.p_mpa * 1e6);
    const std::string where = at(pt.t_k, pt.p_mpa);
    // The tables give specific volume while State holds density, hence the reciprocal. Taking it
    // leaves a small relative error the same size, so one tolerance serves for both.
    expect_rel(1.0 / s.rho, pt.v, kTableTol, "v " + where);
    expect_rel(s.h, pt.h * 1e3, kTableTol, "h " + where);
    expect_rel(s.cp, pt.cp * 1e3, kTableTol, "cp " + where);
  }
}

}  // namespace

// IF97 revised release, Tables 5, 15, 18 and 42.
TEST(Iapws97, RegionVerificationTables) {
  // Pressures from 3 to 80 MPa and two temperatures exercise both variables of the equation. The
  // first row, v = 0.00100215168 m3/kg, corresponds to a density of about 997.85 kg/m3.
  check_points(iapws::region1, {
                                   {300, 3, 0.100215168e-2, 0.115331273e3, 0.417301218e1},
                                   {300, 80, 0.971180894e-3, 0.184142828e3, 0.401008987e1},
                                   {500, 3, 0.120241800e-2, 0.975542239e3, 0.465580682e1},
                               });
  check_points(iapws::region2, {
                                   {300, 0.0035, 0.394913866e2, 0.254991145e4, 0.191300162e1},
                                   {700, 0.0035, 0.923015898e2, 0.333568375e4, 0.208141274e1},
                                   {700, 30, 0.542946619e-2, 0.263149474e4, 0.103505092e2},
                               });
  // These states are vapour on the liquid side of the saturation line: at 1 MPa saturation is at
  // 453.04 K, above the 450 K of the first row. The equation therefore has to be called by itself,
  // as the stable phase there is liquid.
  check_points(iapws::region2_metastable, {
                                              {450, 1, 0.192516540, 0.276881115e4, 0.276349265e1},
                                              {440, 1, 0.186212297, 0.274015123e4, 0.298166443e1},
                                              {450, 1.5, 0.121685206, 0.272134539e4, 0.362795578e1},
                                          });
  check_points(iapws::region5, {
                                   {1500, 0.5, 0.138455090e1, 0.521976855e4, 0.261609445e1},
                                   {1500, 30, 0.230761299e-1, 0.516723514e4, 0.272724317e1},
                                   {2000, 30, 0.311385219e-1, 0.657122604e4, 0.288569882e1},
                               });
}

// IF97 revised release, Tables 35 and 36.
TEST(Iapws97, SaturationLine) {
  // The two tables run in opposite directions, pressure from temperature and then temperature from
  // pressure. They check two separate functions and not a round trip, in which matching errors
  // could cancel.
  const struct {
    double t_k, p_mpa;
  } psat[] = {{300, 0.353658941e-2}, {500, 0.263889776e1}, {600, 0.123443146e2}};
  for (const auto& c : psat) {
    // The functions return an empty result outside their range, so the value is tested before it
    // is dereferenced. ASSERT leaves the test at that point, where EXPECT would go on to read an
    // empty optional.
    ASSERT_TRUE(iapws::saturation_pressure(c.t_k)) << c.t_k;
    expect_rel(*iapws::saturation_pressure(c.t_k), c.p_mpa * 1e6, kTableTol, "psat");
  }
  const struct {
    double p_mpa, t_k;
  } tsat[] = {{0.1, 0.372755919e3}, {1, 0.453035632e3}, {10, 0.584149488e3}};
  for (const auto& c : tsat) {
    ASSERT_TRUE(iapws::saturation_temperature(c.p_mpa * 1e6)) << c.p_mpa;
    expect_rel(*iapws::saturation_temperature(c.p_mpa * 1e6), c.t_k, kTableTol, "Tsat");
  }
  // Both arguments lie beyond the critical point (647.096 K, 22.064 MPa), where there is no
  // boundary between liquid and vapour. The answer must be empty and not an extrapolation.
  EXPECT_FALSE(iapws::saturation_pressure(650.0));
  EXPECT_FALSE(iapws::saturation_temperature(23e6));
}

// Viscosity 2008 release, Table 4 (no critical enhancement), in uPa s to
// the table's six decimals.
TEST(IapwsViscosity, VerificationTable) {
  // Temperature comes first in these rows, but viscosity takes density first. Swapping the
  // arguments would still compile, because both are doubles.
  const struct {
    double t_k, rho, mu;
  } rows[] = {
      {298.15, 998, 889.735100}, {298.15, 1200, 1437.649467}, {373.15, 1000, 307.883622},
      {433.15, 1, 14.538324},    {433.15, 1000, 217.685358},  {873.15, 1, 32.619287},
      {873.15, 100, 35.802262},  {873.15, 600, 77.430195},    {1173.15, 1, 44.217245},
      {1173.15, 100, 47.640433}, {1173.15, 400, 64.154608},
  };
  for (const auto& r : rows) {
    const auto mu = iapws::viscosity(r.rho, r.t_k);
    ASSERT_TRUE(mu) << r.t_k << " " << r.rho;
    // The tolerance is absolute here: 5e-7 uPa s is half a unit of the sixth printed decimal. A
    // result has to round to the table's own digits.
    EXPECT_NEAR(*mu * 1e6, r.mu, 5e-7) << at(r.t_k, r.rho, "rho", "kg/m3");
  }
  // 1200 K is above the 1173.15 K of the last table rows, and a density of zero is refused as
  // well. The table itself goes down to 1 kg/m3.
  EXPECT_FALSE(iapws::viscosity(100, 1200.0));
  EXPECT_FALSE(iapws::viscosity(0, 400.0));
}

// Conductivity 2011 release: Table 4 (lambda0 lambda1, no enhancement;
// at zero density and with cp = cv the enhancement vanishes) and the
// industrial verification points with IF97 (Table 7), in mW/m/K.
TEST(IapwsConductivity, VerificationTables) {
  // A density of 1e-12 stands for the zero-density limit while remaining positive. What is left is
  // the dilute-gas part, which depends on temperature alone.
  const struct {
    double t_k, rho, lambda;
  } background[] = {{298.15, 1e-12, 18.4341883}, {873.15, 1e-12, 79.1034659}};
  for (const auto& r : background) {
    iapws::State s;
    s.rho = r.rho;
    // The enhancement term grows with the difference between cp and cv, so any equal pair removes
    // it. The value 1.0 has no meaning of its own.
    s.cp = s.cv = 1.0;
    expect_rel(*iapws::conductivity(s, r.t_k) * 1e3, r.lambda, 1e-8,
               at(r.t_k, r.rho, "rho", "kg/m3"));
  }
  const struct {
    double t_k, p_mpa, lambda;
  } industrial[] = {
      {620, 20, 481.485195}, {620, 50, 545.038940}, {650, 0.3, 52.2311024}, {800, 50, 177.709914}};
  for (const auto& r : industrial) {
    // No phase is asked for here, so the region follows from temperature and pressure alone. The
    // conductivity then works from the density and heat capacities of that computed state, which
    // makes these rows a check of the two formulations together.
    const iapws::Result res = iapws::state(r.t_k, r.p_mpa * 1e6);
    // Refusal is accepted for one row. If another row were refused, the comparison of its
    // temperature with 800 would fail, so a lost region cannot pass as a skipped row.
    if (!res.state) {
      // 800 K at 50 MPa lies in region 3, which is refused.
      EXPECT_EQ(r.t_k, 800);
      EXPECT_NE(res.reason.find("region 3"), std::string::npos) << res.reason;
      continue;
    }
    expect_rel(*iapws::conductivity(*res.state, r.t_k) * 1e3, r.lambda, 1e-8, at(r.t_k, r.p_mpa));
  }
}

// Surface tension 1994 release (revised 2014): values of its table in mN/m,
// printed to two decimals (298.15 K also the data README's check point).
TEST(IapwsSurfaceTension, ReleaseTable) {
  const struct {
    double t_k, sigma;
  } rows[] = {{273.16, 75.65}, {298.15, 71.97}, {300, 71.69}, {373.15, 58.91}, {647, 0.00}};
  for (const auto& r : rows) {
    ASSERT_TRUE(iapws::surface_tension(r.t_k)) << r.t_k;
    // Half a unit of the second printed decimal, as an absolute bound. A relative check could not
    // serve, since the row at 647 K wants 0.00.
    EXPECT_NEAR(*iapws::surface_tension(r.t_k) * 1e3, r.sigma, 0.005) << r.t_k;
  }
  // The critical temperature itself is outside the range, although the row at 647 K, about 0.1 K
  // lower, still has an answer. The limit is thus exclusive.
  EXPECT_FALSE(iapws::surface_tension(iapws::kTcK));
  EXPECT_FALSE(iapws::surface_tension(700));
}

// Region selection, and the phase asked for against the state given.
TEST(Iapws97, PhaseAskedAgainstState) {
  using iapws::Phase;
  // Neighbouring rows bracket the limits. Saturation at 1 atm is 373.124 K: liquid at 374.02 K is
  // answered and at 374.22 K refused, which places the allowed overshoot near 1 K. Vapour at 1 MPa
  // is answered as metastable at 450 K, 3 K below saturation, and refused at 300 K.
  const struct {
    const char* what;
    double t_k, p_mpa;
    Phase asked;
    int region;       // 0: refused
    bool metastable;  // answered by the metastable-vapour equation
    const char* reason_part;
  } cases[] = {
      {"subcooled liquid", 300, 0.101325, Phase::Liquid, 1, false, ""},
      {"superheated steam", 500, 1, Phase::Gas, 2, false, ""},
      {"steam at 40 bar", 600, 4, Phase::Gas, 2, false, ""},
      {"hot steam", 1500, 3, Phase::Gas, 5, false, ""},
      // Refusals name the saturation temperature to five digits: 373.124 K
      // at 1 atm, IF97's 453.035632 K at 1 MPa.
      {"liquid above Tsat", 400, 0.101325, Phase::Liquid, 0, false,
       "(373.12 K at this pressure): no metastable liquid"},
      {"liquid 0.9 K above Tsat", 374.02, 0.101325, Phase::Liquid, 1, false, ""},
      {"liquid 1.1 K above Tsat", 374.22, 0.101325, Phase::Liquid, 0, false, "no metastable"},
      {"liquid above 623.15 K", 700, 10, Phase::Liquid, 0, false, "623.15"},
      {"vapour just below Tsat", 450, 1, Phase::Gas, 2, true, ""},
      {"vapour far below Tsat", 300, 1, Phase::Gas, 0, false,
       "(453.04 K at this pressure), beyond the 5 % equilibrium-moisture line"},
      {"vapour below Tsat above 10 MPa", 500, 20, Phase::Gas, 0, false, "10 MPa"},
      {"near-critical", 650, 25, Phase::Gas, 0, false, "region 3"},
      {"near-critical liquid", 640, 30, Phase::Liquid, 0, false, "region 3"},
      {"too hot", 2500, 1, Phase::Gas, 0, false, "temperature"},
      {"too cold", 270, 1, Phase::Liquid, 0, false, "temperature"},
      {"too high a pressure", 400, 150, Phase::Liquid, 0, false, "pressure"},
      {"region 5 above 50 MPa", 1500, 60, Phase::Gas, 0, false, "50 MPa"},
      {"no pressure", 400, 0, Phase::Gas, 0, false, "pressure"},
  };
  for (const auto& c : cases) {
    const iapws::Result r = iapws::state(c.t_k, c.p_mpa * 1e6, c.asked);
    // For a refusal the region and metastable columns are not read. The reason is matched by a
    // part of its text, which ties each row to its own ground for refusal and not merely to some
    // refusal.
    if (c.region == 0) {
      EXPECT_FALSE(r.state) << c.what;
      EXPECT_NE(r.reason.find(c.reason_part), std::string::npos) << c.what << ": " << r.reason;
    } else {
      ASSERT_TRUE(r.state) << c.what << ": " << r.reason;
      EXPECT_EQ(r.state->region, c.region) << c.what;
      EXPECT_EQ(r.state->metastable, c.metastable) << c.what;
    }
  }
  // On the saturation line both phases answer, each its own.
  const double ps = *iapws::saturation_pressure(450);
  // The pressure comes from the library's own saturation equation, so it lies exactly on the
  // boundary as the region choice sees it. The boundary has to belong to both sides: a strict
  // comparison on one of them would refuse a phase or call the vapour metastable.
  const auto liquid = iapws::state(450, ps, Phase::Liquid);
  const auto vapour = iapws::state(450, ps, Phase::Gas);
  ASSERT_TRUE(liquid.state && vapour.state);
  EXPECT_EQ(liquid.state->region, 1);
  EXPECT_EQ(vapour.state->region, 2);
  EXPECT_FALSE(vapour.state->metastable);
  // At 450 K water has a density near 890 kg/m3 and steam near 5, a ratio well over 100. The bound
  // catches the same phase being returned twice.
  EXPECT_GT(liquid.state->rho / vapour.state->rho, 100.0);
  // Just above the saturation temperature the liquid is the saturated one.
  const auto boiling = iapws::state(373.15, 101325.0, Phase::Liquid);
  ASSERT_TRUE(boiling.state);
  // 373.15 K is about 0.03 K above saturation at 101325 Pa, within the overshoot allowed for a
  // liquid. The flag tells the caller that the state was moved to the saturation line.
  EXPECT_TRUE(boiling.state->saturated);
  // The reference density is taken at the saturation pressure of 373.15 K, slightly above the
  // 101325 Pa asked. The temperature is kept and the pressure moves.
  EXPECT_NEAR(boiling.state->rho, iapws::region1(373.15, *iapws::saturation_pressure(373.15)).rho,
              1e-9);
}

// The grid of iapws_grid.py: every state the oracle places in regions 1, 2
// and 5 answers within 1e-6 relative; region 3 (near-critical) is refused.
TEST(IapwsOracle, GridAgainstPythonIapws) {
#ifndef IAPWS_PYTHON
  GTEST_SKIP() << "python3 with the iapws module was not found at configure time";
#else
  const std::string cmd =
      std::string(IAPWS_PYTHON) + " " + STPROP_SOURCE_DIR + "/tests/proplib/iapws_grid.py";
  // The deleter closes the pipe on every way out, including the early return of a failed ASSERT
  // inside the loop.
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(cmd.c_str(), "r"), pclose);
  ASSERT_TRUE(pipe);
  std::string out;
  char buf[4096];
  while (std::size_t n = fread(buf, 1, sizeof buf, pipe.get())) out.append(buf, n);
  std::istringstream lines(out);
  constexpr double kTol = 1e-6;
  // The counts are kept because a loop over no lines would pass without comparing anything.
  int compared = 0, transport = 0, refused = 0;
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream in(line);
    double t, p, rho, cp, cv, mu, k;
    int region;
    // Read as text because the script prints "-" where there is no surface tension. Extracting
    // that into a double would fail and stop the test.
    std::string sigma;
    ASSERT_TRUE(in >> t >> p >> region >> rho >> cp >> cv >> mu >> k >> sigma) << line;
    const iapws::Result r = iapws::state(t, p * 1e6);
    const std::string where = at(t, p);
    // Surface tension depends on temperature alone, so it is compared before the region is looked
    // at. Rows that are refused below are still used for it.
    if (sigma != "-") {
      expect_rel(*iapws::surface_tension(t), std::stod(sigma), kTol, "sigma " + where);
    }
    // Region 3, and 0 where the oracle names no region, must both be refused. These rows have no
    // properties to compare, so they leave the loop here.
    if (region == 3 || region == 0) {
      EXPECT_FALSE(r.state) << where;
      ++refused;
      continue;
    }
    ASSERT_TRUE(r.state) << where << ": " << r.reason;
    EXPECT_EQ(r.state->region, region) << where;
    expect_rel(r.state->rho, rho, kTol, "rho " + where);
    expect_rel(r.state->cp, cp * 1e3, kTol, "cp " + where);
    expect_rel(r.state->cv, cv * 1e3, kTol, "cv " + where);
    ++compared;
    // Both transport properties are computed from the library's own state, not from the oracle's
    // density. The comparison therefore covers the chain a caller would use.
    const auto m = iapws::viscosity(r.state->rho, t);
    const auto c = iapws::conductivity(*r.state, t);
    // Region 5 reaches higher temperatures than the transport formulations. Beyond 1173.15 K the
    // state is answered and counted as compared, but viscosity and conductivity must both be
    // empty.
    if (t > 1173.15) {
      EXPECT_FALSE(m || c) << where;
      continue;
    }
    ASSERT_TRUE(m && c) << where;
    expect_rel(*m, mu, kTol, "mu " + where);
    expect_rel(*c, k, kTol, "k " + where);
    ++transport;
  }
  // Lower bounds and not exact counts, so the grid may grow. An interpreter that fails to start or
  // prints nothing leaves the counts at zero and fails here.
  EXPECT_GT(compared, 350);
  EXPECT_GT(transport, 280);
  EXPECT_GT(refused, 10);
  std::printf("compared %d states, %d with transport properties, %d refused\n", compared, transport,
              refused);
#endif
}
