// The complete value table: fields and positions from the device's layouts in both formats, the
// table's rows, columns and cell texts read straight from a record (never past its end), and the
// window against the simulator: its tree, a stream per entry, the refresh and the copied table.
#include "NovaComplete.h"

#include "DevSim.h"
#include "MvMessClass.h"
#include "MvNovaStructClasses.h"
#include "MvQtEventLoop.h"
#include "MvGermanUser.h"
#include "MvQtTestSupport.h"
#include "MvTestSupport.h"
#include "support/ViewSim.h"

#include <cstring>
#include <map>

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QTableView>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

using namespace mv;

namespace completetest {

// Checks the value table from two sides. The plain tests make a key with Tag, get the field list
// for it and for the old or new format from NovaGridFields, and pass that list to NovaGridLayout
// for rows and columns and to NovaGridCell for texts; expected places are literal numbers, so a
// moved field shows. The tests on the Complete fixture call Connect first, then click tree entries
// and wait until the simulator's records fill the same table. The fixture owns the main loop,
// simulator, dictionary and form, which TearDown releases in a fixed order.
TNovaTag Tag(TDataObj o, TNovaStruct s, TNovaStrucTyp t) { return TNovaTag{o, s, t}; }

// Returns the first entry with exactly this name, or null when there is none. The pointer refers
// into the caller's list, so that list has to be kept in a variable for as long as the result is
// used.
const TGridRec* Field(const std::vector<TGridRec>& l, const std::string& name)
{
    for (const auto& r : l)
        if (r.Symb == name) return &r;
    return nullptr;
}

TEST(CompleteTable, FieldsArePlacedWhereTheLayoutOfEachFormatPutsThem)
{
    // The new 10-minute format: u_std_t's Singles at 16 plus their place in u_std_t.
    const auto u = NovaGridFields(Tag(tc_10min_t, ssu_std_t, stSingle), true);
    // Stops here when the list is too short, because the next lines index it directly.
    ASSERT_GE(u.size(), 5u);
    EXPECT_EQ(u[0].Symb, "f");
    EXPECT_EQ(u[0].Offs, 16);
    EXPECT_EQ(u[1].Symb, "u1");
    // A Single takes four bytes, so the second field follows the first at 16 + 4 = 20.
    EXPECT_EQ(u[1].Offs, 20);
    EXPECT_EQ(Field(u, "UGT31")->Offs, 16 + 220);
    EXPECT_FALSE(Field(u, "u1h"));  // an array is no Single

    // The current sub-record is longer in the new format: what lies behind it moves.
    struct Case {
        TNovaTag T;
        const char* Name;
        // Places in bytes from the start of the record; -1 means that the format's field list has
        // no such field.
        int32_t Old, New;
    } cases[] = {
        {Tag(tc_10min_t, ssi_fb_t, stTFrqBand), "i1fb", 11520, 11732},
        {Tag(tc_10min_t, ssp_std_t, stSingle), "l1_p", 14528, 14740},
        {Tag(tc_10min_t, ssw_t, stDouble), "wt1", 14948 + 8, 15160 + 8},
        {Tag(tc_t_1, ssp_std_t, stSingle), "p", 1892 + 36, 1896 + 36},
        {Tag(tc_10min_t, ssu_ext_t, stTExtHarm), "u2hmax", 4636 + 936, 4636 + 936},
        {Tag(tc_10s_t, ssc_10s_f, stSingle), "f", 16, 16},
        {Tag(tc_osc_dta_t, ssosc_dta_t_V2_2, stSingle), "iR", -1, 60 + 44},
        {Tag(tc_osc_dta_t, ssosc_dta_t_V1_0, stSingle), "ine", 40 + 40, -1},
    };
    // The places behind the current values of the 10-minute record all move by the same amount:
    // i1fb 11732 - 11520 = 212, l1_p 14740 - 14528 = 212, wt1 15168 - 14956 = 212. In tc_t_1 the
    // shift is 4, and u2hmax lies before the currents and stays at 5572.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        for (bool nf : {false, true}) {
            const auto l = NovaGridFields(c.T, nf);
            const TGridRec* r = Field(l, c.Name);
            const int32_t want = nf ? c.New : c.Old;
            if (want < 0) {
                // With this version of the structure the other format gives a list without the
                // field, so there is no place to compare.
                EXPECT_FALSE(r);
                continue;
            }
            // Has to hold before the place is read through the pointer.
            ASSERT_TRUE(r) << nf;
            EXPECT_EQ(r->Offs, want) << nf;
        }
    }
    // The new structure has 41 Singles against 40 in the old one: four more bytes, which is the
    // shift of p in tc_t_1 above.
    EXPECT_EQ(NovaGridFields(Tag(tc_t_1, ssi_s_t_V2_2, stSingle), true).size(), 41u);
    EXPECT_EQ(NovaGridFields(Tag(tc_t_1, ssi_s_t_V1_0, stSingle), false).size(), 40u);
    EXPECT_EQ(NovaGridFields(Tag(tc_10min_t, ssu_ext_t, stExt_t), true).size(), 29u);
    // The same sub-record as in the line before, but another field type: a key selects only the
    // fields of its own type, 29 single extremes there and 7 series here.
    EXPECT_EQ(NovaGridFields(Tag(tc_10min_t, ssu_ext_t, stTExtHarm), true).size(), 7u);
    // The binary-input stream has no class record.
    EXPECT_TRUE(NovaGridFields(Tag(tc_mvInputHdl_stream_t, ssu_std_t, stSingle), true).empty());
}

