// The dictionary file the program ships, as built from data/MappingDB.sql.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <set>

#include "MvMessClassSources.h"

using namespace mv;

namespace {

// Checks the shipped SQLite dictionary against what the C++ dictionary classes and the queries of
// the program expect from it. There are two ways in: plain SQL through a read-only helper, and
// lookups through the TMessClass family, which loads the same file. Several tests join both,
// taking IDs from SQL and asking a loaded dictionary for each. Three German dictionaries are
// loaded once for the whole suite and shared, so tests only read them; other languages, variants
// or classes are created locally. The expected symbols, units, IDs and counts are written out
// here, so a change to the dictionary data may need a matching change in these tables.
const std::string CFile = MV_MAPPINGDB_FILE;

// Rows of a query on the shipped file, each as texts.
std::vector<std::vector<std::string>> Rows(const std::string& sql)
{
    // Each call opens and closes its own connection, so no state passes from one query to the
    // next. The checks are EXPECT because gtest's ASSERT macros return without a value and cannot
    // be used in a function that returns rows.
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open_v2(CFile.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr), SQLITE_OK) << sqlite3_errmsg(db) << sql;
    std::vector<std::vector<std::string>> rows;
    // If the query could not be prepared, st stays null, the loop is skipped and the caller gets
    // no rows; the failure has been recorded by then.
    while (st && sqlite3_step(st) == SQLITE_ROW) {
        std::vector<std::string> row;
        for (int i = 0; i < sqlite3_column_count(st); ++i) {
            // SQL NULL arrives as a null pointer and becomes an empty string, so callers cannot
            // tell NULL from empty text.
            auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st, i));
            row.emplace_back(p ? p : "");
        }
        rows.push_back(std::move(row));
    }
    // The statement has to go first: sqlite3_close refuses to close a connection that still has
    // unfinalized statements. Finalizing a null statement does nothing.
    sqlite3_finalize(st);
    sqlite3_close(db);
    return rows;
}

// Accepts ASCII letters, digits and the underscore only. The ranges are spelled out so that the
// result does not depend on the locale; any byte of a UTF-8 umlaut falls outside them and rejects
// the text.
bool IsSymbol(const std::string& s)
{
    if (s.empty()) return false;
    for (char c : s)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) return false;
    return true;
}

// Holds the dictionaries that the tests share. They are static because gtest builds a new fixture
// object for each test, while loading happens once per suite.
class MappingDB : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // A fatal failure leaves this function at once, so the pointers stay null; deleting them
        // in the teardown is then harmless.
        ASSERT_TRUE(std::filesystem::is_regular_file(CFile)) << CFile;
        // release() passes ownership to the raw static pointers, which TearDownTestSuite deletes.
        // All three are loaded in German, which is why the literal designations compared against
        // them are German.
        nova = TMessClass::Create<TMessClassNova>(CFile, mviU2, laDE).release();
        events = TMessClass::Create<TMessClassNovaEvents>(CFile, mviU2, laDE).release();
        base = TMessClass::Create<TMessClass>(CFile, mviU2, laDE).release();
    }
    static void TearDownTestSuite()
    {
        delete nova;
        delete events;
        delete base;
    }
    static inline TMessClassNova* nova = nullptr;
    static inline TMessClassNovaEvents* events = nullptr;
    static inline TMessClass* base = nullptr;
};

// Checks the symbols in MAIN and in each language table, since both have a Short column of their
// own, and then looks for symbols that collide when case is ignored.
TEST_F(MappingDB, SymbolsAreUsableAsColumnNames)
{
    for (auto& r : Rows("SELECT Short FROM MAIN")) EXPECT_TRUE(IsSymbol(r[0])) << "'" << r[0] << "'";
    for (const char* lang : {"German", "English", "Chinese", "French", "Polish", "Czech", "Dutch", "Italian"})
        for (auto& r : Rows(std::string("SELECT Short FROM ") + lang)) EXPECT_TRUE(IsSymbol(r[0])) << lang << r[0];
    // One quantity per symbol, whatever the case: symbols become column names of one table.
    auto dup = Rows("SELECT lower(Short), count(*) FROM MAIN WHERE Grouping NOT IN ('mv_grouping','mv_maingroup') "
                    "GROUP BY lower(Short) HAVING count(*) > 1");
    // gtest evaluates the streamed text only when the check fails, so front() is never called on
    // an empty result.
    EXPECT_TRUE(dup.empty()) << dup.front()[0];
}

