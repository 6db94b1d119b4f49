// The declarative record description: versions that add and drop fields,
// values a load reads and drops, and loads that fail without changing the
// object, in both stream forms.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "game/foundation/qelstream.h"
#include "game/foundation/record.h"

namespace {

struct Base {
    bool bFlag = false;
};

struct Sample : Base {
    int32_t iCount = 0;
    float fSpeed = 0.0f;
    D3DVECTOR vWhere{0.0f, 0.0f, 0.0f};
    float fOld = 0.0f;    // saved up to version 2
    int32_t iLimit = 0;   // saved, but a load keeps the object's own
    uint8_t bySmall = 0;  // added in version 2
};

qel::RecordDescription<Sample> describe(int version) {
    return qel::RecordDescription<Sample>(
        version, {
                     qel::field<&Sample::iCount>(" iCount: "),
                     qel::field<&Sample::fSpeed>(" fSpeed: ", qel::kRecordEndsLine),
                     qel::field<&Sample::vWhere>(" vWhere: "),
                     qel::field<&Sample::fOld>(" fOld: ", 0, 1, 3),
                     qel::field<&Sample::iLimit>(" iLimit: ", qel::kRecordDropped),
                     qel::field<&Sample::bySmall>(" bySmall: ", 0, 2),
                     qel::field<&Sample::bFlag, Sample>(" bFlag: ", qel::kRecordEndsLine),
                 });
}

std::string bytes(const cssStream& s) { return std::string(s.pcGetData(), static_cast<size_t>(s.iGetLength())); }

Sample filled() {
    Sample a;
    a.iCount = 7;
    a.fSpeed = 2.5f;
    a.vWhere = D3DVECTOR(1.0f, -2.0f, 3.0f);
    a.fOld = 4.0f;
    a.iLimit = 99;
    a.bySmall = 200;
    a.bFlag = true;
    return a;
}

TEST(RecordDescription, TextFormWritesEachLabelBeforeItsValueAndTheLineEnds) {
    cssStream s;
    s.bOpen(0, nullptr, STREAM_SEPARATORS);
    describe(2).vDump(filled(), s);
    EXPECT_EQ(bytes(s), std::string("2\n iCount: 7 fSpeed: 2.5\n vWhere:  ( 1. , -2. , 3. )  fOld: 4. iLimit: 99"
                                     " bySmall: 200 bFlag: 1\n") +
                            std::string(1, '\0'));
}

TEST(RecordDescription, RoundTripsInBothFormsAndDropsWhatALoadDoesNotKeep) {
    for (int flags : {0, int(STREAM_COMPACT)}) {
        SCOPED_TRACE(flags);
        const Sample a = filled();
        cssStream out;
        out.bOpen(flags, nullptr, STREAM_SEPARATORS);
        describe(2).vDump(a, out);
        Sample b;
        b.iLimit = 5;
        cssStream in;
        in.bOpenBuffer(flags, out.pcGetData(), static_cast<size_t>(out.iGetLength()), STREAM_SEPARATORS);
        EXPECT_TRUE(describe(2).bLoad(b, in));
        EXPECT_EQ(b.iCount, 7);
        EXPECT_EQ(b.fSpeed, 2.5f);
        EXPECT_EQ(b.vWhere, a.vWhere);
        EXPECT_EQ(b.fOld, 4.0f);
        EXPECT_EQ(b.iLimit, 5);  // read and dropped
        EXPECT_EQ(b.bySmall, 200);
        EXPECT_TRUE(b.bFlag);
    }
}

TEST(RecordDescription, AnOlderRecordReadsOnlyTheFieldsItsVersionHad) {
    // Version 1 has no bySmall; version 3 no longer saves fOld.
    cssStream v1;
    v1.bOpen(STREAM_COMPACT, nullptr, STREAM_SEPARATORS);
    describe(1).vDump(filled(), v1);
    cssStream v3;
    v3.bOpen(STREAM_COMPACT, nullptr, STREAM_SEPARATORS);
    describe(3).vDump(filled(), v3);
    bSaveOutOfSyncWarned = true;  // the version warning is not what this checks
    for (cssStream* saved : {&v1, &v3}) {
        Sample b;
        cssStream in;
        in.bOpenBuffer(STREAM_COMPACT, saved->pcGetData(), static_cast<size_t>(saved->iGetLength()), STREAM_SEPARATORS);
        EXPECT_TRUE(describe(3).bLoad(b, in));
        EXPECT_EQ(b.iCount, 7);
        EXPECT_TRUE(b.bFlag);
        EXPECT_EQ(b.bySmall, saved == &v1 ? 0 : 200);
        EXPECT_EQ(b.fOld, saved == &v1 ? 4.0f : 0.0f);
    }
    bSaveOutOfSyncWarned = false;
}

TEST(RecordDescription, ATruncatedRecordFailsAndChangesNothing) {
    cssStream out;
    out.bOpen(STREAM_COMPACT, nullptr, STREAM_SEPARATORS);
    describe(2).vDump(filled(), out);
    for (int cut : {0, 3, 9, out.iGetLength() - 2}) {
        SCOPED_TRACE(cut);
        Sample b;
        cssStream in;
        in.bOpenBuffer(STREAM_COMPACT, out.pcGetData(), static_cast<size_t>(cut), STREAM_SEPARATORS);
        EXPECT_FALSE(describe(2).bLoad(b, in));
        EXPECT_EQ(b.iCount, 0);
        EXPECT_FALSE(b.bFlag);
    }
}

struct WithText {
    char acName[8] = "";
    float afValue[3] = {};
    int32_t iLater = 0;  // added in version 4 of the owner's layout
};

qel::RecordDescription<WithText> describeText() {
    return qel::RecordDescription<WithText>(
        4, {
               qel::field<&WithText::acName>(" acName: ", qel::kRecordEndsLine),
               qel::field<&WithText::afValue>(" afValue: "),
               qel::field<&WithText::iLater>(" iLater: ", qel::kRecordEndsLine | qel::kRecordUnsigned, 4),
           });
}

TEST(RecordDescription, TextsAndArraysUnderAnOutsideVersion) {
    WithText a;
    std::memcpy(a.acName, "a\"b", 4);
    a.afValue[2] = 1.5f;
    a.iLater = -1;
    cssStream text;
    text.bOpen(0, nullptr, STREAM_SEPARATORS);
    describeText().vDumpFields(a, text, 4);
    // A double quote inside a text is written as a single one.
    EXPECT_EQ(bytes(text), std::string(" acName: \"a'b\"\n afValue: 0. afValue: 0. afValue: 1.5 iLater: -1\n") +
                               std::string(1, '\0'));
    for (int flags : {0, int(STREAM_COMPACT)}) {
        SCOPED_TRACE(flags);
        cssStream out;
        out.bOpen(flags, nullptr, STREAM_SEPARATORS);
        describeText().vDumpFields(a, out, 4);
        WithText b;
        cssStream in;
        in.bOpenBuffer(flags, out.pcGetData(), static_cast<size_t>(out.iGetLength()), STREAM_SEPARATORS);
        ASSERT_TRUE(describeText().bLoadFields(b, in, 4));
        EXPECT_STREQ(b.acName, "a'b");
        EXPECT_EQ(b.afValue[2], 1.5f);
        EXPECT_EQ(b.iLater, -1);
        // Version 3 has no iLater: it is neither written nor read.
        cssStream v3;
        v3.bOpen(flags, nullptr, STREAM_SEPARATORS);
        describeText().vDumpFields(a, v3, 3);
        EXPECT_LT(v3.iGetLength(), out.iGetLength());
    }
    // A text longer than its member fails the load and changes nothing.
    const std::string tooLong = " acName: \"abcdefgh\" 1 2 3 4";
    cssStream in;
    in.bOpenBuffer(0, tooLong.data(), tooLong.size(), STREAM_SEPARATORS);
    WithText c;
    EXPECT_FALSE(describeText().bLoadFields(c, in, 4));
    EXPECT_STREQ(c.acName, "");
    EXPECT_EQ(c.afValue[0], 0.0f);
}

}  // namespace