TEST(CompleteTable, RowsColumnsAndLabelsOfEachKindOfEntry)
{
    struct Case {
        TNovaTag T;
        int32_t Rows;
        // Only the leading headers are compared by text; ColCount covers the full number of
        // columns.
        std::vector<std::string> FirstHeaders;
        size_t ColCount;
        // Texts of column 0 in the first and last row. For a series they are the orders, which
        // need not start at 0: 49 phase rows run from 2 to 50. For single fields they are the
        // field names.
        std::string FirstLabel, LastLabel;
    } cases[] = {
        {Tag(tc_150t_t, ssu_std_t, stTHrm), 51, {"Harmonische", "u1h"}, 8, "0", "50"},
        {Tag(tc_150t_t, ssu_std_t, stTIHrm), 50, {"Harmonische", "u1ih"}, 8, "0", "49"},
        {Tag(tc_150t_t, ssu_std_t, stTPhase), 49, {"Phase", "u1hp"}, 4, "2", "50"},
        {Tag(tc_t_1, ssu_fb_t, stTFrqBand), 35, {"FrqBand", "u1fb"}, 8, "0", "34"},
        {Tag(tc_10min_t, ssu_ext_t, stTExtHarm), 49, {"", "u1E / u1N", "u2E / u2N"}, 8, "0", "48"},
        {Tag(tc_10min_t, ssu_ext_t, stExt_t), 29, {"", "Time", "Value"}, 3, "f10smin", "us31max"},
        {Tag(tc_10min_t, ssw_t, stDouble), 24, {"", "Time"}, 2, "wt1", "wri"},
        {Tag(tc_t_1, ssu_s_t, stSingle), 44, {"Bezeichner", "Value"}, 2, "f", "u31_pwhd"},
        // No pol_t fields in the present layouts: the columns, no rows.
        {Tag(tc_150t_t, ssu_std_t, stPol_t), 0, {"Bezeichner", "Betrag", "Phase"}, 3, "", ""},
    };
    // The labels are read through a record too and stay empty without one, so an all-zero record
    // longer than the places used here is passed.
    const std::vector<uint8_t> rec(20000, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.FirstHeaders.back());
        const auto fields = NovaGridFields(c.T, true);
        // Starts at a value no layout gives, so that the case with 0 rows also proves that the row
        // count was written.
        int32_t rows = -1;
        std::vector<TGridCol> cols;
        NovaGridLayout(c.T, fields, rows, cols);
        EXPECT_EQ(rows, c.Rows);
        ASSERT_EQ(cols.size(), c.ColCount);
        for (size_t i = 0; i < c.FirstHeaders.size(); ++i) EXPECT_EQ(cols[i].Header, c.FirstHeaders[i]);
        EXPECT_EQ(cols[0].Tag, 0);
        // The column's Tag is what NovaGridCell takes as its last argument: 0 asks for the label,
        // 1 for a value.
        EXPECT_EQ(cols[1].Tag, 1);
        // An entry without rows has no first or last label to read.
        if (rows > 0) {
            EXPECT_EQ(NovaGridCell(c.T, fields, true, rec, 0, 0, 0), c.FirstLabel);
            EXPECT_EQ(NovaGridCell(c.T, fields, true, rec, 0, rows - 1, 0), c.LastLabel);
        }
    }
}