// Loads each dictionary class in each language of the range and compares it with the shared German
// copies or with a minimum size.
TEST_F(MappingDB, EveryDictionaryLoadsInEveryLanguage)
{
    EXPECT_EQ(nova->Version(), 6);
    for (TLangu l : TRange<TLangu>{laGE, laIT}) {
        SCOPED_TRACE(int(l));
        auto n = TMessClass::Create<TMessClassNova>(CFile, mviU2, l);
        // Equal counts mean that no language loses or gains entries against the German dictionary.
        EXPECT_EQ(n->MeasDictCount(), nova->MeasDictCount());
        EXPECT_EQ(TMessClass::Create<TMessClassNovaEvents>(CFile, mviU2, l)->MeasDictCount(), events->MeasDictCount());
        EXPECT_GT(TMessClass::Create<TMessClass>(CFile, mviU2, l)->MeasDictCount(), 2000);
        EXPECT_GT(TMessClass::Create<TMessClassExport>(CFile, mviU2, l)->MeasDictCount(), 2000);
        EXPECT_GT(TMessClass::Create<TMessClassCSV>(CFile, mviU2, l)->FCSVShorts.size(), 1000u);
        EXPECT_FALSE(TMessClass::Create<TMessClassComtrade>(CFile, mviErr, l)->FRecABShorts.empty());
        EXPECT_FALSE(TMessClass::Create<TMessClassComtrade>(CFile, mviU2, l)->FRecABShorts.empty());
        auto t = TMessClass::Create<TMessClassTornet>(CFile, mviU2, l);
        EXPECT_FALSE(t->FEventLst.empty());
        EXPECT_EQ(t->GetShort("CYC", "u1"), "u1");
        // The parameter fnom must be found in every device variant of the list, not just in one of
        // them.
        for (TVirtuVer v : TMviVirtuVer) {
            auto k = TMessClass::Create<TMessClassMviK>(CFile, v, l);
            EXPECT_GT(k->MeasDictCount(), 50) << int(v);
            TMvParaRec pr;
            EXPECT_TRUE(k->GetParaRec("fnom", pr));
        }
        // Every Nova quantity has a designation.
        for (auto& r : Rows("SELECT DISTINCT NovaID FROM nova WHERE DataClass <> 13"))
            EXPECT_FALSE(n->GetMessRec(r[0]).Design.empty()) << r[0];
    }
}