namespace {

// A class with a base record of its own and a part that exists only
// sometimes (as a body's component does).
struct Parent {
    int32_t iId = 0;
    bool bRefuse = false;  // the parent's reader refuses what it read
    virtual ~Parent() = default;
    virtual void vDump(cssStream& s) { qel::RecordDescription<Parent>(1, {qel::field<&Parent::iId>(" iId: ", qel::kRecordEndsLine)}).vDump(*this, s); }
    virtual void vLoad(cssStream& s) {
        if (!qel::RecordDescription<Parent>(1, {qel::field<&Parent::iId>(" iId: ", qel::kRecordEndsLine)}).bLoad(*this, s) || bRefuse)
            s.vSetFailed();
    }
};

struct Part {
    float fValue = 0.0f;
};

struct Child : Parent {
    std::unique_ptr<Part> pPart;
    int32_t iOwn = 0;
    int32_t iLater = 0;  // added in version 2
};

bool bHasPart(const Child& c) { return c.pPart != nullptr; }

qel::RecordDescription<Child> describeChild(int version, bool parentFirst) {
    std::vector<qel::RecordField<Child>> f = {qel::field<&Child::iOwn>(" iOwn: ")};
    qel::RecordField<Child> part;
    part.label = " fValue: ";
    part.get = [](const Child& c, int) { return qel::RecordValue(c.pPart->fValue); };
    part.set = [](Child& c, int, const qel::RecordValue& v) { c.pPart->fValue = std::get<float>(v); };
    part.empty = qel::RecordValue(0.0f);
    const std::vector<qel::RecordField<Child>> conditional = qel::when<Child>(&bHasPart, {part});
    f.insert(f.end(), conditional.begin(), conditional.end());
    f.push_back(qel::field<&Child::iLater>(" iLater: ", qel::kRecordEndsLine, 2));
    return qel::RecordDescription<Child>(version, qel::baseRecord<Child, Parent>(parentFirst), std::move(f));
}

TEST(RecordDescription, ConditionalFieldsAndTheParentRecordInBothOrders) {
    for (bool first : {true, false}) {
        Child a;
        a.iId = 5;
        a.iOwn = 6;
        a.iLater = 8;
        a.pPart = std::make_unique<Part>();
        a.pPart->fValue = 7.5f;
        cssStream s;
        s.bOpen(0, nullptr, STREAM_SEPARATORS);
        describeChild(2, first).vDump(a, s);
        const std::string text = bytes(s);
        EXPECT_EQ(text.substr(0, text.find('\0')),
                  first ? "2\n1\n iId: 5\n iOwn: 6 fValue: 7.5 iLater: 8\n" : "2\n iOwn: 6 fValue: 7.5 iLater: 8\n1\n iId: 5\n");
        // A reader with the part reads it; the parent reads its own record.
        Child b;
        b.pPart = std::make_unique<Part>();
        cssStream in;
        in.bOpenBuffer(0, text.data(), text.size(), STREAM_SEPARATORS);
        ASSERT_TRUE(describeChild(2, first).bLoad(b, in));
        EXPECT_EQ(b.iId, 5);
        EXPECT_EQ(b.iOwn, 6);
        EXPECT_FLOAT_EQ(b.pPart->fValue, 7.5f);
        EXPECT_EQ(b.iLater, 8);
    }
    // Without the part nothing of it is written.
    Child c;
    c.iOwn = 3;
    for (bool compact : {true, false}) {
        cssStream s;
        s.bOpen(compact ? STREAM_COMPACT : 0, nullptr, STREAM_SEPARATORS);
        describeChild(2, true).vDump(c, s);
        const std::string data = bytes(s);
        if (!compact) { EXPECT_EQ(data.find("fValue"), std::string::npos); }
        Child d;
        d.iOwn = 99;
        cssStream in;
        in.bOpenBuffer(compact ? STREAM_COMPACT : 0, data.data(), data.size(), STREAM_SEPARATORS);
        ASSERT_TRUE(describeChild(2, true).bLoad(d, in)) << compact;
        EXPECT_EQ(d.iOwn, 3);
    }
}

TEST(RecordDescription, OwnFieldsAreReadUnderTheSavedVersion) {
    // A version-1 record has no iLater: a version-2 reader leaves it as it was.
    Child a;
    a.iOwn = 4;
    cssStream s;
    s.bOpen(0, nullptr, STREAM_SEPARATORS);
    describeChild(1, true).vDump(a, s);
    const std::string text = bytes(s);
    Child b;
    b.iLater = 77;
    cssStream in;
    in.bOpenBuffer(0, text.data(), text.size(), STREAM_SEPARATORS);
    ASSERT_TRUE(describeChild(2, true).bLoad(b, in));
    EXPECT_EQ(b.iOwn, 4);
    EXPECT_EQ(b.iLater, 77);
}

TEST(RecordDescription, AParentThatRefusesItsRecordFailsTheWhole) {
    for (bool first : {true, false}) {
        Child a;
        a.iOwn = 4;
        cssStream s;
        s.bOpen(0, nullptr, STREAM_SEPARATORS);
        describeChild(2, first).vDump(a, s);
        const std::string text = bytes(s);
        Child b;
        b.bRefuse = true;
        b.iOwn = 1;
        cssStream in;
        in.bOpenBuffer(0, text.data(), text.size(), STREAM_SEPARATORS);
        EXPECT_FALSE(describeChild(2, first).bLoad(b, in));
        // Own fields read after a refused parent are not stored.
        if (!first) { EXPECT_EQ(b.iOwn, 1); }
    }
}

}  // namespace