TEST(CompleteTable, ASeriesTakesTheUnitItsMembersShare)
{
    struct Sym {
        const char* U;
        TMvValGrp G;
    };
    // Stands in for the dictionary: the full name of one member, such as "u1fb7", leads to its
    // unit and value group.
    std::map<std::string, Sym> dict;
    // Band members are numbered from 1 to 35 here, although the table labels its rows 0 to 34.
    for (int k = 1; k <= 35; ++k) {
        dict["u1fb" + std::to_string(k)] = {"V", valfbandu};
        // The neutral's bands are entered as "u0fb" only, while the case below asks for "unfb" and
        // expects volts: the lookup has to translate the name.
        dict["u0fb" + std::to_string(k)] = {"V", valfbandu};
        // One differing member of 35 is enough to leave the whole series without a unit.
        dict["i2fb" + std::to_string(k)] = {k == 7 ? "%" : "A", valfbandi};
    }
    for (int k = 0; k <= 50; ++k) {
        dict["i1h" + std::to_string(k)] = {"A", valhrmio};
        // All 51 members carry the same unit text, so the empty unit expected for "u1h" cannot
        // come from comparing texts. Their groups alternate between odd and even orders.
        dict["u1h" + std::to_string(k)] = {"%", k % 2 ? valhrmuo : valhrmue};
    }
    for (int k = 2; k <= 50; ++k) dict["u1hp" + std::to_string(k)] = {"°", valphrmu};
    // The only member known for this series, and its unit is still expected: members missing from
    // the dictionary do not count against it.
    dict["u1ih3"] = {"%", valihrmu};
    // An unknown name returns false and leaves both outputs as they were.
    const auto look = [&](const std::string& s, std::string& u, TMvValGrp& g) {
        const auto it = dict.find(s);
        if (it == dict.end()) return false;
        u = it->second.U, g = it->second.G;
        return true;
    };
    const struct {
        TNovaStrucTyp T;
        const char* Symb;
        const char* Unit;
    } cases[] = {
        {stTFrqBand, "u1fb", "V"}, {stTFrqBand, "unfb", "V"}, {stTHrm, "i1h", "A"}, {stTPhase, "u1hp", "°"},
        {stTIHrm, "u1ih", "%"},
        {stTFrqBand, "i2fb", ""},  // members that differ
        {stTHrm, "u1h", ""},       // volts and percent in one column
        {stTFrqBand, "u9fb", ""},  // nothing named
        {stSingle, "u1fb", ""},    // no series
    };
    for (const auto& c : cases) EXPECT_EQ(NovaSeriesUnit(c.T, c.Symb, look), c.Unit) << c.Symb;
}

