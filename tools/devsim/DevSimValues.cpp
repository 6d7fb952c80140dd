/*
 * Produces the values the simulator sends. The dictionary side reads quantities from SQLite into a
 * map keyed by class, which the lookup hands out and the unit-based value function works on. The
 * block side does not use that map: it takes the class from the top byte of the object identifier,
 * computes one moment of a three-phase system from the time, and has the fill helpers copy that
 * moment into the class record or into oscillogram samples. Voltages, currents and powers of a
 * block agree because they come from the same moment. No clock or random source is read, so equal
 * arguments give equal values.
 */
#include "DevSimValues.h"

#include "MvNovaStructClasses.h"
#include "MvNovaStructTime.h"

#include <sqlite3.h>

#include <array>
#include <cmath>
#include <cstring>
#include <functional>

namespace mv::devsim {

bool TDevSimValues::Load(const std::string& mappingDB, std::string& error)
{
    // Clearing first makes a second load replace the quantities instead of appending to them.
    // After a failed open the map stays empty.
    FByClass.clear();
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(mappingDB.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        error = "Cannot open " + mappingDB + ": " + (db ? sqlite3_errmsg(db) : "out of memory");
        // SQLite can hand back a handle even when opening fails; it carries the message and still
        // has to be closed. Closing a null handle does nothing.
        sqlite3_close(db);
        return false;
    }
    // The sort order matters: rows are appended as they arrive, so each class list ends up in
    // NovaID order. The inner join drops rows of nova that have no partner in MAIN.
    const char* sql = "SELECT n.NovaID, m.Short, m.Unit, n.DataType, n.DataClass FROM nova n JOIN MAIN m ON m.ID = n.ID "
                      "WHERE n.NovaID IS NOT NULL ORDER BY n.DataClass, n.NovaID";
    sqlite3_stmt* st = nullptr;
    // If preparing fails, the loop below is skipped and the statement stays null, which
    // sqlite3_finalize accepts.
    bool ok = sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK;
    int rc = SQLITE_DONE;
    while (ok && (rc = sqlite3_step(st)) == SQLITE_ROW) {
        auto text = [&](int col) {
            // A NULL column gives a null pointer and becomes an empty string. The text is copied
            // because SQLite's buffer is only valid until the next step.
            const auto* t = sqlite3_column_text(st, col);
            return t ? std::string(reinterpret_cast<const char*>(t)) : std::string();
        };
        const int cls = sqlite3_column_int(st, 4);
        // The dictionary counts classes from 1 and the map from 0, so DataClass 1 is stored under
        // key 0 and 9 under key 8. A NULL class reads as 0 and is skipped here, before the
        // subtraction could wrap.
        if (cls < 1) continue;
        TDevSimQuantity q;
        // Read as 64 bits so that identifiers above 0x7FFFFFFF keep their value in the unsigned
        // field.
        q.NovaID = static_cast<uint32_t>(sqlite3_column_int64(st, 0));
        q.Symbol = text(1);
        q.Unit = text(2);
        const std::string type = text(3);
        if (type != "float32" && type != "float64") continue;  // events, bits and extremes are not streamed
        q.Float64 = type == "float64";
        FByClass[static_cast<uint32_t>(cls - 1)].push_back(std::move(q));
    }
    // A complete read ends with SQLITE_DONE; anything else is an error. The message has to be
    // fetched before the statement and the connection are released. Rows read before a failing
    // step stay in the map.
    if (!ok || rc != SQLITE_DONE) error = std::string("Cannot read the dictionary: ") + sqlite3_errmsg(db);
    sqlite3_finalize(st);
    sqlite3_close(db);
    // Success is judged by the text alone, so the caller must pass in an empty string.
    return error.empty();
}

const std::vector<TDevSimQuantity>& TDevSimValues::Quantities(uint32_t classNo) const
{
    // An unknown class gets this shared empty list, so the returned reference is valid without
    // adding an entry to the map. References to real lists last only until the next Load, which
    // clears them.
    static const std::vector<TDevSimQuantity> none;
    const auto it = FByClass.find(classNo);
    return it == FByClass.end() ? none : it->second;
}

double TDevSimValues::ValueFor(const TDevSimQuantity& q, uint32_t index)
{
    // The wave moves 0.3 radians per block, about 21 blocks a cycle. The low byte of the NovaID
    // shifts it, so that quantities of the same unit do not all move together. A voltage thus
    // stays between 228 and 232.
    const double wave = std::sin(index * 0.3 + (q.NovaID & 0xFF));
    const std::string& u = q.Unit;
    if (u == "V") return 230.0 + 2.0 * wave;
    if (u == "A") return 12.0 + wave;
    if (u == "Hz") return 50.0 + 0.02 * wave;
    if (u == "W") return 2700.0 + 50.0 * wave;
    if (u == "Var") return 400.0 + 20.0 * wave;
    if (u == "VA") return 2750.0 + 50.0 * wave;
    // Energy counters do not swing: they grow by 1 with each block.
    if (u == "Wh" || u == "Varh") return 1.0e6 + index;
    if (u == "%") return 1.5 + 0.2 * wave;
    // Angles are constant at 0, 120 or 240, chosen by the low byte of the NovaID: 5 leaves
    // remainder 2 and gives 240.
    if (u == "\xC2\xB0") return 120.0 * ((q.NovaID & 0xFF) % 3);
    // The literal is split because a hex escape takes in all hex digits that follow, and C is one
    // of them.
    if (u == "\xC2\xB0" "C") return 35.0 + wave;
    // Units not listed above, the empty one included, get a value between 0.85 and 0.95.
    return 0.9 + 0.05 * wave;
}

namespace mv_devsimvalues_detail {

constexpr double CPi = 3.14159265358979323846;
// Multiplying by this turns degrees into radians, dividing turns radians into degrees.
constexpr double CDeg = CPi / 180.0;

// One moment of the simulated three-phase system: a slow drift of the voltages, an unbalance
// between the phases, a load that swings over two minutes and a few harmonics.
struct TGrid {
    double F = 50;
    // Indexes 0 to 2 are the three phases. Magnitudes are RMS values, which FillOszi scales to
    // peaks; angles are in degrees.
    std::array<double, 3> U{}, UAng{}, I{}, IAng{};
    double UN = 0, IN = 0, IR = 0;
    double Phi = 0;  // current lagging the voltage, degrees
    double T = 0;