namespace {

// A record read whole before anything is taken: a base record and a part
// with descriptions of their own, rows held until the end, and a closing
// part, each read into values of its own.
struct HeldBase {
    int32_t iBase = 0;
};
struct HeldPart {
    float fPart = 0.0f;
    D3DVECTOR vAt{0.0f, 0.0f, 0.0f};
};
struct Held : HeldBase {
    HeldPart part;
    std::vector<int32_t> rows;
    int32_t iOwn = 0;
    int32_t iClosing = 0;
    int iTakes = 0;  // rows and closing parts taken
};
const qel::RecordDescription<HeldBase>& HeldBaseRecord() {
    static const qel::RecordDescription<HeldBase> d(1, {qel::field<&HeldBase::iBase>(" iBase: ", qel::kRecordEndsLine)});
    return d;
}
const qel::RecordDescription<HeldPart>& HeldPartRecord() {
    static const qel::RecordDescription<HeldPart> d = qel::RecordDescription<HeldPart>(
        1, {qel::field<&HeldPart::fPart>(" fPart: "), qel::field<&HeldPart::vAt>(" vAt: "), qel::text<HeldPart>(" \n")})
        .lead(" ");
    return d;
}
void vDumpHeldRows(const Held& h, cssStream& s) {
    s << " Count: " << static_cast<int32_t>(h.rows.size());
    for (int32_t v : h.rows) s << " Row: " << v;
    s << "\n";
}
bool bReadHeldRows(const Held&, cssStream& s, int, std::vector<int32_t>& out) {
    int32_t n = 0;
    if (!qel::bReadRecordLabel(s, " Count: ")) return false;
    s >> n;
    if (s.bFailed() || n < 0 || n > 16) return false;
    out.assign(static_cast<size_t>(n), 0);
    for (int32_t& v : out)
        if (!qel::bReadRecordLabel(s, " Row: ") || !(s >> v, !s.bFailed())) return false;
    return true;
}
void vTakeHeldRows(Held& h, std::vector<int32_t>& read) {
    h.rows = read;
    ++h.iTakes;
}
const qel::RecordDescription<Held>& HeldRecord() {
    static const qel::RecordDescription<Held> d = [] {
        qel::RecordParent<Held> parent = qel::partParent<Held, HeldBase>(&HeldBaseRecord, false);
        parent.dumpAfter = [](const Held& h, cssStream& s) { s << " iClosing: " << h.iClosing << "\n"; };
        parent.readAfterHeld = [](const Held&, cssStream& s, qel::RecordHeld& out) {
            auto closing = std::make_shared<int32_t>(0);
            if (!qel::bReadRecordLabel(s, " iClosing: ")) return false;
            s >> *closing;
            if (s.bFailed() || *closing < 0) return false;
            out = closing;
            return true;
        };
        parent.takeAfterHeld = [](Held& h, void* held) {
            h.iClosing = *static_cast<int32_t*>(held);
            ++h.iTakes;
        };
        return qel::RecordDescription<Held>(
            3, parent,
            {qel::part<Held, HeldPart>(&HeldPartRecord, [](Held& h) -> HeldPart& { return h.part; }),
             qel::held<Held, std::vector<int32_t>>(&vDumpHeldRows, &bReadHeldRows, &vTakeHeldRows),
             qel::field<&Held::iOwn>(" iOwn: ", qel::kRecordEndsLine)});
    }();
    return d;
}

TEST(RecordDescription, HeldReadsAreTakenOnlyWhenTheWholeRecordWasRead) {
    Held a;
    a.iBase = 5;
    a.part.fPart = 1.5f;
    a.part.vAt = D3DVECTOR(1, 2, 3);
    a.rows = {7, 8};
    a.iOwn = 6;
    a.iClosing = 9;
    for (bool compact : {false, true}) {
        SCOPED_TRACE(compact ? "compact" : "text");
        cssStream s;
        s.bOpen(compact ? STREAM_COMPACT : 0, nullptr, STREAM_SEPARATORS);
        HeldRecord().vDump(a, s);
        const std::string record = bytes(s);
        if (!compact) {
            EXPECT_EQ(record.substr(0, record.find('\0')),
                      "3\n 1\n fPart: 1.5 vAt:  ( 1. , 2. , 3. )  \n Count: 2 Row: 7 Row: 8\n iOwn: 6\n"
                      "1\n iBase: 5\n iClosing: 9\n");
        }
        auto load = [&](Held& into, const std::string& data) {
            cssStream in;
            in.bOpenBuffer(compact ? STREAM_COMPACT : 0, data.data(), data.size(), STREAM_SEPARATORS);
            return HeldRecord().bLoad(into, in) && !in.bFailed();
        };
        // Refused at the closing part, in the base record after the fields,
        // and in the rows: nothing of the record is taken.
        std::vector<std::string> broken;
        std::string negative = record;
        if (compact) {
            // The closing value is the last word before the end byte.
            const size_t at = negative.size() - 5;
            negative[at] = negative[at + 1] = negative[at + 2] = negative[at + 3] = '\xff';
        } else {
            negative.replace(negative.find("iClosing: 9"), 11, "iClosing: -9");
        }
        broken.push_back(negative);
        if (!compact) {
            std::string base = record;
            base.replace(base.find(" iBase: "), 8, " iBogus: ");
            broken.push_back(base);
            std::string rows = record;
            rows.replace(rows.find("Row: 8"), 6, "Rows 8");
            broken.push_back(rows);
        }
        for (const std::string& data : broken) {
            Held b;
            b.iBase = 1;
            b.part.fPart = 2.0f;
            b.rows = {3};
            b.iOwn = 4;
            b.iClosing = 5;
            EXPECT_FALSE(load(b, data));
            EXPECT_EQ(b.iBase, 1);
            EXPECT_EQ(b.part.fPart, 2.0f);
            EXPECT_EQ(b.rows, std::vector<int32_t>{3});
            EXPECT_EQ(b.iOwn, 4);
            EXPECT_EQ(b.iClosing, 5);
            EXPECT_EQ(b.iTakes, 0);
        }
        Held c;
        ASSERT_TRUE(load(c, record));
        EXPECT_EQ(c.iBase, 5);
        EXPECT_EQ(c.part.fPart, 1.5f);
        EXPECT_EQ(c.part.vAt.z, 3.0f);
        EXPECT_EQ(c.rows, (std::vector<int32_t>{7, 8}));
        EXPECT_EQ(c.iOwn, 6);
        EXPECT_EQ(c.iClosing, 9);
        EXPECT_EQ(c.iTakes, 2);
    }
}

// The older closing-part hook, which changes the object as it reads: when
// it refuses, the record's own fields read before it are not stored.
TEST(RecordDescription, AClosingPartThatRefusesLeavesTheOwnFieldsAsTheyWere) {
    qel::RecordParent<Held> parent;
    parent.dumpAfter = [](const Held& h, cssStream& s) { s << " iClosing: " << h.iClosing << "\n"; };
    parent.loadAfter = [](Held& h, cssStream& s) {
        if (!qel::bReadRecordLabel(s, " iClosing: ")) return false;
        s >> h.iClosing;
        return !s.bFailed() && h.iClosing >= 0;
    };
    const qel::RecordDescription<Held> d(1, parent, {qel::field<&Held::iOwn>(" iOwn: ", qel::kRecordEndsLine)});
    const std::string text = "1\n iOwn: 6\n iClosing: -1\n";
    Held b;
    b.iOwn = 4;
    cssStream in;
    in.bOpenBuffer(0, text.data(), text.size(), STREAM_SEPARATORS);
    EXPECT_FALSE(d.bLoad(b, in));
    EXPECT_EQ(b.iOwn, 4);
}

}  // namespace