TEST(CompleteTable, CellsAreReadFromTheRecordAndNeverPastItsEnd)
{
    // Starts with all fields zero; the values set below are chosen to differ, so a cell read from
    // a wrong place gives a wrong text.
    c_10min_t_V2_2 r{};
    r.u.f = 50.0125f;
    r.u.u1 = 230.4f;
    r.u.u2h[3] = 1.25f;
    r.uex.u1max = ext_t{tmStamp_t{1700000000, 77}, 233.5f};
    r.uex.u2hmax[4] = ext_t{tmStamp_t{1700000000, 5}, 0.125f};
    r.w.wt2 = 1234.5678;
    const std::vector<uint8_t> bytes = RecBytes(r);

    // Gives one cell of the record in the new format. A length cuts the record short; the default
    // takes all of it. Column 0 is asked for as a label, every other column as a value.
    auto cell = [&](TNovaTag t, int32_t c, int32_t row, size_t len = SIZE_MAX) {
        const auto f = NovaGridFields(t, true);
        // The span is held to the bytes that exist, so the default length does not reach past the
        // buffer.
        const TByteSpan span(bytes.data(), std::min(len, bytes.size()));
        return NovaGridCell(t, f, true, span, c, row, c == 0 ? 0 : 1);
    };
    const TNovaTag single = Tag(tc_10min_t, ssu_std_t, stSingle);
    EXPECT_EQ(cell(single, 1, 0), test::Shown("50.013"));  // at most three decimals
    EXPECT_EQ(cell(single, 1, 1), test::Shown("230.4"));
    EXPECT_EQ(cell(Tag(tc_10min_t, ssu_std_t, stTHrm), 2, 3), test::Shown("1.25"));  // u2h, order 3
    EXPECT_EQ(cell(Tag(tc_10min_t, ssw_t, stDouble), 1, 1), test::Shown("1234.568"));
    const TNovaTag ext = Tag(tc_10min_t, ssu_ext_t, stExt_t);
    // Only the stamp's second part and the year are looked for, since the hour and even the day
    // shown for 1700000000 depend on the time zone.
    EXPECT_NE(cell(ext, 1, 3).find(":77"), std::string::npos) << cell(ext, 1, 3);
    EXPECT_NE(cell(ext, 1, 3).find("2023"), std::string::npos) << cell(ext, 1, 3);
    EXPECT_EQ(cell(ext, 2, 3), test::Shown("233.5"));
    // These entries have columns 0 to 2, so column 3 lies outside the table and gives an empty
    // text.
    EXPECT_EQ(cell(ext, 3, 3), "");
    // A series of extremes puts time and value into one cell, joined by " - ".
    const std::string hmax = cell(Tag(tc_10min_t, ssu_ext_t, stTExtHarm), 2, 4);
    EXPECT_NE(hmax.find(test::Shown(":5 - 0.125")), std::string::npos) << hmax;

    // A record that ends before the field: empty, as is everything of an empty record.
    EXPECT_EQ(cell(single, 1, 1, 20), "");
    // f takes bytes 16 to 19 and just fits into 20 bytes, while u1 would start at byte 20.
    EXPECT_EQ(cell(single, 1, 0, 20), test::Shown("50.013"));
    // u1max is the fourth extreme of 12 bytes, at 4636 + 36, with its value in the last four. A
    // length ending at + 11 lacks one byte of that value, and a partly present number is not
    // shown.
    EXPECT_EQ(cell(ext, 2, 3, 4636 + 36 + 11), "");
    EXPECT_EQ(cell(single, 1, 1, 0), "");
    EXPECT_EQ(cell(single, 1, 9999), "");
}

// An old-format oscillogram comes with the short header (record version 0) or, from a device of
// record version 1, with the long one of version 2: the samples are read where the record puts them.
TEST(CompleteTable, OldFormatOscillogramSamplesBehindEitherHeader)
{
    // Builds a record with three samples behind a header of the given length. The sample count and
    // the rate fill the header's last eight bytes, and the record ends exactly with the last
    // sample.
    auto record = [](uint32_t header) {
        std::vector<uint8_t> r(header + 3 * sizeof(osc_dta_t_V1_0), 0);
        const uint32_t count = 3, rate = 10240;
        std::memcpy(r.data() + header - 8, &count, 4);
        std::memcpy(r.data() + header - 4, &rate, 4);
        for (uint32_t n = 0; n < 3; ++n) {
            osc_dta_t_V1_0 smp{};
            // Each sample carries its index in its values, so 101 and 11 can only come from the
            // sample with index 1.
            smp.u1 = 100.0f + float(n);
            smp.i3 = 10.0f + float(n);
            std::memcpy(r.data() + header + n * sizeof(smp), &smp, sizeof(smp));
        }
        return r;
    };
    const TNovaTag osc = Tag(tc_osc_dta_t, ssosc_dta_t_V1_0, stSingle);
    const auto fields = NovaGridFields(osc, false);
    // Both rounds use the one field list made before the loop, so the difference between the
    // headers has to be found from the record when the cell is read.
    for (uint32_t header : {uint32_t(offsetof(c_osc_dta_t_V1_0, data)), uint32_t(offsetof(c_osc_dta_t_V2_0, data))}) {
        SCOPED_TRACE(header);
        const auto bytes = record(header);
        const TByteSpan span(bytes.data(), bytes.size());
        // The value column shows the sample with index 1.
        EXPECT_EQ(NovaGridCell(osc, fields, false, span, 1, 0, 1), "101");
        EXPECT_EQ(NovaGridCell(osc, fields, false, span, 1, 9, 1), "11");  // i3
    }
}