TEST_F(MappingDB, DeviceEventIdsNameTheirEvents)
{
    // Keyed by ID, not by symbol, because rvc stands under two IDs, 0x0104002F and 0x01040033.
    const std::map<uint32_t, std::string> ids = {
        {0x01040011, "u"},        {0x01040013, "uhn"},   {0x01040015, "thd"},        {0x01040017, "uu"},
        {0x01040019, "pst"},      {0x0104001B, "plt"},   {0x0104001D, "fc"},         {0x0104001F, "us"},
        {0x01040021, "dipstart"}, {0x01040023, "dip"},   {0x01040025, "swellstart"}, {0x01040027, "swell"},
        {0x01040029, "intstart"}, {0x0104002B, "int"},   {0x0104002F, "rvc"},        {0x01040033, "rvc"},
        {0x01040037, "rcm"},      {0x01040039, "tmp"},
    };
    for (auto& [id, sym] : ids) {
        TMessRec r;
        // ASSERT ends the test at the first unknown ID, as the checks below would otherwise judge
        // an unfilled record.
        ASSERT_TRUE(nova->GetMessRec(id, r)) << std::hex << id;
        EXPECT_EQ(r.Short, sym);
        EXPECT_EQ(r.DataCls, 11);
        EXPECT_EQ(r.ValTyp, vtEvent);
        EXPECT_FALSE(r.Design.empty());
        // One dictionary is asked by number and the other by symbol; both must lead to the same
        // designation.
        EXPECT_EQ(events->GetDesign(sym), r.Design);
    }
    EXPECT_EQ(events->GetDesign("dip"), "Spannungseinbruch");
    // The value an event carries is in the unit of the quantity it judges (an RVC's in % of the
    // declared voltage); states and flicker have none.
    const std::map<uint32_t, std::string> units = {
        {0x01040011, "V"}, {0x01040013, "%"}, {0x01040015, "%"}, {0x01040017, "%"}, {0x01040019, ""},
        {0x0104001B, ""},  {0x0104001D, "Hz"}, {0x0104001F, "V"}, {0x01040021, "V"}, {0x01040023, "V"},
        {0x01040025, "V"}, {0x01040027, "V"}, {0x01040029, "V"}, {0x0104002B, "V"}, {0x0104002F, "%"},
        {0x01040033, "%"}, {0x01040037, ""},  {0x01040039, ""},
    };
    for (auto& [id, unit] : units) EXPECT_EQ(nova->GetMessRec(id).Unt, unit) << std::hex << id;
    // The event groups that the EN 50160 evaluation reads from the grouping.
    EXPECT_EQ(GetEN50160GrpTyp(nova->GetMessRec(0x01040023u).Temp), evVD);
    // The group is derived from the record's Temp field, so that field must keep its value for
    // dips, swells and interruptions alike.
    EXPECT_EQ(GetEN50160GrpTyp(nova->GetMessRec(0x01040027u).Temp), evVS);
    EXPECT_EQ(GetEN50160GrpTyp(nova->GetMessRec(0x0104002Bu).Temp), evINT);
}

// Walks over all values of the trigger enum and uses the enumerator's own name to decide whether
// the dictionary must know the bit.
TEST_F(MappingDB, EveryUsedTriggerBitHasADesignation)
{
    int named = 0;
    for (size_t i = 0; i < EnumCount<TNovaTrgDE>; ++i) {
        const auto v = TNovaTrgDE(i);
        const std::string word = GetNovaTrgDENam(v);
        // The prefix is exactly eight characters long, matching the substr length. An enumerator
        // renamed away from it counts as used and then needs a dictionary entry.
        const bool unused = EnumName(v).substr(0, 8) == "trgMsknu";
        TMessRec r;
        // Works in both directions: a used bit must be found, and an unused one must not be.
        EXPECT_EQ(events->GetMessRec(word, r), !unused) << word;
        if (!unused) {
            EXPECT_FALSE(r.Design.empty()) << word;
            ++named;
        }
    }
    // Comes to 239. The fixed total catches a bit that changes between used and unused even when
    // enum and dictionary change together.
    EXPECT_EQ(named, 256 - 17);  // seventeen bits of the mask are unused
    EXPECT_EQ(events->GetDesign(GetNovaTrgDENam(TNovaTrgDE(0))), "U1 Unterschreitung absolut");
}

