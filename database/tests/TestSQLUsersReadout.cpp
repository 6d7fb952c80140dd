// The user-list statements with their password hash, and the readout of configuration and
// complete-value rows from a row of named columns.
#include "MvSQLThread.h"
#include "SQLRow.h"
#include "SQLunit.h"
#include "support/MvSQLCases.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <limits>

using namespace mv;
using mv::test::ExpectCases;

// --- users and passwords ---

TEST(SQLUsers, PasswordHashIsSaltedMD5)
{
    // The expected digests are fixed strings and not computed here, so a change of the salt, the
    // order of the hashed parts or the text encoding fails the test. The third case pins the
    // umlauts as the bytes this source file holds.
    ExpectCases({
        // an empty password still hashes the asterisk and the salt
        {TSQLMySQL::hashPassword(""), "bf33344a1c2ca2ad01cead22be8c01d3"},
        {TSQLMySQL::hashPassword("geheim"), "89dfd99ae718790b9090d6328a5eaf7c"},
        {TSQLMySQL::hashPassword("Pässwörd"), "9dbec28f0ec9c5348c837824becb8a6e"},
    });
}

TEST(SQLUsers, StatementsTakeTheirValuesThroughTheLiteralFunction)
{
    TSQLMySQL my;
    TSQLPostgre pg;
    // The user id is written as a quoted literal and keeps its sign, so -4 becomes '-4'. The hash
    // expected in the second UpdateUser case is the one the test above gives for the same
    // password.
    ExpectCases({
        {my.AddUser("o'neil", "pw\\", "Ö N", "line\nbreak", "a;b"),
         "INSERT INTO users (USERNAME, PASSWORD, NAME, DESCRIPTION, PLANTS) VALUES ('o''neil','pw\\\\','Ö N',"
         "'line\nbreak','a;b')"},
        {pg.AddUser("o'neil", "pw\\", "n", "d", "p"),
         "INSERT INTO users (USERNAME, PASSWORD, NAME, DESCRIPTION, PLANTS) VALUES ('o''neil','pw\\','n','d','p')"},
        {my.GetUser("x' OR '1'='1"), "SELECT * from users WHERE username ='x'' OR ''1''=''1';"},
        // without a password the stored hash stays
        {my.UpdateUser(4, "u", "", "n", "d", "p"),
         "UPDATE users SET username='u',name='n',description='d', plants='p' WHERE id='4'"},
        {my.UpdateUser(-4, "u", "geheim", "n", "d", "p"),
         "UPDATE users SET username='u',password='89dfd99ae718790b9090d6328a5eaf7c',name='n',description='d', "
         "plants='p' WHERE id='-4'"},
        {my.GetAllUsers(), "SELECT * from users "},
        {my.CountUsers(), "SELECT count(*) from users"},
    });
}

// The worker's log text of a statement: never the password or its hash.
TEST(SQLUsers, StatementsWithAPasswordAreLoggedByTheirKindOnly)
{
    TSQLMySQL my;
    // The third statement carries no password and is still withheld, so the log text must not
    // depend on whether one was given.
    for (const std::string& sql : {my.AddUser("u", "secret", "n", "d", "p"), my.UpdateUser(1, "u", "secret", "n", "d", "p"),
                                   my.UpdateUser(1, "u", "", "n", "d", "p")}) {
        const std::string shown = SQLLogText(sql, 250);
        EXPECT_EQ(shown.find("secret"), std::string::npos) << shown;
        // UpdateUser writes the hash in place of the password. The check for the plain text alone
        // would pass there even if the whole statement were logged.
        EXPECT_EQ(shown.find(TSQLMySQL::hashPassword("secret")), std::string::npos) << shown;
        // The kind is the statement's first word, up to the first blank: "INSERT on users
        // (statement not shown)" for the first case and "UPDATE on users (statement not shown)"
        // for the other two.
        EXPECT_EQ(shown, sql.substr(0, sql.find(' ')) + " on users (statement not shown)");
    }
}

// --- configuration readout ---

namespace {

// Collects what ConfigDaten hands back through its reference arguments. FactID starts as "old", so
// an empty result proves that the reader overwrote it.
struct TReadout {
    std::string FactID = "old";
    TBasicSetup Basic;
    TRCMSetup RCM;
    THrm Hrm{};
};

// Fills some targets with values that are not their defaults before the call. A default found
// afterwards was therefore written by ConfigDaten and is not just what the object started with.
TReadout Read(const TSQLNamedRow& row, float UC)
{
    TReadout r;
    r.Hrm.fill(-1);
    r.RCM.ctTyp = 9;
    TSQLMySQL().ConfigDaten(row, UC, r.FactID, r.Basic, r.RCM, r.Hrm);
    return r;
}

} // namespace