// ---------------------------------------------------------------------------------------------
// The window against the simulator

struct Complete : ::testing::Test {
    std::unique_ptr<TMvQtEventLoop> loop;
    test::TempDir tmp{"novacomplete"};
    std::unique_ptr<devsim::TDevSim> sim;
    // Owned here; the form is handed only a plain pointer to it, so it has to outlive the form.
    std::unique_ptr<TMessClassNova> dict;
    std::unique_ptr<TFormComplete> f;

    void SetUp() override
    {
        test::TestApp();
        loop = std::make_unique<TMvQtEventLoop>();
        MvSetMainLoop(loop.get());
    }
    void TearDown() override
    {
        // The form goes first because it uses the dictionary and the simulator. The main loop is
        // unset before it is destroyed, so that nothing is left pointing to a dead loop.
        f.reset();
        dict.reset();
        sim.reset();
        MvSetMainLoop(nullptr);
        loop.reset();
    }
    // The default revision makes the simulator a device of the new format; 0x02010200 gives one of
    // the old. The form gets its dictionary before it connects, and the wait ends on the tree
    // root, which the tests use at once.
    void Connect(uint32_t revision = 0x02020300)
    {
        sim = test::StartViewSim(tmp.s() + "device", revision);
        ASSERT_TRUE(sim);
        f = std::make_unique<TFormComplete>();
        dict = TMessClass::Create<TMessClassNova>(MV_MAPPINGDB_FILE, mviU2, laDE);
        f->SetMessClass(dict.get());
        ASSERT_TRUE(test::ConnectView(*f, *sim, tmp.s() + "pc/", [&] { return f->FStreamTreeView != nullptr; },
                                      QSize(1100, 640)));
    }
    // Looks at direct children only. A null parent gives null, so calls can be nested and a
    // missing level anywhere comes out as null.
    QTreeWidgetItem* Node(QTreeWidgetItem* parent, const QString& text) const
    {
        for (int i = 0; parent && i < parent->childCount(); ++i)
            if (parent->child(i)->text(0) == text) return parent->child(i);
        return nullptr;
    }
    void Click(QTreeWidgetItem* item)
    {
        // An item below a collapsed parent has no rectangle to click on, and one scrolled out of
        // view lies outside the viewport; both are put right before the click.
        for (QTreeWidgetItem* p = item->parent(); p; p = p->parent()) p->setExpanded(true);
        f->TreeViewOpti->scrollToItem(item);
        QTest::mouseClick(f->TreeViewOpti->viewport(), Qt::LeftButton, {},
                          f->TreeViewOpti->visualItemRect(item).center());
    }
    QString CellText(int c, int r) const { return f->GridData->model()->index(r, c).data().toString(); }
    // Counts the requests with command 4 and the given extended command since the simulator
    // started: 1 starts a stream, 0xFFFF stops it.
    int Requests(uint16_t ext) const
    {
        int n = 0;
        for (const auto& r : sim->Requests()) n += r.Cmd == 4 && r.ExtCmd == ext;
        return n;
    }
};