// Samples units, value groups and phases by symbol in the export dictionary, then goes through the
// harmonics in full.
TEST_F(MappingDB, QuantitiesOfAClassAInstrument)
{
    struct Want {
        const char* sym;
        const char* unit;
        TMvValGrp grp;
        TGridPhase ph;
    };
    const Want wants[] = {
        {"f", "Hz", valfrq, phNone},     {"u1", "V", valule, phL1},       {"u0", "V", valule, phN},
        {"u12", "V", valull, ph12},      {"i3", "A", valil, phL3},        {"i0", "A", valil, phN},
        {"p", "W", valpwrp, ph123},      {"l2_q", "Var", valpwrq, phL2},  {"s", "VA", valpwrs, ph123},
        {"pf", "", valpf, ph123},        {"cosphi", "", valcosphi, ph123}, {"u1_thd", "%", valthdu, phL1},
        {"i2_thd", "%", valthdi, phL2},  {"pst1", "", valpst, phL1},      {"plt31", "", valplt, ph31},
        {"u_u2", "%", valuu, ph123},     {"ir", "A", vali_rcm, phNone},   {"irr", "A", vali_rcm, phNone},
        {"u1h5", "%", valhrmuo, phL1},   {"u3h50", "%", valhrmue, phL3},  {"i0h7", "A", valhrmio, phN},
        {"u2ih0", "%", valihrmu, phL2},  {"i1fb35", "A", valfbandi, phL1}, {"wi", "Wh", valengpin, ph123},
        {"l3_s_h50", "VA", valhrms, phL3}, {"i2_tdd", "%", valtddi, phL2},
    };
    // Loaded in English, unlike the shared dictionaries, so only the presence of a designation is
    // checked below and not its text.
    auto x = TMessClass::Create<TMessClassExport>(CFile, mviU2, laEN);
    for (const auto& w : wants) {
        SCOPED_TRACE(w.sym);
        TMessRec r;
        ASSERT_TRUE(x->GetMessRec(w.sym, r));
        EXPECT_EQ(r.Unt, w.unit);
        EXPECT_EQ(r.ValGrp, w.grp);
        EXPECT_EQ(r.Phase, w.ph);
        EXPECT_FALSE(r.Design.empty());
    }
    // Voltage harmonics 2..50 for all seven channels, current harmonics for four.
    for (const char* ch : {"u1", "u2", "u3", "u0", "u12", "u23", "u31", "i1", "i2", "i3", "i0"})
        for (int n = 2; n <= 50; ++n) {
            // Builds the symbol from channel and order: "u12" and 7 give "u12h7", whose HrmNum
            // must be 7. Eleven channels with 49 orders each make 539 lookups.
            TMessRec r = x->GetMessRec(std::string(ch) + "h" + std::to_string(n));
            EXPECT_EQ(r.HrmNum, n) << ch << n;
        }
    // A computed quantity is marked and keyed with bit 31.
    EXPECT_EQ(x->GetMessRec("l1_p_h5").FreeUse, 1);
    // The base dictionary keys by symbol: the main-group rows "P" and "F" do not shadow quantities.
    EXPECT_EQ(base->GetMessRec("p").Unt, "W");
    EXPECT_EQ(base->GetMessRec("f").Unt, "Hz");
    // Group names come back in German because base was loaded with laDE.
    EXPECT_EQ(base->GetGroupTxt("frq"), "Frequenz");
    EXPECT_EQ(base->GetGroupTxt("hrmuo"), "Ungerade Spannungsharmonische");
}

// Takes the IDs from the table itself and checks that their bytes agree with the records the
// dictionary returns for them.
TEST_F(MappingDB, DeviceIdsFollowTheScheme)
{
    int harmonics = 0;
    // The comparison also drops rows whose DataClass is NULL, since NULL <> 0 is not true in SQL.
    // Each remaining NovaID must be numeric, because std::stoul throws on an empty text.
    for (auto& r : Rows("SELECT DISTINCT NovaID FROM nova WHERE DataClass <> 0")) {
        const uint32_t id = uint32_t(std::stoul(r[0]));
        const TMessRec m = nova->GetMessRec(id);
        ASSERT_FALSE(m.Short.empty()) << id;
        // The top byte is the group and the next one the vector. 33685504 is 0x02020000, so it has
        // group 2 and vector 0x02.
        const uint32_t grp = id >> 24, vec = (id >> 16) & 0xFF;
        EXPECT_TRUE(grp == 1 || grp == 2) << id;
        // group 2 holds the harmonic vectors and, in 0x02 and 0x23, the 10-minute EN quantities
        if (grp == 2 && vec != 0x02 && vec != 0x23) {
            const bool band = m.ValGrp == valfbandu || m.ValGrp == valfbandi;
            // Bits 8..15 hold the entry number. For harmonics it is the order itself, so
            // 0x02030500 is order 5; bands count from 1, so entry 0 of 0x0214 is band 1.
            EXPECT_EQ(((id >> 8) & 0xFF) + (band ? 1 : 0), m.HrmNum) << m.Short;
            ++harmonics;
        }
    }
    // The sum is 1839 distinct IDs. The factors 51, 50 and 35 are the entry counts that the
    // statistics test below uses for the h, ih and fb symbols.
    EXPECT_EQ(harmonics, 7 * 51 + 3 * 49 + 7 * 50 + 7 * 35 + 4 * 51 + 49 + 3 * 49 + 4 * 50 + 4 * 35);
}