TEST(SQLReadout, AnEmptyRowGivesEveryDefault)
{
    const TReadout r = Read(TSQLNamedRow(), 400);
    EXPECT_EQ(r.FactID, "");
    EXPECT_EQ(r.Basic.TmShiftMin, 0);
    EXPECT_EQ(r.Basic.FFNom, 50);
    // With no limits in the row, the band lies 0.5 to either side of the nominal 50.
    EXPECT_EQ(r.Basic.FTFCL, 49.5f);
    EXPECT_EQ(r.Basic.FTFCU, 50.5f);
    EXPECT_EQ(r.Basic.FFN, 0.05f);
    EXPECT_EQ(r.Basic.FUCLL, 10400);
    EXPECT_EQ(r.Basic.FINom, 100);
    EXPECT_EQ(r.Basic.FLtrSys, ls4Ltr);
    for (size_t ch = 0; ch < 4; ++ch) {
        EXPECT_EQ(r.Basic.UPri[ch], 100);
        EXPECT_EQ(r.Basic.USek[ch], 100);
        EXPECT_EQ(r.Basic.IPri[ch], 1);
        EXPECT_EQ(r.Basic.ISek[ch], 1);
    }
    EXPECT_EQ(r.Basic.TSVCL, 90);
    EXPECT_EQ(r.Basic.TSVCU, 110);
    EXPECT_EQ(r.Basic.FSVC, 5);
    EXPECT_EQ(r.Basic.tint, 10);
    EXPECT_EQ(r.Basic.tvs_ll, 110);
    EXPECT_EQ(r.Basic.tvd_ll, 90);
    EXPECT_EQ(r.Basic.tvs_le, 110);
    EXPECT_EQ(r.Basic.tvd_le, 90);
    EXPECT_EQ(r.Basic.TNE, 30);
    EXPECT_EQ(r.Basic.TOV, 200);
    EXPECT_EQ(r.Basic.TFVC, 2);
    EXPECT_EQ(r.Basic.tthd, 8);
    EXPECT_EQ(r.Basic.tplt, 1);
    EXPECT_EQ(r.Basic.tuu, 3);
    EXPECT_EQ(r.Basic.FUS, 168);
    EXPECT_EQ(r.Basic.tus, 3);
    EXPECT_EQ(r.Basic.DSI, CBasicSetup.DSI);
    // The array is indexed by the harmonic order itself. Orders 0 and 1 have fixed values, and the
    // default table is used from order 2 up to 50.
    EXPECT_EQ(r.Hrm[0], 0);
    EXPECT_EQ(r.Hrm[1], 100);
    for (size_t h = 2; h <= 50; ++h) EXPECT_EQ(r.Hrm[h], CDefHrms[h]) << h;
    // The loop compares the reader with the same table it reads from, so it would follow a changed
    // entry. This literal holds one entry in place.
    EXPECT_EQ(r.Hrm[29], 0.631f);
    EXPECT_EQ(r.RCM.irScal, 1);
    EXPECT_EQ(r.RCM.dirdp, 1);
    EXPECT_EQ(r.RCM.ityp, 0u);
    // Read set this field to 9 beforehand, so the 0 comes from the reader.
    EXPECT_EQ(r.RCM.ctTyp, 0u);
    // Without a "netz" column the UC argument decides the line system: 400 gives ls4Ltr, 20000
    // gives ls3Ltr.
    EXPECT_EQ(Read(TSQLNamedRow(), 20000).Basic.FLtrSys, ls3Ltr);
}

TEST(SQLReadout, TimeShiftSignCoversHoursAndMinutes)
{
    // bit 0 of "sngHour" is the sign, the rest the hours
    const std::vector<std::tuple<const char*, const char*, int32_t>> cases = {
        {"5", "30", -150}, {"4", "30", 150}, {"1", "30", -30}, {"0", "45", 45}, {"3", "0", -60}, {"24", "0", 720},
    };
    // "5" is binary 101: bit 0 makes it negative and the remaining bits give 2 hours, so 30
    // minutes more make -(120 + 30) = -150. "1" has no hours but still the sign, which is how -30
    // minutes can be stored. "24" is 12 hours, or 720.
    for (const auto& [h, m, want] : cases) {
        TSQLNamedRow row;
        row.Set("sngHour", h);
        row.Set("minute", m);
        EXPECT_EQ(Read(row, 400).Basic.TmShiftMin, want) << h << " " << m;
    }
}