TEST_F(Complete, TreeEntryStreamsItsRecordIntoTheTableAndASecondEntryStopsTheFirst)
{
    Connect();
    QTreeWidgetItem* root = f->FStreamTreeView;
    EXPECT_EQ(root->text(0), QStringLiteral("Value (Live-Daten)"));
    EXPECT_EQ(f->FStreamTreeView->Tag, 2);
    std::vector<QString> names;
    for (int i = 0; i < root->childCount(); ++i) names.push_back(root->child(i)->text(0));
    EXPECT_EQ(names, (std::vector<QString>{"200 MS", "3 Sec", "10 Min", "2 Stunden", "1 Sec", "10-Sekunden-Frequenz",
                                           "n Sec", "m Min", "Oszilloskopischen Online Streams"}));
    EXPECT_TRUE(Node(Node(root, "1 Sec"), "Temperatur"));
    // An invalid variant means that the entry has no check box, unlike an unchecked one.
    EXPECT_EQ(f->TreeViewOpti->topLevelItem(0)->data(0, Qt::CheckStateRole), QVariant());

    QTreeWidgetItem* messwerte = Node(Node(Node(root, "10 Min"), "Spannungsmessgroessen"), "Messwerte");
    ASSERT_TRUE(messwerte);
    // Before the first record, every cell is empty, labels included.
    Click(messwerte);
    EXPECT_EQ(f->NovaTag().NovaDataObj, tc_10min_t);
    EXPECT_EQ(f->Cols()[0].Header, "Bezeichner");
    // Records arrive through the event loop, so the wait has to let it run; a plain sleep would
    // leave the cell empty.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !CellText(1, 0).isEmpty(); }, 10000));
    // Each name with the unit the dictionary gives its quantity, or alone: never "[]".
    EXPECT_EQ(CellText(0, 0), QStringLiteral("f [Hz]"));
    EXPECT_EQ(CellText(0, 1), QStringLiteral("u1 [V]"));
    EXPECT_EQ(CellText(0, 28), QStringLiteral("u_u2 [%]"));
    for (int r = 0; r < f->RowCount(); ++r) EXPECT_FALSE(CellText(0, r).contains("[]")) << r;
    EXPECT_NEAR(test::ShownNumber(CellText(1, 0).toStdString()), 50.0, 0.05);
    EXPECT_NEAR(test::ShownNumber(CellText(1, 1).toStdString()), 230.0, 4.0);
    EXPECT_FALSE(f->LabSBar->text().isEmpty());
    EXPECT_TRUE(test::SaveScreenshot(*f, "Complete_10MinVoltages"));

    // Copied with the right button: the headers, then a line per row.
    ASSERT_TRUE(f->grdStreamMouseDown(Qt::RightButton));
    const QString copied = QGuiApplication::clipboard()->text();
    EXPECT_TRUE(copied.startsWith(QStringLiteral("Bezeichner\tValue\r\nf [Hz]\t"))) << copied.left(40).toStdString();
    // Each line ends with a line break, the last one too: one for the headers and one for each
    // row.
    EXPECT_EQ(copied.count(QStringLiteral("\r\n")), f->RowCount() + 1);

    // A second entry while the stream runs: the first stream stops before the next starts.
    const int starts = Requests(1), stops = Requests(0xFFFF);
    Click(Node(Node(root, "3 Sec"), "Strommessgroessen")->child(2));  // Harmonische of the currents
    // The layout follows the click itself and needs no record, so it can be checked without
    // waiting.
    EXPECT_EQ(f->RowCount(), 51);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Requests(1) > starts && Requests(0xFFFF) > stops; }, 10000));
    // A filled cell alone could still belong to the entry before. 6264 bytes cannot be the
    // 10-minute record, whose wt1 alone lies at 15168.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !CellText(1, 1).isEmpty() && f->FComUnit->Bytes().FBytes.size() == 6264; },
                                10000));
    EXPECT_NEAR(test::ShownNumber(CellText(1, 1).toStdString()), 12.5, 2.6);  // i1h[1], the fundamental current
    // a series takes the unit the dictionary gives its members
    EXPECT_EQ(f->Cols()[1].Header, "i1h [A]");
    EXPECT_TRUE(test::SaveScreenshot(*f, "Complete_3SecCurrentHarmonics"));

    // The frequency bands of the voltages carry their unit, the neutral's too; the voltage
    // harmonics (fundamental in volts, the other orders in percent of it) their names alone.
    Click(Node(Node(root, "1 Sec"), "Spannungseffektivwerte"));
    ASSERT_EQ(f->NovaTag().NovaStrucTyp, stTFrqBand);
    std::vector<std::string> heads;
    for (const TGridCol& c : f->Cols()) heads.push_back(c.Header);
    EXPECT_EQ(heads, (std::vector<std::string>{"FrqBand", "u1fb [V]", "u2fb [V]", "u3fb [V]", "unfb [V]",
                                               "u12fb [V]", "u23fb [V]", "u31fb [V]"}));
    Click(Node(Node(root, "3 Sec"), "Spannungsmessgroessen")->child(2));
    ASSERT_EQ(f->NovaTag().NovaStrucTyp, stTHrm);
    EXPECT_EQ(f->Cols()[1].Header, "u1h");
    EXPECT_TRUE(test::SaveScreenshot(*f, "Complete_3SecVoltageHarmonics"));

    // An entry without fields: its columns and no rows; the copy is the header line alone.
    Click(Node(Node(Node(root, "3 Sec"), "Spannungsmessgroessen"), "Polarkoordinaten"));
    // No wait is needed for a record here, since there is no row that it could fill.
    EXPECT_EQ(f->RowCount(), 0);
    ASSERT_TRUE(f->grdStreamMouseDown(Qt::RightButton));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("Bezeichner\tBetrag\tPhase\r\n"));
}

