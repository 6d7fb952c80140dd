// Readout of a station's configuration row into the basic, residual-current and harmonic-limit
// records, and of a complete-value row into limits, maxima, statistics and event counts.
#include "SQLRecords.h"
#include "SQLunit.h"

#include "MvSettingStr.h"
#include "MvStrLists.h"

#include <fmt/format.h>

#include <algorithm>
#include <limits>

namespace mv {

namespace {

// The configuration row: a missing or NULL column gives the default.
class TCfgRow {
public:
    // Keeps only a reference to the query, so the query must outlive this object.
    explicit TCfgRow(const TSQLQuery& q) : Q(q) {}
    // HasField is asked first because a row such as TSQLNamedRow throws from FieldIsNull when the
    // column does not exist.
    bool Has(const std::string& key) const { return Q.HasField(key) && !Q.FieldIsNull(key); }
    int64_t Int(const std::string& key, int64_t d) const { return Has(key) ? Q.FieldAsInt64(key) : d; }
    double Float(const std::string& key, double d) const { return Has(key) ? Q.FieldAsFloat(key) : d; }
    std::string Text(const std::string& key) const
    {
        if (!Has(key)) return {};
        std::string s = Q.FieldAsString(key);
        // Text of blanks alone counts as empty; any other text is returned with its outer blanks
        // kept.
        return Trim(s).empty() ? std::string() : s;
    }

private:
    const TSQLQuery& Q;
};

constexpr double CNom = CNomFrq[0];
// Every EN 50160 group with its own event count.
constexpr TEN50160GrpSet CENStatiAll = TEN50160GrpSet::Range(evFC, evPLT);
// GetEvtNum uses the enum value less one as array index, so the array must have exactly one slot
// fewer than the enum has values.
static_assert(EnumCount<TEN50160Grp> - 1 == std::tuple_size_v<TEvtNum>);
constexpr double CDefUCLL = 10400;  // the line-to-line default of the nominal voltages

} // namespace

void TSQLMySQL::ConfigDaten(const TSQLQuery& UniQry, float UC, std::string& FactID, TBasicSetup& Basic,
                            TRCMSetup& RCM, THrm& THrmEN) const
{
    const TCfgRow row(UniQry);
    // All outputs are reset first, so nothing of a station read earlier into the same records
    // survives.
    Basic = CBasicSetup;
    RCM = TRCMSetup{};
    THrmEN.fill(0);
    FactID.clear();

    // Bit 0 of the hour field is the sign of the whole shift, hours and minutes alike.
    const int64_t e = row.Int("sngHour", 0);
    // The bits above bit 0 hold the hours. With sngHour 5 and minute 30 the hours are 5 >> 1 = 2,
    // the amount is 150 minutes, and the set bit 0 picks CBoolSign[0]; sngHour 4 gives the same
    // amount with CBoolSign[1].
    const int64_t sign = CBoolSign[(e & 1) ? 0 : 1];
    Basic.TmShiftMin = static_cast<int32_t>(sign * ((e >> 1) * 60 + row.Int("minute", 0)));

    Basic.FFNom = static_cast<float>(row.Float("fnom", CNom));
    Basic.FTFCL = static_cast<float>(row.Float("tfl", CNom - 0.5));
    Basic.FTFCU = static_cast<float>(row.Float("tfu", CNom + 0.5));
    Basic.FFN = 0.05f;

    double knu = row.Float("knu", 1);
    // A stored 0 is treated like a missing factor, since it would make the primary side of every
    // channel 0.
    if (knu == 0) knu = 1;
    Basic.FUCLL = static_cast<float>(row.Float("uc", CDefUCLL));
    const double inom = row.Float("inom", 100);
    double kni = row.Float("kni", 1);
    if (kni == 0) kni = 1;
    // The nominal current is scaled by the transformer factor: inom 5 with kni 100 gives 500.
    Basic.FINom = static_cast<float>(inom * kni);
    for (size_t ch = 0; ch < Basic.UPri.size(); ++ch) {
        // The ratio is kept as a primary and secondary pair: knu 200 gives 20000 to 100.
        Basic.UPri[ch] = knu * 100;
        Basic.USek[ch] = 100;
        Basic.IPri[ch] = kni;
        Basic.ISek[ch] = 1;
    }

    // an unknown connection system gives the default as a missing one does
    const int64_t ls = row.Int("netz", UC < 1000 ? ls4Ltr : ls3Ltr);
    // The range is checked on the 64-bit value before the cast, so a negative or too large number
    // never becomes an enum value.
    Basic.FLtrSys = ls >= 0 && ls < static_cast<int64_t>(EnumCount<TLeiterSys>) ? static_cast<TLeiterSys>(ls)
                                                                                  : (UC < 1000 ? ls4Ltr : ls3Ltr);

    Basic.FMvHWID = row.Text(GetStdFldNam(flMvHWID));
    Basic.FSerialNo = row.Text("sernum");
    Basic.FFirmWare = row.Text("Vers");
    Basic.FStreet = row.Text("street");
    Basic.FStreetNo = row.Text("streetno");
    Basic.FZip = row.Text("zip");
    Basic.FCity = row.Text("city");
    FactID = row.Text("factoryIdent");
    // Fills all four slots whatever the text holds: missing parts become empty strings and parts
    // after the fourth are dropped.
    const auto split = [](const std::string& text, std::array<std::string, 4>& to) {
        TStringList parts;
        SepaStrToLst(text, parts, CSepa);
        for (size_t i = 0; i < to.size(); ++i) to[i] = i < static_cast<size_t>(parts.Count()) ? parts[i] : std::string();
    };
    split(row.Text("ananame"), Basic.FAnaName);
    split(row.Text("anaunit"), Basic.FAnaUnit);

    Basic.TSVCL = row.Float("tvl", 90);
    Basic.TSVCU = row.Float("tvu", 110);
    Basic.FSVC = 5;
    Basic.tint = row.Float("tint", 10);
    Basic.tvs_ll = row.Float("tru_ll", 110);
    Basic.tvd_ll = row.Float("trl_ll", 90);
    Basic.tvs_le = row.Float("tru_le", 110);
    Basic.tvd_le = row.Float("trl_le", 90);
    Basic.TNE = row.Float("tru_ne", 30);
    Basic.TOV = 200;
    Basic.TFVC = row.Float("trvc", 2);
    Basic.tthd = row.Float("tthd", 8);
    Basic.FHD = 5;
    Basic.tplt = row.Float("tplt", 1);
    Basic.FPLT = 5;
    Basic.tuu = row.Float("tuu", 3);
    Basic.FUU = 5;
    Basic.FUS = static_cast<float>(row.Float("fs", 168));
    Basic.tus = row.Float("tus", 3);

    // The index is the harmonic order itself. Orders 0 and 1 are fixed, and from 2 on each column
    // "thn_2", "thn_3" and so on falls back to its own entry in CDefHrms.
    THrmEN[0] = 0;
    THrmEN[1] = 100;
    for (size_t h = 2; h < THrmEN.size(); ++h)
        THrmEN[h] = static_cast<float>(row.Float(fmt::format("{}_{}", "thn", h), CDefHrms[h]));

    // The float fields of this record share the default 1, unlike the basic setup where each has
    // its own.
    const auto f = [&](const char* key) { return static_cast<float>(row.Float(key, 1)); };
    RCM.irScal = f("irScal");
    RCM.knir = f("knir");
    RCM.irn = f("irn");
    RCM.irw = f("irw");
    RCM.ira = f("ira");
    RCM.irhys = f("irhys");
    RCM.td = f("td");
    RCM.hysp_ir = f("hysp_ir");
    RCM.tru_r = f("tru_r");
    RCM.trs_r = f("trs_r");
    RCM.irmax = f("irmax");
    RCM.dirdp = f("dirdp");
    RCM.ityp = static_cast<uint32_t>(row.Int("ityp", 0));
    RCM.ctTyp = RCM.peak_q = RCM.avgFilt_m = 0;
}

// --- complete values: every column by name ---

namespace {

float Sgl(const TSQLQuery& q, const std::string& col) { return static_cast<float>(q.FieldAsFloat(col)); }

// The largest positive value of the three phase columns of an order or band, 0 when none is.
template <class Arr>
Arr PhaseMax(const TSQLQuery& q, const std::string& stem, const std::string& NN, int first)
{
    // The column name is built from phase, stem, NN and number: stem "H", NN "95p" and first 2
    // give "U1H95p_2" for phase 1 of slot 0. Slot i therefore holds order or band i + first.
    Arr r{};
    for (size_t i = 0; i < r.size(); ++i) {
        // Starting at 0 keeps negative values out of the result, and a NaN loses the comparison
        // too.
        float m = 0;
        for (int p = 1; p <= 3; ++p)
            m = std::max(m, Sgl(q, fmt::format("U{}{}{}_{}", p, stem, NN, static_cast<int>(i) + first)));
        r[i] = m;
    }
    return r;
}

} // namespace

TMvCoefHrmArr TSQLMySQL::GetHrmThreshold(const TSQLQuery& UniQry) const
{
    TMvCoefHrmArr r{};
    // Slot 0 is order 2, the first harmonic column RTTICompleteCreate defines.
    for (size_t i = 0; i < r.size(); ++i) r[i] = Sgl(UniQry, fmt::format("UHTUPP_{}", i + 2));
    return r;
}

TMvCoefFBArr TSQLMySQL::GetFBThreshold(const TSQLQuery& UniQry) const
{
    TMvCoefFBArr r{};
    // Bands are numbered from 1, so slot 0 reads "UFBTUPP_1".
    for (size_t i = 0; i < r.size(); ++i) r[i] = Sgl(UniQry, fmt::format("UFBTUPP_{}", i + 1));
    return r;
}

TMvCoefHrmArr TSQLMySQL::GetHrmVal(const TSQLQuery& UniQry, const std::string& NN) const
{
    // The 2 must agree with the offset in GetHrmThreshold, so that a maximum and its limit share
    // the same index.
    return PhaseMax<TMvCoefHrmArr>(UniQry, "H", NN, 2);
}

TMvCoefFBArr TSQLMySQL::GetFBVal(const TSQLQuery& UniQry, const std::string& NN) const
{
    // Bands start at 1 here as in GetFBThreshold, which keeps values and limits aligned.
    return PhaseMax<TMvCoefFBArr>(UniQry, "FB", NN, 1);
}

TShortStatTTArr TSQLMySQL::GetStatTT(const TSQLQuery& UniQry, const std::string& NN) const
{
    TShortStatTTArr r{};
    // Unlike the harmonic columns, these are numbered from 0, so slot and suffix are equal.
    for (size_t j = 0; j < r.size(); ++j) r[j] = Sgl(UniQry, fmt::format("{}STATTT_{}", NN, j));
    return r;
}

TShortStatVVArr TSQLMySQL::GetStatVV(const TSQLQuery& UniQry, const std::string& NN) const
{
    TShortStatVVArr r{};
    for (size_t j = 0; j < r.size(); ++j) r[j] = Sgl(UniQry, fmt::format("{}STATVV_{}", NN, j));
    return r;
}

// Minimum of the lower two, mean of the middle one, maximum of the upper two, over the phases'
// positive values.
TShortStatVVArr TSQLMySQL::GetStatVV3p(const TSQLQuery& UniQry, const std::string& NN) const
{
    // Slots 0 and 1 start at the largest float so that the first positive value replaces it; with
    // no positive value in any phase they keep it, while the other slots stay 0.
    constexpr float big = std::numeric_limits<float>::max();
    TShortStatVVArr r = {big, big, 0, 0, 0};
    double sum = 0;
    int cnt = 0;
    for (int p = 1; p <= 3; ++p)
        for (size_t j = 0; j < r.size(); ++j) {
            const float v = Sgl(UniQry, fmt::format("{}{}STATVV_{}", NN, p, j));
            // Written as a negated test so that NaN is skipped along with zero and negative
            // values; a zero would otherwise win every minimum.
            if (!(v > 0)) continue;
            if (j < 2) r[j] = std::min(r[j], v);
            else if (j == 2) {
                sum += v;
                ++cnt;
            } else r[j] = std::max(r[j], v);
        }
    // Only the phases that contributed are counted: 2, 4 and 0 give 6 / 2 = 3. The test on cnt
    // avoids a division by zero.
    if (cnt > 0) r[2] = static_cast<float>(sum / cnt);
    return r;
}

TEvtNum TSQLMySQL::GetEvtNum(const TSQLQuery& UniQry) const
{
    TEvtNum r{};
    for (TEN50160Grp g : CENStatiAll) {
        // The same number serves as array slot and column suffix; it must stay in step with the
        // columns EvtNum_0 to EvtNum_12 that RTTICompleteCreate defines.
        const int i = static_cast<int>(g) - 1;
        r[static_cast<size_t>(i)] = static_cast<int32_t>(UniQry.FieldAsInt64(fmt::format("EVTNUM_{}", i)));
    }
    return r;
}

} // namespace mv