// The data points the reports, the record views and the graphs read from records, with the IDs
// the device gives them: each names one quantity, with its column, unit and designations, in the
// 10-minute class the EN report reads; and that quantity has no other ID, so import and report
// agree.
TEST_F(MappingDB, RecordIdsOfTheReportsNameOneQuantityEach)
{
    // The symbol is a std::string here because the harmonic names are put together at run time and
    // the row must own its text.
    struct Want {
        uint32_t id;
        std::string sym;
        const char* unit;
        TMvValGrp grp;
        TGridPhase ph;
    };
    // The EN report's quantity table, rows for four-wire and three-wire systems.
    std::vector<Want> wants = {
        {33685504, "f", "Hz", valfrq, phNone},       {33692672, "u_u2", "%", valuu, ph123},
        {33685760, "u1", "V", valule, phL1},         {33686016, "u2", "V", valule, phL2},
        {33686272, "u3", "V", valule, phL3},         {33686784, "u12", "V", valull, ph12},
        {33687040, "u23", "V", valull, ph23},        {33687296, "u31", "V", valull, ph31},
        {33693184, "u1_thd", "%", valthdu, phL1},    {33693440, "u2_thd", "%", valthdu, phL2},
        {33693696, "u3_thd", "%", valthdu, phL3},    {33694208, "u12_thd", "%", valthdu, ph12},
        {33694464, "u23_thd", "%", valthdu, ph23},   {33694720, "u31_thd", "%", valthdu, ph31},
        {35848192, "plt1", "", valplt, phL1},        {35848448, "plt2", "", valplt, phL2},
        {35848704, "plt3", "", valplt, phL3},        {35848960, "plt12", "", valplt, ph12},
        {35849216, "plt23", "", valplt, ph23},       {35849472, "plt31", "", valplt, ph31},
    };
    // Its harmonic voltages: base + 256 x order, orders 2..50.
    const std::pair<uint32_t, const char*> hrm[] = {{33751040, "u1"}, {33882112, "u2"},  {34013184, "u3"},
                                                    {34275328, "u12"}, {34406400, "u23"}, {34537472, "u31"}};
    // Runs parallel to hrm: index c picks the base ID, the channel name and the phase together, so
    // both arrays must keep the same order.
    const TGridPhase hph[] = {phL1, phL2, phL3, ph12, ph23, ph31};
    // Adds 6 x 49 = 294 rows to the 20 written out above. For u1 and order 5 the ID is 33751040 +
    // 1280 = 33752320, the symbol u1h5 and the group valhrmuo, as 5 is odd.
    for (size_t c = 0; c < 6; ++c)
        for (uint32_t h = 2; h <= 50; ++h)
            wants.push_back({hrm[c].first + 256 * h, std::string(hrm[c].second) + "h" + std::to_string(h), "%",
                             h % 2 ? valhrmuo : valhrmue, hph[c]});
    auto en = TMessClass::Create<TMessClassNova>(CFile, mviU2, laEN);
    for (const Want& w : wants) {
        SCOPED_TRACE(testing::Message() << std::hex << w.id << " " << w.sym);
        TMessRec r;
        ASSERT_TRUE(nova->GetMessRec(w.id, r));
        EXPECT_EQ(r.Short, w.sym);
        EXPECT_EQ(r.Unt, w.unit);
        EXPECT_EQ(r.ValGrp, w.grp);
        EXPECT_EQ(r.Phase, w.ph);
        EXPECT_EQ(r.ValTyp, vtFloat32);
        EXPECT_FALSE(r.Design.empty());
        EXPECT_FALSE(en->GetMessRec(w.id).Design.empty());
        const std::string id = std::to_string(w.id);
        // A NovaID may stand in several rows, one per data class for instance, but all of them
        // must point to the same quantity.
        EXPECT_EQ(Rows("SELECT count(DISTINCT ID) FROM nova WHERE NovaID = " + id).at(0).at(0), "1");
        // Exactly one row in class 3, the class the picker test below finds under the name "10
        // min".
        EXPECT_EQ(Rows("SELECT count(*) FROM nova WHERE DataClass = 3 AND NovaID = " + id).at(0).at(0), "1");
        // The opposite direction: the self-join goes from this NovaID to its quantity and back to
        // all NovaIDs of that quantity, which must be this one alone.
        EXPECT_EQ(Rows("SELECT count(DISTINCT n2.NovaID) FROM nova n1 JOIN nova n2 ON n2.ID = n1.ID "
                       "WHERE n1.NovaID = " + id).at(0).at(0), "1");
    }
    // A record file names their groups; the record view shows those names.
    EXPECT_EQ(nova->GetDesign(std::to_string(0x0202FFFFu)), "Frequenz, Spannungen, Unsymmetrie und THD");
    // GetDesign takes the key as text, so the number is passed in decimal. The group ID is the
    // vector of the plt rows, 0x0223, with the low 16 bits set.
    EXPECT_EQ(nova->GetDesign(std::to_string(0x0223FFFFu)), "Langzeitflicker");
    // No quantity has two IDs (the device's two RVC event messages excepted), no ID two quantities.
    EXPECT_TRUE(Rows("SELECT ID FROM nova WHERE NovaID IS NOT NULL AND DataClass <> 11 GROUP BY ID "
                     "HAVING count(DISTINCT NovaID) > 1")
                    .empty());
    EXPECT_TRUE(Rows("SELECT NovaID FROM nova WHERE NovaID IS NOT NULL GROUP BY NovaID HAVING count(DISTINCT ID) > 1")
                    .empty());
}