namespace {

// A record with a computed value, a block of rows whose count it saves and
// a version lead, as the body and device records use them.
struct Rows {
    int32_t iHue = 0;  // saved as a percentage
    std::vector<int32_t> rows;
    int32_t iAfter = 0;
};
int32_t iGetPercent(const Rows& r) { return r.iHue * 100; }
void vSetPercent(Rows& r, const int32_t& v) { r.iHue = v / 100; }
void vDumpRows(const Rows& r, cssStream& s) {
    s << " Count: " << static_cast<int32_t>(r.rows.size()) << "\n";
    for (int32_t v : r.rows) s << " Row: " << v;
    s << "\n";
}
bool bLoadRows(Rows& r, cssStream& s, int) {
    int32_t n = 0;
    if (!qel::bReadRecordLabel(s, " Count: ")) return false;
    s >> n;
    if (s.bFailed() || n < 0 || n > 16) return false;
    r.rows.assign(static_cast<size_t>(n), 0);
    for (int32_t& v : r.rows)
        if (!qel::bReadRecordLabel(s, " Row: ") || !(s >> v, !s.bFailed())) return false;
    return true;
}
const qel::RecordDescription<Rows>& RowsRecord() {
    static const qel::RecordDescription<Rows> d =
        qel::RecordDescription<Rows>(2, {qel::computed<&iGetPercent, &vSetPercent>(" Hue: "),
                                         qel::block<Rows>(&vDumpRows, &bLoadRows),
                                         qel::field<&Rows::iAfter>(" After: ", qel::kRecordEndsLine)})
            .lead(" ");
    return d;
}

TEST(RecordDescription, ComputedValuesBlocksAndTheVersionLead) {
    Rows r;
    r.iHue = 3;
    r.rows = {7, 8};
    r.iAfter = 9;
    cssStream t(64);
    t.bOpen(0, nullptr, STREAM_SEPARATORS);
    RowsRecord().vDump(r, t);
    const std::string text(t.pcGetData());
    EXPECT_EQ(text, " 2\n Hue: 300 Count: 2\n Row: 7 Row: 8\n After: 9\n");
    for (bool compact : {false, true}) {
        cssStream s(64);
        s.bOpen(compact ? STREAM_COMPACT : 0, nullptr, STREAM_SEPARATORS);
        RowsRecord().vDump(r, s);
        Rows back;
        cssStream in(16);
        in.bOpenBuffer(compact ? STREAM_COMPACT : 0, s.pcGetData(), static_cast<size_t>(s.iGetLength()),
                       STREAM_SEPARATORS);
        ASSERT_TRUE(RowsRecord().bLoad(back, in)) << compact;
        EXPECT_EQ(back.iHue, 3);
        EXPECT_EQ(back.rows, r.rows);
        EXPECT_EQ(back.iAfter, 9);
    }
}

// In the text form every label must stand where the record puts it: a
// record out of step fails instead of reading a value into the wrong field.
TEST(RecordDescription, ATextRecordOutOfStepFailsOnTheNextLabel) {
    const std::string misaligned = " 2\n Hue: 300 Count: 1\n Row: 7\n Later: 9\n";
    Rows back;
    back.iAfter = 5;
    cssStream in(16);
    in.bOpenBuffer(0, misaligned.data(), misaligned.size(), STREAM_SEPARATORS);
    EXPECT_FALSE(RowsRecord().bLoad(back, in));
    EXPECT_TRUE(in.bFailed());
    EXPECT_EQ(back.iAfter, 5);
    EXPECT_EQ(back.iHue, 0);  // values are stored only when the whole record was read
}

// A refused load says what was wrong and where: the stream names the cause
// with the byte (and in the text form the line) it met it at, the record
// adds the field it was reading; a ranged field names the value out of range.
TEST(RecordDescription, ARefusedLoadNamesTheCauseThePlaceAndTheField) {
    const qel::RecordDescription<Sample> ranged(
        1, {
               qel::ranged(qel::field<&Sample::iCount>(" iCount: ", qel::kRecordEndsLine), -1, 7),
               qel::field<&Sample::fSpeed>(" fSpeed: ", qel::kRecordEndsLine),
           });
    const struct {
        int flags;
        std::string data;
        const char* expected;
    } rows[] = {
        {0, " 1\n iCount: 3\n fSpeed: x\n", "the data ends where a number was expected at line 3 (byte 22), field fSpeed"},
        {0, " 1\n iCount: 3\n", "\"fSpeed:\" was expected at line 3 (byte 14)"},
        {0, " 1\n iCount: 3\n fSpeeb: 2\n", "\"fSpeed:\" was expected at line 3 (byte 15)"},
        {0, " 1\n iCount: 200\n fSpeed: 2\n", "the value 200 is out of range (-1 to 7) at line 2 (byte 11), field iCount"},
        {0, " 1\n iCount: -3\n fSpeed: 2\n", "the value -3 is out of range (-1 to 7) at line 2 (byte 11), field iCount"},
        {STREAM_COMPACT, std::string("\1\0\0\0\3\0\0\0\0\0", 10),
         "the data ends before the value at byte 8, field fSpeed"},
        {STREAM_COMPACT, std::string("\1\0\0\0\x30\0\0\0", 8),
         "the value 48 is out of range (-1 to 7) at byte 4, field iCount"},
    };
    for (const auto& row : rows) {
        Sample back;
        cssStream in(16);
        in.bOpenBuffer(row.flags, row.data.data(), row.data.size(), STREAM_SEPARATORS);
        EXPECT_FALSE(ranged.bLoad(back, in)) << row.expected;
        EXPECT_EQ(back.iCount, 0) << row.expected;
        EXPECT_STREQ(in.pcFailure(), row.expected);
    }
}

// Only separators, or the compact form's closing zero, may follow a whole
// saved record; anything else is refused where it begins.
TEST(SaveStream, TheEndOfTheDataIsChecked) {
    const struct {
        int flags;
        std::string data;
        bool bEnds;
        const char* expected;
    } rows[] = {
        {0, " 5\n \n", true, ""},
        {0, " 5\n junk", false, "4 bytes follow the end of the saved data at line 2 (byte 4)"},
        {STREAM_COMPACT, std::string("\5\0\0\0\0", 5), true, ""},
        {STREAM_COMPACT, std::string("\5\0\0\0\0\0", 6), false, "1 bytes follow the end of the saved data at byte 5"},
        {STREAM_COMPACT, std::string("\5\0\0\0x", 5), false, "1 bytes follow the end of the saved data at byte 4"},
    };
    for (const auto& row : rows) {
        cssStream in(16);
        in.bOpenBuffer(row.flags, row.data.data(), row.data.size(), STREAM_SEPARATORS);
        int32_t v = 0;
        in >> v;
        EXPECT_EQ(v, 5);
        EXPECT_EQ(in.bExpectEnd(), row.bEnds) << row.expected;
        EXPECT_STREQ(in.pcFailure(), row.expected);
    }
    // The first cause stays; what the loaders around add follows it.
    cssStream in(16);
    in.bOpenBuffer(0, " x", 2, STREAM_SEPARATORS);
    int32_t v = 0;
    in >> v;
    in.vFail("a later cause");
    in.vNoteFailure("body %d", 3);
    EXPECT_STREQ(in.pcFailure(), "the data ends where a whole number was expected at line 1 (byte 0), body 3");
}

}  // namespace