TEST(SQLReadout, ValuesReadAndTheirSubstitutes)
{
    TSQLNamedRow row;
    row.Set("knu", "0");  // no ratio: 1
    row.Set("kni", "5");
    row.Set("inom", "10");
    row.Set("uc", "400");
    row.Set("netz", "2");
    row.Set("fnom", "60");
    row.Set("tfl", "59");
    row.Set("MvHWID", "vn");
    row.Set("sernum", "SN'1\\");
    row.Set("vers", "1.2");
    row.Set("street", "Straße\nHof");
    // A text of blanks only is read as empty, the same result as the NULL zip below.
    row.Set("streetno", "   ");
    row.SetNull("zip");
    row.Set("factoryIdent", "F-1");
    // The analog names and units are lists split at semicolons into four places. Missing entries
    // stay empty, and a fifth one is dropped.
    row.Set("ananame", "L1;L2");
    row.Set("anaunit", "V;A;W;Hz;extra");
    row.Set("thn_3", "4.5");
    row.Set("ityp", "3");
    row.Set("irScal", "0.25");
    // A NULL limit counts as absent, so TSVCL below is the default 90.
    row.SetNull("tvl");
    const TReadout r = Read(row, 20000);
    EXPECT_EQ(r.Basic.UPri[3], 100);
    EXPECT_EQ(r.Basic.IPri[0], 5);
    // The 50 is the "inom" value 10 times the current ratio 5 from "kni".
    EXPECT_EQ(r.Basic.FINom, 50);
    EXPECT_EQ(r.Basic.FUCLL, 400);
    // A valid "netz" wins over the UC argument: 20000 alone would give ls3Ltr.
    EXPECT_EQ(r.Basic.FLtrSys, ls4L3x1p);
    EXPECT_EQ(r.Basic.FFNom, 60);
    EXPECT_EQ(r.Basic.FTFCL, 59);
    EXPECT_EQ(r.Basic.FTFCU, 50.5f);  // from the nominal 50, not the value read
    EXPECT_EQ(r.Basic.FMvHWID, "vn");
    EXPECT_EQ(r.Basic.FSerialNo, "SN'1\\");
    EXPECT_EQ(r.Basic.FFirmWare, "1.2");
    EXPECT_EQ(r.Basic.FStreet, "Straße\nHof");
    EXPECT_EQ(r.Basic.FStreetNo, "");
    EXPECT_EQ(r.Basic.FZip, "");
    EXPECT_EQ(r.FactID, "F-1");
    EXPECT_EQ(r.Basic.FAnaName, (std::array<std::string, 4>{"L1", "L2", "", ""}));
    EXPECT_EQ(r.Basic.FAnaUnit, (std::array<std::string, 4>{"V", "A", "W", "Hz"}));
    EXPECT_EQ(r.Hrm[3], 4.5f);
    // Only order 3 has a column in this row. Order 4 falls back to its default, so the
    // substitution is made for each order separately.
    EXPECT_EQ(r.Hrm[4], 1);
    EXPECT_EQ(r.Basic.TSVCL, 90);
    EXPECT_EQ(r.RCM.ityp, 3u);
    EXPECT_EQ(r.RCM.irScal, 0.25f);
    EXPECT_EQ(r.RCM.knir, 1);

    // Numbers outside the known line systems, on either side, are treated like a missing column,
    // and UC 400 then gives ls4Ltr.
    for (const char* netz : {"9", "-1"}) {
        TSQLNamedRow bad;
        bad.Set("netz", netz);
        EXPECT_EQ(Read(bad, 400).Basic.FLtrSys, ls4Ltr) << netz;
    }
    TSQLNamedRow nulls;
    nulls.SetNull("knu");
    nulls.SetNull("netz");
    EXPECT_EQ(Read(nulls, 400).Basic.UPri[0], 100);
    EXPECT_EQ(Read(nulls, 400).Basic.FLtrSys, ls4Ltr);
    // a text in a numeric column is the row's conversion error
    TSQLNamedRow text;
    // Defaults replace only what is absent or out of range. Text that is no number must raise an
    // error, or a damaged row would pass as a default setup.
    text.Set("fnom", "fünfzig");
    EXPECT_THROW(Read(text, 400), ESQLError);
}

// --- complete values ---