    // Everything is a function of t in seconds, so the same t rebuilds the same moment. Later
    // lines use members set earlier: IAng needs UAng and Phi, and IN needs I.
    explicit TGrid(double t) : T(t)
    {
        const double drift = 1.5 * std::sin(2 * CPi * t / 300.0);
        F = 50.0 + 0.015 * std::sin(2 * CPi * t / 60.0);
        const double u = 230.4 + drift + 0.3 * std::sin(t * 0.7);
        U = {u, u * 0.994, u * 1.004};
        UAng = {0.0, -120.3, 119.6};
        // The load runs between 10.5 and 14.5 A with a period of 120 seconds; the factors below
        // spread it over the phases.
        const double i = 12.5 + 2.0 * std::sin(2 * CPi * t / 120.0);
        I = {i, i * 0.92, i * 1.06};
        Phi = 18.0 + 4.0 * std::sin(2 * CPi * t / 90.0);
        for (size_t k = 0; k < 3; ++k) IAng[k] = UAng[k] - Phi;
        UN = 0.6 + 0.1 * std::sin(t);
        // A simple measure of the unbalance, not a phasor sum. With i = 12.5 the phases carry
        // 12.5, 11.5 and 13.25 A, giving 1.0 + 0.75 * 0.5 = 1.375 A.
        IN = std::abs(I[0] - I[1]) + std::abs(I[2] - I[0]) * 0.5;
        IR = 0.012 + 0.002 * std::sin(t * 0.2);
    }
    // Line-to-line voltage k (12, 23, 31) and its angle.
    double ULL(size_t k, double* ang = nullptr) const
    {
        // Pairs each phase with the next one and wraps at the end: 0 with 1, 1 with 2, 2 with 0.
        const size_t j = (k + 1) % 3;
        // Subtracts the two phasors in rectangular form, since their angles differ. At t = 0,
        // 230.4 V at 0 degrees minus 229.0 V at -120.3 degrees gives about 398 V at about 30
        // degrees.
        const double re = U[k] * std::cos(UAng[k] * CDeg) - U[j] * std::cos(UAng[j] * CDeg);
        const double im = U[k] * std::sin(UAng[k] * CDeg) - U[j] * std::sin(UAng[j] * CDeg);
        if (ang) *ang = std::atan2(im, re) / CDeg;
        return std::hypot(re, im);
    }
    // Harmonic h (2 and above) of a voltage in percent of the fundamental.
    double UHrm(size_t h, size_t phase) const
    {
        // The index is the harmonic order. Orders past the table get a small fixed share, larger
        // for odd orders than for even ones.
        static constexpr double CBase[] = {0, 100, 0.15, 0.9, 0.1, 2.1, 0.08, 1.1, 0.05, 0.3, 0.04, 0.6, 0.03, 0.4};
        const double b = h < std::size(CBase) ? CBase[h] : (h % 2 ? 0.05 : 0.02);
        // Orders 0 and 1 return 0 and 100 without ripple, so the fundamental stays an exact
        // reference.
        if (h <= 1) return b;
        // Each order moves by up to 15 percent; adding order and phase to the angle staggers the
        // movement. The phase is not used as an index, so callers may pass 3 for the neutral.
        return b * (1.0 + 0.15 * std::sin(T * 0.4 + double(h) + double(phase)));
    }
    // Harmonic h of a current in amperes.
    double IHrm(size_t h, size_t phase) const
    {
        static constexpr double CRel[] = {0, 1, 0.01, 0.08, 0.005, 0.06, 0.004, 0.035, 0.003, 0.012, 0.002, 0.02};
        const double r = h < std::size(CRel) ? CRel[h] : 0.002;
        // Here the phase does index an array, so values above 2 fall back to the first phase.
        // Order 1 has factor 1 and no ripple, which makes it exactly I[phase].
        return I[phase < 3 ? phase : 0] * r * (h <= 1 ? 1.0 : 1.0 + 0.2 * std::sin(T * 0.5 + double(h)));
    }
    // Root of the summed squares of orders 2 to 50. UHrm already gives percent, so no division
    // follows; without ripple the result is about 2.7 percent.
    double UThd(size_t p) const
    {
        double s = 0;
        for (size_t h = 2; h <= 50; ++h) s += UHrm(h, p) * UHrm(h, p);
        return std::sqrt(s);
    }
    // IHrm gives amperes, so the root is divided by the fundamental to get percent, about 11
    // without ripple. The fundamental cannot be zero because the load never drops below 10.5 A.
    double IThd(size_t p) const
    {
        double s = 0;
        for (size_t h = 2; h <= 50; ++h) s += IHrm(h, p) * IHrm(h, p);
        return 100.0 * std::sqrt(s) / IHrm(1, p);
    }
};

// The length is deduced from the array, so record layouts with different array sizes share this
// code. The callback gets the array index and decides what it means.
template <size_t N>
void FillHrm(float (&out)[N], const std::function<double(size_t)>& f)
{
    for (size_t h = 0; h < N; ++h) out[h] = static_cast<float>(f(h));
}

// Works for each voltage record that has the basic fields. Many assignments read fields set a few
// lines earlier, so the order has to be kept.
template <class U>
void FillU(U& u, const TGrid& g)
{
    u.f = float(g.F);
    u.u1 = float(g.U[0]);
    u.u2 = float(g.U[1]);
    u.u3 = float(g.U[2]);
    u.u0 = float(g.UN);
    double a12 = 0, a23 = 0, a31 = 0;
    u.u12 = float(g.ULL(0, &a12));
    u.u23 = float(g.ULL(1, &a23));
    u.u31 = float(g.ULL(2, &a31));
    u.u1m = u.u1, u.u1p = float(g.UAng[0]);
    u.u2m = u.u2, u.u2p = float(g.UAng[1]);
    u.u3m = u.u3, u.u3p = float(g.UAng[2]);
    u.u0m = u.u0, u.u0p = 35.0f;
    u.u12m = u.u12, u.u12p = float(a12);
    u.u23m = u.u23, u.u23p = float(a23);
    u.u31m = u.u31, u.u31p = float(a31);
    // The mean of the magnitudes stands in for the positive sequence, and half the difference of
    // two phases for the negative one; no phasor transformation is done.
    u.upsm = float((g.U[0] + g.U[1] + g.U[2]) / 3), u.upsp = 0;
    u.unsm = float(std::abs(g.U[2] - g.U[1]) / 2), u.unsp = 40;
    u.uzsm = float(g.UN / 3), u.uzsp = 35;
    // At t = 0 unsm is (231.32 - 229.02) / 2 = 1.15 V against a mean of 230.25 V, which gives 0.5
    // percent.
    u.u_u2 = float(100.0 * u.unsm / u.upsm);
    u.u_u0 = float(100.0 * u.uzsm / u.upsm);
    u.u1_thd = float(g.UThd(0)), u.u2_thd = float(g.UThd(1)), u.u3_thd = float(g.UThd(2));
    u.u0_thd = 8.5f, u.u12_thd = u.u1_thd * 0.9f, u.u23_thd = u.u2_thd * 0.9f, u.u31_thd = u.u3_thd * 0.9f;
    u.u1_pwhd = u.u1_thd * 0.3f, u.u2_pwhd = u.u2_thd * 0.3f, u.u3_pwhd = u.u3_thd * 0.3f;
    u.u0_pwhd = 1, u.u12_pwhd = u.u1_pwhd, u.u23_pwhd = u.u2_pwhd, u.u31_pwhd = u.u3_pwhd;
    // The presence of u1h stands for the whole extended layout: a record that has it must also
    // have the limits and the other arrays below, or this does not compile. Records without it
    // skip the block.
    if constexpr (requires { u.u1h; }) {
        u.ULT1E = u.u1 * 0.98f, u.ULT2E = u.u2 * 0.98f, u.ULT3E = u.u3 * 0.98f;
        u.ULT12 = u.u12 * 0.98f, u.ULT23 = u.u23 * 0.98f, u.ULT31 = u.u31 * 0.98f;
        u.UGT1E = u.u1 * 1.02f, u.UGT2E = u.u2 * 1.02f, u.UGT3E = u.u3 * 1.02f;
        u.UGT12 = u.u12 * 1.02f, u.UGT23 = u.u23 * 1.02f, u.UGT31 = u.u31 * 1.02f;
        // A device carries the fundamental (order 1) in volts, the other orders in percent of it.
        FillHrm(u.u1h, [&](size_t h) { return h == 1 ? g.U[0] : g.UHrm(h, 0); });
        FillHrm(u.u2h, [&](size_t h) { return h == 1 ? g.U[1] : g.UHrm(h, 1); });
        FillHrm(u.u3h, [&](size_t h) { return h == 1 ? g.U[2] : g.UHrm(h, 2); });
        FillHrm(u.unh, [&](size_t h) { return h == 1 ? g.UN : g.UHrm(h, 3) * 3; });
        // Harmonics divisible by three are nearly in phase in all three conductors and mostly
        // cancel between two of them, so they are cut to a fifth: order 3 drops from about 0.9 to
        // 0.18 percent.
        FillHrm(u.u12h, [&](size_t h) { return h == 1 ? g.ULL(0) : g.UHrm(h, 0) * (h % 3 == 0 ? 0.2 : 1.0); });
        FillHrm(u.u23h, [&](size_t h) { return h == 1 ? g.ULL(1) : g.UHrm(h, 1) * (h % 3 == 0 ? 0.2 : 1.0); });
        FillHrm(u.u31h, [&](size_t h) { return h == 1 ? g.ULL(2) : g.UHrm(h, 2) * (h % 3 == 0 ? 0.2 : 1.0); });
        // Gives 0.01 to 0.05; p only staggers the arrays against each other.
        auto ih = [&](size_t k, size_t p) { return 0.03 + 0.02 * std::sin(g.T * 0.3 + double(k + p)); };
        FillHrm(u.u1ih, [&](size_t k) { return ih(k, 0); });
        FillHrm(u.u2ih, [&](size_t k) { return ih(k, 1); });
        FillHrm(u.u3ih, [&](size_t k) { return ih(k, 2); });
        FillHrm(u.unih, [&](size_t k) { return ih(k, 3); });
        FillHrm(u.u12ih, [&](size_t k) { return ih(k, 4); });
        FillHrm(u.u23ih, [&](size_t k) { return ih(k, 5); });
        FillHrm(u.u31ih, [&](size_t k) { return ih(k, 6); });
        // Spreads fixed angles over -180 up to, but not including, 180 degrees. Index 0 gives 74 -
        // 180 = -106; index 8 gives 370, wrapped to 10, then -170.
        FillHrm(u.u1hp, [&](size_t k) { return std::fmod(37.0 * double(k + 2), 360.0) - 180.0; });
        FillHrm(u.u2hp, [&](size_t k) { return std::fmod(41.0 * double(k + 2), 360.0) - 180.0; });
        FillHrm(u.u3hp, [&](size_t k) { return std::fmod(43.0 * double(k + 2), 360.0) - 180.0; });
    }
}

// The counterpart of FillU for currents, with the same dependence on fields set earlier in the
// function.
template <class I>
void FillI(I& i, const TGrid& g)
{
    i.i1 = float(g.I[0]), i.i2 = float(g.I[1]), i.i3 = float(g.I[2]), i.i0 = float(g.IN);
    i.i1m = i.i1, i.i1p = float(g.IAng[0]);
    i.i2m = i.i2, i.i2p = float(g.IAng[1]);
    i.i3m = i.i3, i.i3p = float(g.IAng[2]);
    i.i0m = i.i0, i.i0p = -60;
    i.ipsm = float((g.I[0] + g.I[1] + g.I[2]) / 3), i.ipsp = float(-g.Phi);
    i.insm = float(std::abs(g.I[2] - g.I[1]) / 2), i.insp = 20;
    i.izsm = float(g.IN / 3), i.izsp = -60;
    i.i_u2 = 100.0f * i.insm / i.ipsm, i.i_u0 = 100.0f * i.izsm / i.ipsm;
    i.i1_thd = float(g.IThd(0)), i.i2_thd = float(g.IThd(1)), i.i3_thd = float(g.IThd(2)), i.i0_thd = 35;
    // Turns the percentage back into amperes: 11 percent of 12.5 A is about 1.4 A.
    i.i1_thc = float(g.IThd(0) * g.I[0] / 100), i.i2_thc = float(g.IThd(1) * g.I[1] / 100);
    i.i3_thc = float(g.IThd(2) * g.I[2] / 100), i.i0_thc = i.i0 * 0.35f;
    i.i1_pwhd = i.i1_thd * 0.3f, i.i2_pwhd = i.i2_thd * 0.3f, i.i3_pwhd = i.i3_thd * 0.3f, i.i0_pwhd = 10;
    i.i1_phc = 0.2f, i.i2_phc = 0.2f, i.i3_phc = 0.2f, i.i0_phc = 0.1f;
    i.i1_k = 1.4f, i.i2_k = 1.4f, i.i3_k = 1.5f, i.i0_k = 2.1f;
    if constexpr (requires { i.i1h; }) {
        // Unlike the voltage arrays, these hold amperes in all orders, so order 1 needs no special
        // case.
        FillHrm(i.i1h, [&](size_t h) { return g.IHrm(h, 0); });
        FillHrm(i.i2h, [&](size_t h) { return g.IHrm(h, 1); });
        FillHrm(i.i3h, [&](size_t h) { return g.IHrm(h, 2); });
        // Harmonics divisible by three add up in the neutral, hence three times the phase value:
        // order 3 at 12.5 A is 1 A per phase and 3 A here. Order 0 also takes this branch and
        // gives 0.
        FillHrm(i.i0h, [&](size_t h) { return h % 3 == 0 ? 3 * g.IHrm(h, 0) : h == 1 ? g.IN : 0.01; });
        auto ih = [&](size_t k, size_t p) { return 0.01 + 0.005 * std::sin(g.T * 0.3 + double(k + p)); };
        FillHrm(i.i1ih, [&](size_t k) { return ih(k, 0); });
        FillHrm(i.i2ih, [&](size_t k) { return ih(k, 1); });
        FillHrm(i.i3ih, [&](size_t k) { return ih(k, 2); });
        FillHrm(i.i0ih, [&](size_t k) { return ih(k, 3); });
        FillHrm(i.i1hp, [&](size_t k) { return std::fmod(29.0 * double(k + 2), 360.0) - 180.0; });
        FillHrm(i.i2hp, [&](size_t k) { return std::fmod(31.0 * double(k + 2), 360.0) - 180.0; });
        FillHrm(i.i3hp, [&](size_t k) { return std::fmod(33.0 * double(k + 2), 360.0) - 180.0; });
    }
    // These fields are tested one by one because a current record may have some of them without
    // the others.
    if constexpr (requires { i.iR; }) i.iR = float(g.IR);
    if constexpr (requires { i.iRR; }) i.iRR = float(g.IR * 1.1);
    if constexpr (requires { i.irh; }) FillHrm(i.irh, [&](size_t h) { return h == 1 ? g.IR : g.IR * 0.05; });
}

// The level falls exponentially, to about 37 percent of the first band at index 9, with a ripple
// of up to 20 percent that t moves and p staggers.
template <size_t N>
void FillBands(float (&out)[N], double scale, double t, size_t p)
{
    for (size_t k = 0; k < N; ++k)
        out[k] = float(scale * std::exp(-double(k) / 9.0) * (1.0 + 0.2 * std::sin(t * 0.6 + double(k + p))));
}

void FillP(p_std_t& p, const TGrid& g)
{
    // The pointer tables let one loop write the separately named fields of the three phases; each
    // table must list them in phase order.
    float* P[] = {&p.l1_p, &p.l2_p, &p.l3_p};
    float* Q[] = {&p.l1_q, &p.l2_q, &p.l3_q};
    float* S[] = {&p.l1_s, &p.l2_s, &p.l3_s};
    float* P1[] = {&p.l1_p1, &p.l2_p1, &p.l3_p1};
    float* Q1[] = {&p.l1_q1, &p.l2_q1, &p.l3_q1};
    float* S1[] = {&p.l1_s1, &p.l2_s1, &p.l3_s1};
    float* PHI[] = {&p.l1_phi, &p.l2_phi, &p.l3_phi};
    float* D[] = {&p.l1_d, &p.l2_d, &p.l3_d};
    float* PF[] = {&p.l1_pf, &p.l2_pf, &p.l3_pf};
    float* QF[] = {&p.l1_qf, &p.l2_qf, &p.l3_qf};
    float* CP[] = {&p.l1_cosphi, &p.l2_cosphi, &p.l3_cosphi};
    float* SP[] = {&p.l1_sinphi, &p.l2_sinphi, &p.l3_sinphi};
    float* CD[] = {&p.l1_cosphi_d, &p.l2_cosphi_d, &p.l3_cosphi_d};
    float* CY[] = {&p.l1_cosphi_y, &p.l2_cosphi_y, &p.l3_cosphi_y};
    double sp = 0, sq = 0, ss = 0, sd = 0;
    for (size_t k = 0; k < 3; ++k) {
        const double s = g.U[k] * g.I[k], c = std::cos(g.Phi * CDeg), si = std::sin(g.Phi * CDeg);
        // Distortion is taken as 5 percent of the apparent power and enters Q but not Q1. With
        // 230.4 V, 12.5 A and 18 degrees, s is 2880, pw about 2739, q about 890 and d 144, so Q is
        // about 902.
        const double pw = s * c, q = s * si, d = 0.05 * s;
        *P[k] = float(pw), *Q[k] = float(std::sqrt(q * q + d * d)), *S[k] = float(s);
        *P1[k] = float(pw * 0.998), *Q1[k] = float(q), *S1[k] = float(s * 0.998), *PHI[k] = float(g.Phi);
        *D[k] = float(d), *PF[k] = float(pw / s), *QF[k] = float(q / s);
        *CP[k] = float(c), *SP[k] = float(si), *CD[k] = float(c), *CY[k] = 1.0f;
        sp += pw, sq += q, ss += s, sd += d;
    }
    // The total reactive power is built from the summed q and d, not by adding the phase values of
    // Q.
    p.p = float(sp), p.q = float(std::sqrt(sq * sq + sd * sd)), p.s = float(ss);
    p.p1 = float(sp * 0.998), p.q1 = float(sq), p.s1 = float(ss * 0.998), p.phi = float(g.Phi);
    p.d = float(sd), p.pf = float(sp / ss), p.qf = float(sq / ss);
    p.cosphi = float(std::cos(g.Phi * CDeg)), p.sinphi = float(std::sin(g.Phi * CDeg)), p.cosphid = p.cosphi;
    p.cosphi_y = 1.0f;
}

ext_t Ext(uint32_t soc, double v) { return ext_t{tmStamp_t{soc, 0}, float(v)}; }

// The counters grow with the grid time, 0.9 per second for the first phase and slightly faster for
// the others, so they rise from block to block as long as soc does.
void FillW(w_t& w, const TGrid& g, uint32_t soc)
{
    w.time = tmStamp_t{soc, 0};
    // These fields are double, unlike those in FillP: near 1.5e9 a float moves in steps of 128 and
    // would hide the growth between blocks.
    double* wt[] = {&w.wt1, &w.wt2, &w.wt3};
    double* wo[] = {&w.wo1, &w.wo2, &w.wo3};
    double* wr[] = {&w.wrt1, &w.wrt2, &w.wrt3};
    double* wro[] = {&w.wro1, &w.wro2, &w.wro3};
    for (size_t k = 0; k < 3; ++k) {
        *wt[k] = 1.2e6 + 0.9 * g.T * (1.0 + 0.05 * double(k));
        *wo[k] = *wt[k];
        *wr[k] = 0.3 * *wt[k];
        *wro[k] = *wr[k];
    }
    w.wt = w.wt1 + w.wt2 + w.wt3, w.wo = w.wt, w.wrt = w.wrt1 + w.wrt2 + w.wrt3, w.wro = w.wrt;
}

template <class C>
TBytes FillClass(uint32_t objID, uint32_t soc, uint32_t index)
{
    C c;
    // The record differs per class and only the parts found below are written; all other fields
    // keep the state set here.
    ClearRec(c);
    // The index adds tenths of a second, so that blocks within one second differ: soc 100 with
    // index 13 gives 100.3.
    const TGrid g(double(soc) + 0.1 * double(index % 10));
    std::memcpy(&c.id, &objID, sizeof(objID));
    if constexpr (requires { c.time; }) c.time = tmStamp_t{soc, 0};
    if constexpr (requires { c.index; }) c.index = int32_t(index);
    if constexpr (requires { c.frequenz; }) c.frequenz.f = float(g.F);
    // Must run before the u10t and u150t parts, which copy voltages out of c.u.
    if constexpr (requires { c.u; }) FillU(c.u, g);
    if constexpr (requires { c.i; }) FillI(c.i, g);
    if constexpr (requires { c.p; }) FillP(c.p, g);
    if constexpr (requires { c.w; }) FillW(c.w, g, soc);
    if constexpr (requires { c.ufb; }) {
        FillBands(c.ufb.u1fb, 0.08, g.T, 0), FillBands(c.ufb.u2fb, 0.07, g.T, 1), FillBands(c.ufb.u3fb, 0.09, g.T, 2);
        FillBands(c.ufb.unfb, 0.02, g.T, 3), FillBands(c.ufb.u12fb, 0.1, g.T, 4);
        FillBands(c.ufb.u23fb, 0.1, g.T, 5), FillBands(c.ufb.u31fb, 0.11, g.T, 6);
    }
    if constexpr (requires { c.ifb; }) {
        FillBands(c.ifb.i1fb, 0.05, g.T, 0), FillBands(c.ifb.i2fb, 0.04, g.T, 1), FillBands(c.ifb.i3fb, 0.06, g.T, 2);
        FillBands(c.ifb.infb, 0.01, g.T, 3);
    }
    if constexpr (requires { c.u10t; }) {
        float* pin[] = {&c.u10t.pinst1, &c.u10t.pinst2, &c.u10t.pinst3, &c.u10t.pinst12, &c.u10t.pinst23, &c.u10t.pinst31};
        for (size_t k = 0; k < 6; ++k) *pin[k] = float(0.2 + 0.05 * std::sin(g.T + double(k)));
        c.u10t.us1 = c.u.u1, c.u10t.us2 = c.u.u2, c.u10t.us3 = c.u.u3, c.u10t.usn = c.u.u0;
        c.u10t.us12 = c.u.u12, c.u10t.us23 = c.u.u23, c.u10t.us31 = c.u.u31;
    }
    if constexpr (requires { c.u150t; }) {
        c.u150t.us1 = c.u.u1, c.u150t.us2 = c.u.u2, c.u150t.us3 = c.u.u3, c.u150t.usn = c.u.u0;
        c.u150t.us12 = c.u.u12, c.u150t.us23 = c.u.u23, c.u150t.us31 = c.u.u31;
    }
    if constexpr (requires { c.u2h; }) c.u2h = u_2h_t{0.25f, 0.27f, 0.26f, 0.24f, 0.25f, 0.26f};
    if constexpr (requires { c.ust; }) {
        c.ust = u_stat_t{0.31f, 0.33f, 0.3f, 0.28f, 0.29f, 0.3f, 0.004f, 0.4f, 0.38f, 0.41f, 0.05f, 0.6f, 0.62f, 0.61f};
    }
    if constexpr (requires { c.uex; }) {
        // The fields from f10smin on are filled as one run of ext_t, so the values in v must
        // follow the declaration order of the record. Adding or moving a field there means
        // changing v too.
        ext_t* e = &c.uex.f10smin;
        const double v[] = {49.98, 50.02, 228, 233, 227, 232, 229, 234, 0.4, 0.9, 395, 402, 394, 401, 396, 403,
                            0.4, 0.45, 0.42, 0.41, 0.44, 0.43, 230, 229, 231, 0.6, 399, 398, 400};
        for (size_t k = 0; k < std::size(v); ++k) e[k] = Ext(soc - 300 + uint32_t(k), v[k]);
        // Entry 0 is order 2 and entry 48 is order 50. The stored maximum is 1.2 times the present
        // harmonic of the first phase, in all seven arrays.
        for (auto* arr : {c.uex.u1hmax, c.uex.u2hmax, c.uex.u3hmax, c.uex.unhmax, c.uex.u12hmax, c.uex.u23hmax,
                          c.uex.u31hmax})
            for (size_t h = 0; h < 49; ++h) arr[h] = Ext(soc - 200 + uint32_t(h), 1.2 * g.UHrm(h + 2, 0));
    }
    if constexpr (requires { c.iex; }) {
        ext_t* e = &c.iex.i1min;
        // Minimum and maximum alternate, starting with i1min: even entries get 0.6 and odd ones
        // 1.3 times the first phase current, 7.5 and 16.25 A at 12.5 A.
        for (size_t k = 0; k < 8; ++k) e[k] = Ext(soc - 250 + uint32_t(k), k % 2 ? g.I[0] * 1.3 : g.I[0] * 0.6);
        for (auto* arr : {c.iex.i1hmax, c.iex.i2hmax, c.iex.i3hmax, c.iex.inhmax})
            for (size_t h = 0; h < 49; ++h) arr[h] = Ext(soc - 100 + uint32_t(h), 1.3 * g.IHrm(h + 2, 0));
    }
    if constexpr (requires { c.pex; }) {
        ext_t* e = &c.pex.p1min;
        for (size_t k = 0; k < 16; ++k) e[k] = Ext(soc - 150 + uint32_t(k), k % 2 ? 3600 : 1500);
    }
    if constexpr (requires { c.t; }) c.t.tc = float(35.0 + std::sin(g.T / 100.0));
    return RecBytes(c);
}

// An oscillogram: the header of the version, then samples of the three phases with a fifth
// and seventh harmonic.
TBytes FillOszi(uint32_t objID, uint8_t ver, uint32_t soc)
{
    constexpr uint32_t CSamples = TDevSimValues::COsziSamples, CRate = TDevSimValues::COsziRate;
    // A sample is 12 floats from version 2 on and 11 before; version 0 also has the shorter
    // header.
    const size_t header = ver == 0 ? 40 : 60, size = ver >= 2 ? 48 : 44;
    // Zero filling covers the header bytes that are not written below.
    TBytes out(header + size_t(CSamples) * size, 0);
    std::memcpy(out.data(), &objID, 4);
    const tmStamp_t ts{soc, 0};
    std::memcpy(out.data() + 4, &ts, sizeof(ts));
    // Sample count and rate take the last eight bytes of the header, so this offset is the header
    // size minus 8 and must change with it.
    const size_t cnt = ver == 0 ? 32 : 52;
    std::memcpy(out.data() + cnt, &CSamples, 4);
    std::memcpy(out.data() + cnt + 4, &CRate, 4);
    // The moment is frozen for the whole record; only t below advances, over 0.1 seconds or about
    // five cycles.
    const TGrid g(soc);
    for (uint32_t n = 0; n < CSamples; ++n) {
        const double t = double(n) / CRate;
        float s[12];
        auto wave = [&](double amp, double angDeg, bool current) {
            const double w = 2 * CPi * g.F * t + angDeg * CDeg;
            const double h5 = current ? 0.06 : 0.021, h7 = current ? 0.035 : 0.011;
            // The factor sqrt(2) turns RMS into peak, 230.4 V into about 326 V for the
            // fundamental.
            return float(amp * std::sqrt(2.0) * (std::sin(w) + h5 * std::sin(5 * w) + h7 * std::sin(7 * w)));
        };
        for (size_t k = 0; k < 3; ++k) {
            s[k] = wave(g.U[k], g.UAng[k], false);
            s[7 + k] = wave(g.I[k], g.IAng[k], true);
        }
        s[3] = wave(g.UN, 35, false);
        // Needs a loop of its own: each difference uses the next phase, which has to be computed
        // already.
        for (size_t k = 0; k < 3; ++k) s[4 + k] = s[k] - s[(k + 1) % 3];
        s[10] = s[7] + s[8] + s[9];
        s[11] = wave(g.IR, 10, false);
        // Copies only the size of the version, so the 44-byte sample leaves out s[11].
        std::memcpy(out.data() + header + size_t(n) * size, s, size);
    }
    return out;
}

} // namespace mv_devsimvalues_detail

TBytes TDevSimValues::Block(uint32_t objID, uint8_t recordVersion, uint32_t soc, uint32_t index) const
{
    using namespace mv_devsimvalues_detail;
    const uint32_t classNo = objID >> 24;
    // Oscillograms are built byte by byte instead of from a class record; versions above 2 yield
    // an empty block.
    if (classNo == 8) return recordVersion <= 2 ? FillOszi(objID, recordVersion, soc) : TBytes{};
    TBytes out;
    // The visitor passes a tag whose type is the record to build. If it does not call back, the
    // block stays empty.
    VisitNovaClassRec(classNo, recordVersion, [&](auto t) {
        out = FillClass<typename decltype(t)::type>(objID, soc, index);
    });
    return out;
}

TBytes TDevSimValues::BinaryBlock(uint32_t objID, uint32_t soc, uint8_t count, uint32_t index)
{
    TBytes out;
    AppendRec(out, objID);
    AppendRec(out, soc);
    AppendRec(out, uint32_t{0});
    out.push_back(1);
    out.push_back(count);
    // Each input takes a whole byte holding one bit of the index: index 5 with four inputs gives
    // 1, 0, 1, 0. The count must not exceed 32, the width of the shifted value.
    for (uint8_t i = 0; i < count; ++i) out.push_back(static_cast<uint8_t>(((index >> i) & 1u)));
    return out;
}

} // namespace mv::devsim
