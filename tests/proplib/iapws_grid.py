"""Prints water properties over a grid of temperatures and pressures by
python3-iapws, the oracle of iapws_test: one line per state,
T[K] p[MPa] region rho[kg/m3] cp[kJ/kg/K] cv mu[Pa s] k[W/m/K] sigma[N/m]
(sigma "-" above the critical temperature, a region of 0 where the oracle
gives no state)."""
from iapws import IAPWS97
from iapws._iapws import _Tension

TEMPERATURES = [273.16, 280, 300, 325, 350, 400, 450, 500, 550, 600, 620, 623.15,
                630, 650, 700, 750, 800, 863, 900, 1000, 1073.15, 1100, 1300, 1500,
                1800, 2000, 2273]
PRESSURES = [0.001, 0.005, 0.0101325, 0.1, 0.5, 1, 2, 5, 10, 15, 20, 25, 30,
             40, 50, 70, 100]

for t in TEMPERATURES:
    sigma = "-" if t >= 647.096 else repr(_Tension(t))
    for p in PRESSURES:
        try:
            w = IAPWS97(T=t, P=p)
            print(t, p, w.region, w.rho, w.cp, w.cv, w.mu, w.k, sigma)
        except Exception:
            print(t, p, 0, 0, 0, 0, 0, 0, sigma)