TEST(SQLReadout, HarmonicAndBandValuesTakeThePhaseMaximum)
{
    TSQLMySQL my;
    TSQLNamedRow row;
    // Order 5 has its maximum in phase 2 and order 50 in phase 3, so a reader that looks at phase
    // 1 only fails.
    for (int h = 2; h <= 50; ++h) {
        row.Set(fmt::format("UHTUpp_{}", h), std::to_string(h));
        row.Set(fmt::format("U1H95p_{}", h), h == 5 ? "3" : "0");
        row.Set(fmt::format("U2H95p_{}", h), h == 5 ? "7.5" : "-1");
        row.Set(fmt::format("U3H95p_{}", h), h == 50 ? "0.5" : "0");
    }
    for (int b = 1; b <= 35; ++b) {
        row.Set(fmt::format("UFBTUpp_{}", b), std::to_string(b * 10));
        for (int p = 1; p <= 3; ++p) row.Set(fmt::format("U{}FBMax_{}", p, b), std::to_string(p * b));
    }
    // The result starts at order 2, so the index is the order minus 2: index 0 is order 2 and
    // index 48 is order 50.
    const TMvCoefHrmArr thr = my.GetHrmThreshold(row);
    EXPECT_EQ(thr[0], 2);
    EXPECT_EQ(thr[48], 50);
    // The second argument is part of the column name, here U1H95p_2 and so on. Index 3 is order 5,
    // where the maximum of 3, 7.5 and 0 is 7.5.
    const TMvCoefHrmArr val = my.GetHrmVal(row, "95p");
    EXPECT_EQ(val[3], 7.5f);
    EXPECT_EQ(val[0], 0);  // every phase 0 or below
    EXPECT_EQ(val[48], 0.5f);
    // Bands count from 1, so index 34 is band 35 with 35 * 10 = 350. The phase maximum of that
    // band is 3 * 35 = 105.
    EXPECT_EQ(my.GetFBThreshold(row)[34], 350);
    EXPECT_EQ(my.GetFBVal(row, "Max")[0], 3);
    EXPECT_EQ(my.GetFBVal(row, "Max")[34], 105);
    // a missing column fails the reader
    EXPECT_THROW(my.GetHrmVal(row, "Max"), ESQLFieldNotFound);
}

TEST(SQLReadout, StatisticsAndEventCounts)
{
    TSQLMySQL my;
    TSQLNamedRow row;
    // One line for each phase, one column for each of the five statistic values.
    const std::array<std::array<const char*, 5>, 3> phases = {{
        {"5", "0", "1", "-1", "0"},
        {"3", "0", "2", "4", "0"},
        {"0", "0", "3", "2", "0"},
    }};
    for (int j = 0; j < 5; ++j) {
        row.Set(fmt::format("FrqStatTT_{}", j), std::to_string(j + 1));
        row.Set(fmt::format("UUStatVV_{}", j), std::to_string(j * 2));
        for (int p = 1; p <= 3; ++p) row.Set(fmt::format("U{}StatVV_{}", p, j), phases[p - 1][j]);
        for (int p = 1; p <= 3; ++p) row.Set(fmt::format("THD{}StatVV_{}", p, j), "0");
    }
    for (int g = 0; g <= 12; ++g) row.Set(fmt::format("EvtNum_{}", g), std::to_string(100 + g));
    EXPECT_EQ(my.GetStatTT(row, "Frq"), (TShortStatTTArr{1, 2, 3, 4, 5}));
    EXPECT_EQ(my.GetStatVV(row, "UU"), (TShortStatVVArr{0, 2, 4, 6, 8}));
    // Marks a minimum for which no phase had a positive value. Column by column: min(5, 3) = 3,
    // none gives big, (1 + 2 + 3) / 3 = 2, max(4, 2) = 4, none gives 0.
    constexpr float big = std::numeric_limits<float>::max();
    // minimum of the lower two, mean of the middle, maximum of the upper two; positive values only
    EXPECT_EQ(my.GetStatVV3p(row, "U"), (TShortStatVVArr{3, big, 2, 4, 0}));
    // With zeros throughout, the two minimum places keep the marker while the mean and the maxima
    // become 0, so the mean must not divide by a count of zero.
    EXPECT_EQ(my.GetStatVV3p(row, "THD"), (TShortStatVVArr{big, big, 0, 0, 0}));
    const TEvtNum n = my.GetEvtNum(row);
    EXPECT_EQ(n[0], 100);
    EXPECT_EQ(n[12], 112);
    // The row has no columns for this prefix, and the reader must throw instead of returning
    // zeros.
    EXPECT_THROW(my.GetStatTT(row, "PLT"), ESQLFieldNotFound);
}
