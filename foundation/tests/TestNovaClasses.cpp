/*
 * Checks how a 32-bit firmware revision becomes a version class and a printed version, and how
 * that class selects the layout of each record class. The tests set Revision, call CalcVer and
 * then hand the resulting VerNum to the record lookups. Further tests find records and fields by
 * name, and use the offsets found there to read numbers out of plain bytes. No state passes from
 * one test to the next.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "MvNovaStructInfo.h"

using namespace mv;

namespace {
// Braces zero the other members first; CalcVer comes after Revision is set because it derives
// VerNum from it.
TNovaFW Fw(uint32_t rev)
{
    TNovaFW fw{};
    fw.Revision = rev;
    fw.CalcVer();
    return fw;
}
} // namespace

TEST(NovaClasses, VersionClassAndTextFromRevision)
{
    // Rows sit on both sides of each class limit: class 1 starts at 0x02000000 and class 2 at
    // 0x02020000, with no upper end. Class 0 prints the plain decimal number, the others print the
    // four bytes from high to low, so 0x020C0903 gives 2.12.9.3.
    struct {
        uint32_t Rev;
        uint8_t VerNum;
        const char* Text;
    } cases[] = {
        {0, 0, "R0"},
        {13685, 0, "R13685"},
        {0x01FFFFFF, 0, "R33554431"},
        {0x02000000, 1, "V2.0.0.0"},
        {0x0201FFFF, 1, "V2.1.255.255"},
        {0x02020000, 2, "V2.2.0.0"},
        {0x020C0903, 2, "V2.12.9.3"},
        {0xFFFFFFFF, 2, "V255.255.255.255"},
    };
    for (const auto& c : cases) {
        // The trace prints the revision in decimal, so a failure at 0x02000000 shows 33554432.
        SCOPED_TRACE(c.Rev);
        const TNovaFW fw = Fw(c.Rev);
        EXPECT_EQ(fw.VerNum, c.VerNum);
        EXPECT_EQ(fw.VerAsStr(), c.Text);
        // GetRevision keeps the decimal R form for every class, even where VerAsStr switches to
        // the dotted one.
        EXPECT_EQ(fw.GetRevision(), "R" + std::to_string(c.Rev));
    }
}

TEST(NovaClasses, RevisionWordViewsAndIdentityAnswer)
{
    ccc_ident_all_reply_t id;
    ClearRec(id);
    TBytes b = RecBytes(id);
    // The revision lies lowest byte first: 04 03 0A 02 reads as 0x020A0304, with the major number
    // in the last byte.
    b[220] = 0x04; b[221] = 0x03; b[222] = 0x0A; b[223] = 0x02;   // 2.10.3.4
    ASSERT_TRUE(ReadRec(b, id));
    TNovaFW fw{};
    fw.Revision = id.Revision;
    fw.CalcVer();
    EXPECT_EQ(fw.Ver.Major, 2);
    EXPECT_EQ(fw.Ver.Minor, 10);
    EXPECT_EQ(fw.Ver.Release, 3);
    EXPECT_EQ(fw.Ver.Build, 4);
    EXPECT_EQ(fw.VerAsStr(), "V2.10.3.4");
}

TEST(NovaClasses, VersionQueries)
{
    struct {
        uint32_t Rev;
        bool AtLeast2_10_0;
        bool Valid;
        bool RecStatus;
    } cases[] = {
        {0x020A0000, true, true, true},     // 2.10.0.0
        {0x020B0000, true, true, true},     // 2.11.0.0
        {0x0209FFFF, false, true, true},    // 2.9.255.255
        {0x03000000, true, false, false},   // 3.0.0.0: class 2, not major 2
        {0x020D0000, true, false, true},    // 2.13.0.0
        {0x020C0909, true, true, true},     // 2.12.9.9
        {0x02030000, false, true, false},   // 2.3
        {0x02040000, false, true, true},    // 2.4
        {0x0201FFFF, false, true, false},   // class 1
        {0x01FFFFFF, false, true, false},   // class 0
        {13685, false, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Rev);
        const TNovaFW fw = Fw(c.Rev);
        EXPECT_EQ(fw.IsAtLeastVersion(2, 10, 0), c.AtLeast2_10_0);
        EXPECT_EQ(fw.IsValid(), c.Valid);
        EXPECT_EQ(fw.ChkRecStatus(), c.RecStatus);
    }
    const TNovaFW fw = Fw(0x020A0305);   // 2.10.3.5: the build is not compared
    EXPECT_TRUE(fw.IsAtLeastVersion(2, 10, 3));
    EXPECT_FALSE(fw.IsAtLeastVersion(2, 10, 4));
    // A higher major number decides at once, so minor 10 against 99 no longer matters.
    EXPECT_TRUE(fw.IsAtLeastVersion(1, 99, 99));
    // A negative part must compare as a signed number; converted to unsigned it would become huge
    // and the answer would flip.
    EXPECT_TRUE(fw.IsAtLeastVersion(-1, 0, 0));
}

TEST(NovaClasses, RevisionSelectsTheLayoutOfEveryClass)
{
    // Names are listed by record class, 0 to 8. Between version classes 0 and 1 only the last
    // entry changes, while class 5 has one layout throughout. The loop below indexes these arrays
    // up to CNovaClassCount, so a new record class needs an entry in all three.
    const char* const v10[] = {"c_10t_t_V1_0", "c_150t_t_V1_0", "c_10min_t_V1_0", "c_2h_t_V1_0", "c_s_t_V1_0",
                               "c_10s_t", "c_s_t_V1_0", "c_s_t_V1_0", "c_osc_dta_t_V1_0"};
    const char* const v20[] = {"c_10t_t_V1_0", "c_150t_t_V1_0", "c_10min_t_V1_0", "c_2h_t_V1_0", "c_s_t_V1_0",
                               "c_10s_t", "c_s_t_V1_0", "c_s_t_V1_0", "c_osc_dta_t_V2_0"};
    const char* const v22[] = {"c_10t_t_V2_2", "c_150t_t_V2_2", "c_10min_t_V2_2", "c_2h_t_V2_2", "c_s_t_V2_2",
                               "c_10s_t", "c_s_t_V2_2", "c_s_t_V2_2", "c_osc_dta_t_V2_2"};
    struct {
        uint32_t Rev;
        uint8_t VerNum;
        const char* const* Names;
    } cases[] = {{0x01FFFFFF, 0, v10}, {0x02000000, 1, v20}, {0x02020000, 2, v22}};
    for (const auto& c : cases) {
        const TNovaFW fw = Fw(c.Rev);
        // Stops here on a wrong class, since every name compared below would then come from the
        // wrong list.
        ASSERT_EQ(fw.VerNum, c.VerNum);
        for (uint32_t cls = 0; cls < CNovaClassCount; ++cls) {
            SCOPED_TRACE(std::to_string(c.Rev) + " class " + std::to_string(cls));
            const TNovaRecInfo* info = NovaClassRecInfo(cls, fw.VerNum);
            ASSERT_NE(info, nullptr);
            EXPECT_STREQ(info->Name, c.Names[cls]);
            EXPECT_EQ(NovaClassRecSize(cls, fw.VerNum), info->Size);
        }
        EXPECT_EQ(NovaClassRecInfo(9, fw.VerNum), nullptr);   // binary-input stream
        // An unknown record class has size 0, matching the null info, so callers can test either
        // one.
        EXPECT_EQ(NovaClassRecSize(200, fw.VerNum), 0u);
    }
    // A version class above 2 still gets the V2_2 layout.
    EXPECT_EQ(NovaClassRecSize(2, 3), sizeof(c_10min_t_V2_2));
    // Literal sizes, unlike a sizeof, catch a struct that changes together with its table.
    EXPECT_EQ(NovaClassRecSize(8, 0), 84u);
    EXPECT_EQ(NovaClassRecSize(8, 1), 104u);
    EXPECT_EQ(NovaClassRecSize(8, 2), 108u);
}

TEST(NovaClasses, FieldsAreFoundByTheDeviceNames)
{
    // The records the device views list (the value names of their record-kind list, less "ss").
    for (const char* name : {"c_10t_t_V1_0", "c_10t_t_V2_2", "u_std_t", "u_ext_t", "u_stat_t", "u_10t_t", "u_150t_t",
                             "u_2h_t", "u_s_t", "u_fb_t", "i_std_t_V1_0", "i_std_t_V2_2", "i_ext_t", "i_s_t_V1_0",
                             "i_s_t_V2_2", "i_fb_t", "p_std_t", "p_ext_t", "w_t", "tmp_t_V2_2", "osc_dta_t_V1_0",
                             "osc_dta_t_V2_2", "hp_dta_t", "hp_t", "c_10s_f", "mv_context_t"}) {
        SCOPED_TRACE(name);
        const TNovaRecInfo* r = FindNovaRecInfo(name);
        ASSERT_NE(r, nullptr);
        EXPECT_STREQ(r->Name, name);
        EXPECT_FALSE(r->Fields.empty());
    }
    // This name exists only with a version suffix, whereas c_s_t, looked up further down, is
    // itself a record: a union of its versions.
    EXPECT_EQ(FindNovaRecInfo("c_10min_t"), nullptr);
    EXPECT_EQ(FindNovaRecInfo(""), nullptr);

    // Size covers the whole field and Count its elements: u1h has 204 bytes in 51 floats of 4,
    // u31hmax 588 bytes in 49 elements of 12. Neighbours must join up, as in c_10min_t_V2_2, where
    // i at 9156 plus 2576 bytes ends at 11732, the start of ifb. A union member such as V2_2
    // starts at 0.
    struct {
        const char* Rec;
        const char* Field;
        uint32_t Offset, Size, Count;
        const char* Type;
    } cases[] = {
        {"c_10min_t_V2_2", "i", 9156, 2576, 1, "i_std_t_V2_2"},
        {"c_10min_t_V2_2", "ifb", 11732, 560, 1, "i_fb_t"},
        {"c_10min_t_V1_0", "dum", 14944, 4, 1, "Float32"},
        {"c_s_t_V2_2", "t", 2320, 4, 1, "tmp_t_V2_2"},
        {"u_std_t", "u1h", 224, 204, 51, "Float32"},
        {"u_std_t", "u31ih", 2852, 200, 50, "Float32"},
        {"u_ext_t", "u31hmax", 3876, 588, 49, "ext_t"},
        {"u_fb_t", "u31fb", 840, 140, 35, "Float32"},
        {"u_10t_t", "trg", 52, 4, 1, "Int32"},
        {"w_t", "wri", 192, 8, 1, "Float64"},
        {"c_osc_dta_t_V2_2", "trigger", 12, 32, 8, "UInt32"},
        {"c_150t_t", "V2_2", 0, 6264, 1, "c_150t_t_V2_2"},
        {"mvInputHdl_stream_t", "inputCnt", 13, 1, 1, "UInt8"},
        {"mv_context_t", "cal", 76, 192, 8, "cal_t"},
        {"mv_context_t", "fnom", 352, 4, 1, "Float32"},
        {"mv_context_t", "trigger", 760, 32, 8, "UInt32"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.Rec) + "." + c.Field);
        const TNovaRecInfo* r = FindNovaRecInfo(c.Rec);
        ASSERT_NE(r, nullptr);
        const TNovaFieldInfo* f = FindNovaField(*r, c.Field);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->Offset, c.Offset);
        EXPECT_EQ(f->Size, c.Size);
        EXPECT_EQ(f->Count, c.Count);
        EXPECT_STREQ(NovaFldTypeName(*f), c.Type);
    }
    EXPECT_TRUE(FindNovaRecInfo("c_s_t")->IsUnion);
    EXPECT_EQ(FindNovaField(*FindNovaRecInfo("w_t"), "WT"), nullptr);   // names are exact
}

TEST(NovaClasses, ValuesAreReadThroughTheFieldTable)
{
    c_10min_t_V2_2 rec;
    ClearRec(rec);
    // The float values are exact in binary, so they can be compared with EXPECT_EQ after widening
    // to double.
    rec.i.iR = 5.5f;
    rec.i.irh[50] = 7.0f;
    rec.w.wri = -123.25;
    rec.id.msg_id_s.index = 0x1234;
    const TBytes b = RecBytes(rec);
    const TNovaRecInfo& info = NovaRecInfo<c_10min_t_V2_2>();

    const TNovaFieldInfo* i = FindNovaField(info, "i");
    ASSERT_NE(i, nullptr);
    ASSERT_NE(i->Sub, nullptr);
    const TNovaFieldInfo* iR = FindNovaField(*i->Sub, "iR");
    const TNovaFieldInfo* irh = FindNovaField(*i->Sub, "irh");
    ASSERT_TRUE(iR && irh);
    double v = 0;
    // Offsets in a sub-record's table count from the start of that sub-record, so the last
    // argument has to add where the sub-record itself begins.
    EXPECT_TRUE(GetNovaFieldValue(b, *iR, 0, v, i->Offset));
    EXPECT_EQ(v, 5.5);
    EXPECT_TRUE(GetNovaFieldValue(b, *irh, 50, v, i->Offset));
    EXPECT_EQ(v, 7.0);
    // irh has 51 elements, which makes 50 the last valid index.
    EXPECT_FALSE(GetNovaFieldValue(b, *irh, 51, v, i->Offset));
    EXPECT_FALSE(GetNovaFieldValue(b, *i, 0, v));   // a sub-record has no single value

    const TNovaFieldInfo* w = FindNovaField(info, "w");
    const TNovaFieldInfo* wri = FindNovaField(*w->Sub, "wri");
    EXPECT_TRUE(GetNovaFieldValue(b, *wri, 0, v, w->Offset));
    EXPECT_EQ(v, -123.25);
    // wri reaches the end of the record, so a buffer one byte shorter must already be refused.
    EXPECT_FALSE(GetNovaFieldValue(TByteSpan(b.data(), b.size() - 1), *wri, 0, v, w->Offset));
    // SIZE_MAX plus the field offset of 192 would wrap to 191, a position inside the buffer; the
    // range check must not be fooled by that sum.
    EXPECT_FALSE(GetNovaFieldValue(b, *wri, 0, v, SIZE_MAX));

    const TNovaFieldInfo* id = FindNovaField(info, "id");
    const TNovaFieldInfo* split = FindNovaField(*id->Sub, "msg_id_s");
    const TNovaFieldInfo* index = FindNovaField(*split->Sub, "index");
    // Two levels down, the base is the sum of both enclosing offsets.
    EXPECT_TRUE(GetNovaFieldValue(b, *index, 0, v, id->Offset + split->Offset));
    EXPECT_EQ(v, 0x1234);
}

TEST(NovaClasses, EveryRecordInfoCoversItsRecord)
{
    // The tables are checked at compile time; here: the run-time list holds each once and the
    // union views really share the bytes.
    size_t n = 0;
    for (const TNovaRecInfo* r : NovaRecInfos()) {
        SCOPED_TRACE(r->Name);
        // Comparing pointers also finds duplicates: a second record of the same name could not be
        // the one returned for both.
        EXPECT_EQ(FindNovaRecInfo(r->Name), r);
        ++n;
    }
    // A lower bound, so that adding records does not break the test.
    EXPECT_GE(n, 40u);
    c_s_t s;
    ClearRec(s);
    s.V2_2.i.iR = 1.5f;   // the V1_0 view sees the same byte position as its ifb start
    float f = 0;
    // Copying the bytes reads the float without going through a pointer of the wrong type.
    std::memcpy(&f, reinterpret_cast<const uint8_t*>(&s) + offsetof(c_s_t_V1_0, ifb), 4);
    EXPECT_EQ(f, 1.5f);
}