TEST_F(Complete, OldFormatDeviceListsOldCurrentsAndNoTemperature)
{
    Connect(0x02010200);
    QTreeWidgetItem* sec = Node(f->FStreamTreeView, "1 Sec");
    ASSERT_TRUE(sec);
    EXPECT_FALSE(Node(sec, "Temperatur"));
    QTreeWidgetItem* cur = Node(sec, "Strommessgroessen");
    Click(cur);
    // The same tree entry leads to the old structure on this device, hence 40 rows instead of 41.
    EXPECT_EQ(f->NovaTag().NovaStruc, ssi_s_t_V1_0);
    EXPECT_EQ(f->RowCount(), 40);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !CellText(1, 0).isEmpty(); }, 10000));
    EXPECT_EQ(f->FComUnit->Bytes().FBytes.size(), 2320u);
    EXPECT_NEAR(test::ShownNumber(CellText(1, 0).toStdString()), 12.5, 2.6);

    // The device (record version 1) sends its oscillogram behind the long header.
    Click(Node(f->FStreamTreeView, "Oszilloskopischen Online Streams"));
    EXPECT_EQ(f->NovaTag().NovaStruc, ssosc_dta_t_V1_0);
    // A reference to the form's own buffer, not a copy, so the wait below sees each new record.
    // The span is made anew on every call because the buffer's address and size may change.
    const auto& rec = f->FComUnit->Bytes().FBytes;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            uint32_t id = 0;
            // The record's first four bytes name its class. Without this check the 1 Sec record of
            // the entry before could pass for the oscillogram.
            return ReadRec(TByteSpan(rec.data(), rec.size()), id) && id == CDataObj[tc_osc_dta_t] &&
                   !CellText(1, 7).isEmpty();
        },
        10000));
    for (int row : {0, 7}) {  // u1 and i1 of the sample with index 1
        float want = 0;
        // Long header of 60 bytes, one sample of 44, then four bytes per row: u1 at 104 and i1 at
        // 60 + 44 + 28 = 132. The expected value comes from the raw bytes, as the simulated signal
        // is not fixed.
        ASSERT_TRUE(ReadRec(TByteSpan(rec.data(), rec.size()), want, 60 + 44 + 4 * size_t(row)));
        EXPECT_NEAR(test::ShownNumber(CellText(1, row).toStdString()), want, 0.001) << row;
    }
}

} // namespace completetest