// The IDs the record views compute for the harmonics statistics (conductors 1..4, entry k in bits
// 8..15) name the quantities of those conductors.
TEST_F(MappingDB, HarmonicStatisticsIdsNameTheirQuantities)
{
    // One family of vectors. bases[c] and fmt[c] belong to the same conductor, and the format
    // turns the entry number into the expected symbol.
    struct Kind {
        uint32_t bases[4];
        int entries;
        const char* fmt[4];
        int first;  // number of entry 0
    };
    // The phase-to-phase rows have only three channels of their own, so their fourth column
    // repeats the u0 vector of the row for the single phases.
    const Kind kinds[] = {
        {{0x02140000, 0x02150000, 0x02160000, 0x02170000}, 35, {"u1fb%d", "u2fb%d", "u3fb%d", "u0fb%d"}, 1},
        {{0x02180000, 0x02190000, 0x021A0000, 0x02170000}, 35, {"u12fb%d", "u23fb%d", "u31fb%d", "u0fb%d"}, 1},
        {{0x02300000, 0x02310000, 0x02320000, 0x02330000}, 35, {"i1fb%d", "i2fb%d", "i3fb%d", "i0fb%d"}, 1},
        {{0x02030000, 0x02050000, 0x02070000, 0x02090000}, 51, {"u1h%d", "u2h%d", "u3h%d", "u0h%d"}, 0},
        {{0x020B0000, 0x020D0000, 0x020F0000, 0x02090000}, 51, {"u12h%d", "u23h%d", "u31h%d", "u0h%d"}, 0},
        {{0x02250000, 0x02270000, 0x02290000, 0x022B0000}, 51, {"i1h%d", "i2h%d", "i3h%d", "i0h%d"}, 0},
        {{0x02040000, 0x02060000, 0x02080000, 0x020A0000}, 50, {"u1ih%d", "u2ih%d", "u3ih%d", "u0ih%d"}, 0},
        {{0x020C0000, 0x020E0000, 0x02100000, 0x020A0000}, 50, {"u12ih%d", "u23ih%d", "u31ih%d", "u0ih%d"}, 0},
        {{0x02260000, 0x02280000, 0x022A0000, 0x022C0000}, 50, {"i1ih%d", "i2ih%d", "i3ih%d", "i0ih%d"}, 0},
    };
    for (const Kind& k : kinds)
        for (int c = 0; c < 4; ++c)
            for (int e = 0; e < k.entries; ++e) {
                // The longest symbols, such as u12fb35, take eight bytes with the terminator, so
                // 16 leave room.
                char want[16];
                std::snprintf(want, sizeof want, k.fmt[c], e + k.first);
                TMessRec r;
                // Entry 34 of the first family gives 0x02140000 + 34 x 256 = 0x02142200, which
                // must be u1fb35 because bands start at 1.
                ASSERT_TRUE(nova->GetMessRec(k.bases[c] + uint32_t(e) * 256u, r)) << want;
                EXPECT_EQ(r.Short, want);
            }
    // The fundamental current, which the percentage forms of the reports divide by.
    EXPECT_EQ(nova->GetMessRec(uint32_t(0x02250100)).Design, "Strom L1 Harmonische 1");
}

// A record file names its groups by the group's vector with 0xFFFF below; no class lists them.
TEST_F(MappingDB, RecordGroupsHaveDesignations)
{
    for (auto& r : Rows("SELECT DISTINCT NovaID FROM nova WHERE DataClass <> 0")) {
        // Setting the low 16 bits turns any ID into that of its group: 0x02030500 becomes
        // 0x0203FFFF.
        const uint32_t grp = uint32_t(std::stoul(r[0])) | 0xFFFFu;
        EXPECT_FALSE(nova->GetMessRec(grp).Short.empty()) << std::hex << grp;
    }
    EXPECT_EQ(nova->GetDesign("33816575"), "Spannung L1 Harmonische");  // 0x0203FFFF
    TKeyLst kl;
    // The range starts at 1 and so leaves out class 0, as the query above does.
    nova->FillKeyLst(kl, TByteSet::Range(1, 255));
    // With start position 0, rfind can match only at the beginning of the text. A result other
    // than 0 therefore means that the entry does not start with "grp".
    for (const auto& it : kl) EXPECT_NE(it.Text.rfind("grp", 0), 0u) << it.Text;
}

// The MVI-K event readers ask for 32768 + the device's event number; a stop message is the start
// number plus one, the duration message has the hardware's number.
TEST_F(MappingDB, MviKEventsSitAtTheReadersOffset)
{
    for (TVirtuVer v : TMviVirtuVer) {
        SCOPED_TRACE(int(v));
        auto k = TMessClass::Create<TMessClassMviK>(CFile, v, laDE);
        // Event number 0 is the start and 1 the matching stop; FreeUse tells them apart, 0 for the
        // start and 1 for the stop.
        const TMessRec start = k->GetMessRec(32768u), stop = k->GetMessRec(32769u);
        EXPECT_EQ(start.Short, "mkdip_u1e");
        EXPECT_EQ(start.FreeUse, 0);
        EXPECT_EQ(GetMvEvtGrpTyp(start.Temp), evtVD);
        EXPECT_EQ(stop.Short, "mkdip_u1ex");
        EXPECT_EQ(stop.FreeUse, 1);
        const bool uVariant = v == mviU2 || v == mviU3;
        // The duration message is number 43 on mviU2 and mviU3, giving 32811, and 32 on the other
        // variants, giving 32800. BININPUT stays at 40 for all of them.
        const TMessRec dura = k->GetMessRec(32768u + (uVariant ? 43u : 32u));
        EXPECT_EQ(dura.Short, "mkdura");
        EXPECT_EQ(GetMvEvtGrpTyp(dura.Temp), evtSys);
        EXPECT_TRUE(SameTextAZ(k->GetMessRec(32768u + 40u).Short, "BININPUT"));
    }
}

// Runs picker queries as SQL text, so a renamed table or column shows up as a failed prepare in
// Rows.
TEST_F(MappingDB, PickerQueriesFindClassesGroupsAndQuantities)
{
    // SQLite reads the double-quoted "float32" as a string because no column has that name. Class
    // 9 is left out by the condition, which explains the gap in the expected list.
    auto classes = Rows(
        "Select s.DATACLASS, dc.NAME FROM nova s INNER JOIN data_class dc ON s.DATACLASS = dc.ID WHERE s.DATACLASS "
        "not null AND s.DATACLASS>0 AND s.DATATYPE =\"float32\" AND (s.DATACLASS<9 OR s.DATACLASS=10) GROUP BY "
        "s.DATACLASS ORDER BY s.DATACLASS");
    std::vector<std::string> ids;
    for (auto& r : classes) ids.push_back(r[0]);
    EXPECT_EQ(ids, (std::vector<std::string>{"1", "2", "3", "4", "5", "6", "7", "8", "10"}));
    EXPECT_EQ(classes[2][1], "10 min");

    auto groups = Rows(
        "SELECT grp.Grouping, grp.MainGroup, g.text FROM mv_grouping grp INNER JOIN main m ON m.short = grp.Grouping "
        "INNER JOIN German g ON m.id = g.id INNER JOIN main m2 ON m2.short = grp.MainGroup WHERE m.grouping = "
        "'mv_grouping' AND m2.Number not null AND m.Number not null ORDER BY m2.Number;");
    // An exact count, so adding or removing a group that has both numbers set requires a new value
    // here.
    EXPECT_EQ(groups.size(), 76u);

    // The ON clause of maingrp names grp, which is joined only afterwards. SQLite accepts this for
    // inner joins, whose ON terms act like WHERE conditions.
    auto tree = Rows(
        "SELECT s.ID, s.NovaID, lang.text, lang.short, m.grouping, grp.MainGroup, m.number, maingrp.text as mngrp "
        "FROM nova s INNER JOIN German lang ON s.ID = lang.ID INNER JOIN German maingrp ON grp.MainGroup = "
        "maingrp.short INNER JOIN mv_grouping grp on grp.grouping = m.grouping INNER JOIN main m ON s.ID = m.ID "
        "INNER JOIN main m2 ON m2.short = grp.MainGroup INNER JOIN german g2 ON m2.id = g2.id WHERE s.DATATYPE = "
        "\"float32\" AND m.grouping <> \"\" AND m2.number not null AND  s.DATACLASS = 3 ORDER BY m2.number, "
        "m.number;");
    auto listed = Rows("SELECT count(*) FROM nova WHERE DataClass = 3 AND DataType = 'float32'");
    // A quantity without a group or main group would drop out of the inner joins, and one with two
    // main groups would appear twice; either changes the row count.
    EXPECT_EQ(std::to_string(tree.size()), listed[0][0]);  // every float quantity once, none twice
    std::set<std::string> mains;
    // Column 7 is the main group's German text, selected as mngrp.
    for (auto& r : tree) mains.insert(r[7]);
    EXPECT_EQ(mains, (std::set<std::string>{"Frequenz", "Spannung", "Strom", "Leistung"}));
    // This is the ID of u1, which also has a row in class 3. There is no ORDER BY, so the check
    // relies on SQLite delivering the class 1 row first.
    EXPECT_EQ(Rows("Select dataclass from nova where NovaID = 33685760;").front()[0], "1");
}

}  // namespace
