/*
 * Exercises the save stream in its text and compact forms, mostly by writing values, rewinding or
 * reopening, and reading them back in the same order. Float formatting is compared with a slower
 * reference built on the C library, and one sample record is compared byte for byte with an
 * expected text. Fixture tests go through real files in a temporary folder, where the end of a
 * stream's scope does the saving; the others stay in memory. The last test covers the out-of-sync
 * warning, which depends on a global flag and an installed host, so it resets that flag itself.
 */
#include "game/foundation/qelstream.h"
#include "game/foundation/host.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>

namespace {

// Matches StreamVector by having x, y and z and no w. The stream picks its operators by member
// names, so renaming a field here selects another overload or none.
struct Vec {
    float x, y, z;
};
// Only _11 and _44 are needed to match StreamMatrix, but the operators then touch all sixteen
// fields, so each must exist.
struct Mat {
    float _11, _12, _13, _14, _21, _22, _23, _24, _31, _32, _33, _34, _41, _42, _43, _44;
};
// Also has x, y and z; it is kept from being ambiguous with the vector overload because
// StreamVector excludes whatever satisfies StreamQuaternion.
struct Quat {
    float w, x, y, z;
};

// Gives each file test a folder of its own, so fixed names such as "record.txt" cannot collide
// between tests or between parallel runs.
class StreamTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp overwrites the X characters in place, so this has to be a writable array and not
        // a pointer to a literal.
        char tmpl[] = "/tmp/qelstreamXXXXXX";
        dir = mkdtemp(tmpl);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    std::string path(const char* name) const { return dir + "/" + name; }
    // Binary mode matters: the tests check for CR LF pairs and a trailing zero byte, which must
    // arrive as they are on disk.
    std::string fileBytes(const std::string& p) const {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::string dir;
};

// Takes iLength bytes instead of stopping at the first zero, so the result includes zeros inside
// compact data and the closing zero byte that a written stream counts in its length. Expected
// strings therefore end in an explicit zero.
std::string data(const cssStream& s) { return std::string(s.pcGetData(), static_cast<size_t>(s.iGetLength())); }

std::string floatText(float f) {
    char out[32];
    cssStream::iFormatFloat(f, out);
    return out;
}

TEST(StreamFloatText, SevenSignificantDigitsWithTheGameExponentFormAndMoreWhereSevenLoseTheValue) {
    // The plain form covers decimal exponents -1 to 6, the e form the rest. So 0.1 stays "0.1",
    // while 0.05 (exponent -2) becomes "5.e-002" and 12345678 (exponent 7) becomes
    // "1.2345678e+007". The literal 16777217 has no float of its own and is already 16777216
    // before formatting.
    struct Case {
        float value;
        const char* text;
    } cases[] = {
        {0.05f, "5.e-002"},     {0.5f, "0.5"},           {0.1f, "0.1"},           {1.5f, "1.5"},
        {100.0f, "100."},       {123.456f, "123.456"},   {1234567.0f, "1234567"}, {12345678.0f, "1.2345678e+007"},
        {-12.0f, "-12."},       {1e-7f, "1.e-007"},      {3.0e20f, "3.e+020"},    {0.0f, "0."},
        {0.099999999f, "0.1"}, {-0.0625f, "-6.25e-002"}, {2.5f, "2.5"},
        // Seven digits would read back as another float: eight or nine.
        {0.12345678f, "0.12345678"}, {1.0f / 3.0f, "0.33333334"}, {9999999.0f, "9999999"}, {8388607.5f, "8388607.5"},
        {1234567.5f, "1234567.5"}, {16777215.0f, "1.6777215e+007"}, {16777217.0f, "1.6777216e+007"},
        {0.1f + 0.2f, "0.3"}, {1.0f + 1.1920929e-7f, "1.0000001"}, {3.14159274f, "3.1415927"},
        {0.0123456789f, "1.2345679e-002"},
        // Not numbers the reader could take back: written as numbers it can.
        {std::numeric_limits<float>::quiet_NaN(), "0."}, {-std::numeric_limits<float>::infinity(), "-3.4028235e+038"},
    };
    for (const Case& c : cases) EXPECT_EQ(floatText(c.value), c.text) << c.value;
}

// The float text form built the slow way, from the C library's correctly
// rounded digits: seven, or the fewest more that give the value back.
std::string referenceFloatText(float value, int count);
// Tries seven digits, then eight, and keeps the first text that strtof turns back into the same
// value. Nine digits identify every finite float, so that last form needs no check. The sign bit
// is compared separately because -0 equals 0, and a lost minus sign would otherwise pass.
std::string referenceFloatText(float value) {
    for (int count = 7; count < 9; ++count) {
        const std::string t = referenceFloatText(value, count);
        if (std::strtof(t.c_str(), nullptr) == value && std::signbit(std::strtof(t.c_str(), nullptr)) == std::signbit(value))
            return t;
    }
    return referenceFloatText(value, 9);
}
// Lays out exactly `count` significant digits in the stream's form. It starts from printf's
// scientific notation, so the rounding is the library's, and only the placing of the point and
// exponent is done here.
std::string referenceFloatText(float value, int count) {
    char sci[40];
    std::snprintf(sci, sizeof(sci), "%.*e", count - 1, static_cast<double>(value));
    std::string s = sci;
    std::string sign;
    if (s[0] == '-') {
        sign = "-";
        s = s.substr(1);
    }
    // Drops the point at index 1, leaving bare digits: "1.234560e+02" gives "1234560".
    std::string digits = s.substr(0, 1) + s.substr(2, static_cast<size_t>(count - 1));
    int exponent = std::atoi(s.c_str() + s.find('e') + 1);
    if (value == 0.0f) exponent = -1;
    std::string out;
    // Below 0.1 or from 10,000,000 up. For 0.05 the digits are 5000000 and the exponent is -2; the
    // zeros are stripped but the point stays, giving "5.e-002".
    if (exponent < -1 || exponent >= 7) {
        std::string tail = digits.substr(1);
        while (!tail.empty() && tail.back() == '0') tail.pop_back();
        char e[16];
        // The exponent is padded to three digits, unlike the C library's usual two.
        std::snprintf(e, sizeof(e), "e%c%03d", exponent < 0 ? '-' : '+', std::abs(exponent));
        return sign + digits.substr(0, 1) + "." + tail + e;
    }
    // Number of digits before the point. For 123.456 the exponent is 2, so three digits go in
    // front and "4560" is trimmed to "456". An exponent of -1 leaves none, and a "0" is put there
    // instead.
    int before = exponent + 1;
    std::string whole = before == 0 ? "0" : digits.substr(0, static_cast<size_t>(before));
    std::string frac = digits.substr(static_cast<size_t>(before));
    while (!frac.empty() && frac.back() == '0') frac.pop_back();
    // The point is dropped only when seven whole digits stand alone: "1234567", but "100." and
    // "8388607.5".
    return sign + whole + (before == 7 && frac.empty() ? "" : "." + frac);
}

TEST(StreamFloatText, MatchesTheLibraryRoundingAcrossMagnitudes) {
    // Every 9973rd float bit pattern over all finite floats, and a dense run
    // around the magnitudes where the form changes.
    int checked = 0;
    // 0x7F800000 is the bit pattern of infinity, so stopping below it keeps to finite values. The
    // step yields 214,489 patterns, or 428,978 checks with both signs, which is what the count
    // after the loops guards.
    for (uint64_t bits = 0; bits < 0x7F800000u; bits += 9973) {
        for (uint32_t sign : {0u, 0x80000000u}) {
            uint32_t u = static_cast<uint32_t>(bits) | sign;
            float f;
            std::memcpy(&f, &u, 4);
            ASSERT_EQ(floatText(f), referenceFloatText(f)) << std::hex << u;
            ++checked;
        }
    }
    for (float edge : {0.01f, 0.1f, 1.0f, 1e6f, 1e7f, 9999999.0f, 0.099999994f}) {
        uint32_t u;
        std::memcpy(&u, &edge, 4);
        // Neighbouring bit patterns are neighbouring floats, so this walks 2000 floats down from
        // the edge and nearly as many up, crossing the switch between plain and exponent form
        // without a gap.
        for (uint32_t k = u - 2000; k < u + 2000; ++k) {
            float f;
            std::memcpy(&f, &k, 4);
            ASSERT_EQ(floatText(f), referenceFloatText(f)) << std::hex << k;
        }
    }
    EXPECT_GT(checked, 400000);
    // Ties round to even where seven digits suffice: 1234567.49 is not a
    // float, 1234567.5 and 1234568.5 are and keep their half.
    EXPECT_EQ(floatText(1234568.5f), "1234568.5");
    EXPECT_EQ(floatText(1234568.0f), "1234568");
}

// Goes through the text and back with a label in front, so it also proves that the reader passes
// over " f: " and stops correctly at the closing zero byte.
TEST(StreamFloatText, EveryFloatReadsBackBitForBit) {
    // Every 997th finite bit pattern, both signs, through the stream's own reader.
    for (uint64_t bits = 0; bits < 0x7F800000u; bits += 997) {
        for (uint32_t sign : {0u, 0x80000000u}) {
            const uint32_t u = static_cast<uint32_t>(bits) | sign;
            float f;
            std::memcpy(&f, &u, 4);
            cssStream s(64);
            s.bOpen(0, nullptr, STREAM_SEPARATORS);
            s << " f: " << f;
            const std::string text = data(s);
            cssStream in(16);
            in.bOpenBuffer(0, text.data(), text.size(), STREAM_SEPARATORS);
            float back = 0.0f;
            in >> back;
            uint32_t v;
            std::memcpy(&v, &back, 4);
            // Compares bits and not floats, so that -0 read back as 0 would be caught.
            ASSERT_EQ(v, u) << text;
        }
    }
    // A text of seven digits written before keeps reading as it did.
    cssStream in(16);
    const std::string old = " a: 0.3333333 b: 0.1234568 c: 1.234568e+007 ";
    in.bOpenBuffer(0, old.data(), old.size(), STREAM_SEPARATORS);
    float a = 0, b = 0, c = 0;
    in >> a >> b >> c;
    // The digits are taken as they stand: 0.3333333 is the float just below that of 1/3, which the
    // stream itself writes as "0.33333334".
    EXPECT_EQ(a, 0.3333333f);
    EXPECT_EQ(b, 0.1234568f);
    EXPECT_EQ(c, 1.234568e7f);
}

// One record written by hand the way a saved class writes itself.
void writeRecord(cssStream& s) {
    Vec pos{1.0f, -0.5f, 100.0f};
    Mat world{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 10, 20, 30, 1};
    // The order here is the format. Compact data carries no labels or tags, so readRecord must
    // take the values in this same sequence, and a value added here has to be added there, in
    // kGolden and in the byte counts of the compact test.
    s << 1 << " iOwner: " << 3 << " fMass: " << 2.5f << " fSmall: " << 0.05f << " iNeg: " << -12
      << " prTarget: " << cssObjectRef{7, 42} << " rPos: " << pos << " acName: \"" << "Bob" << "\""
      << " mWorld: " << world << " fBig: " << 12345678.0f << " fSeven: " << 1234567.0f << "\n";
    s.vSaveEnd();
}

// Vectors, matrices and references bring their own spaces, which is why two spaces meet after
// "prTarget:" and before "acName:". The literal's own terminator stands for the stream's closing
// zero byte, so comparisons use sizeof(kGolden) and not the text length.
const char kGolden[] =
    "1 iOwner: 3 fMass: 2.5 fSmall: 5.e-002 iNeg: -12 prTarget:  [ Type: 7 Id: 42 ]  rPos:  ( 1. , -0.5 , 100. ) "
    " acName: \"Bob\" mWorld: \n matrix: 1. 0. 0. 0.\n         0. 1. 0. 0.\n         0. 0. 1. 0.\n         "
    "10. 20. 30. 1. fBig: 1.2345678e+007 fSeven: 1234567\n";

// Serves both forms unchanged: in the text form the readers pass over labels and brackets, in the
// compact form there are none. Every variable starts at a value that differs from the expected
// one, so a read that does nothing is noticed.
void readRecord(cssStream& s) {
    int version = 0, owner = 0, neg = 0;
    float mass = 0, small = 0, big = 0, seven = 0;
    cssObjectRef ref;
    Vec pos{};
    Mat world{};
    char name[32];
    s >> version >> owner >> mass >> small >> neg >> ref >> pos >> name >> world >> big >> seven;
    s.vLoadEnd();
    EXPECT_FALSE(s.bFailed());
    EXPECT_EQ(version, 1);
    EXPECT_EQ(owner, 3);
    EXPECT_EQ(mass, 2.5f);
    EXPECT_EQ(small, 0.05f);
    EXPECT_EQ(neg, -12);
    EXPECT_EQ(ref.iType, 7);
    EXPECT_EQ(ref.iId, 42);
    EXPECT_EQ(pos.x, 1.0f);
    EXPECT_EQ(pos.y, -0.5f);
    EXPECT_EQ(pos.z, 100.0f);
    EXPECT_STREQ(name, "Bob");
    EXPECT_EQ(world._11, 1.0f);
    EXPECT_EQ(world._41, 10.0f);
    EXPECT_EQ(world._43, 30.0f);
    EXPECT_EQ(world._44, 1.0f);
    EXPECT_NEAR(big, 12345678.0f, 2.0f);  // seven digits in the text form
    EXPECT_EQ(seven, 1234567.0f);
}

TEST_F(StreamTest, GoldenTextFormByteForByteAndBackThroughTheFile) {
    std::string file = path("record.txt");
    {
        // The inner block is needed because the file is written when the stream is destroyed;
        // reading the file before the closing brace would find nothing.
        cssStream s(STREAM_SAVE, file.c_str(), STREAM_SEPARATORS);
        writeRecord(s);
        // The data ends with the zero byte after the last value.
        EXPECT_EQ(data(s), std::string(kGolden, sizeof(kGolden)));
    }
    // On disk every new line is CR LF, and the zero byte is kept.
    std::string disk;
    for (char c : std::string(kGolden, sizeof(kGolden))) {
        if (c == '\n') disk += '\r';
        disk += c;
    }
    EXPECT_EQ(fileBytes(file), disk);

    cssStream in;
    ASSERT_TRUE(in.bOpen(STREAM_LOAD, file.c_str(), STREAM_SEPARATORS));
    EXPECT_EQ(data(in), std::string(kGolden, sizeof(kGolden)));
    readRecord(in);
}

TEST_F(StreamTest, CompactFormKeepsOnlyValuesAndRoundTrips) {
    std::string file = path("record.bin");
    {
        cssStream s(STREAM_SAVE | STREAM_COMPACT, file.c_str(), STREAM_SEPARATORS);
        writeRecord(s);
        // 5 ints/floats, a reference, a vector, "Bob" with its zero, a matrix,
        // two floats, then the trailing byte.
        EXPECT_EQ(s.iGetLength(), 4 * 5 + 8 + 12 + 4 + 64 + 8 + 1);
    }
    std::string bytes = fileBytes(file);
    // An assertion that stops the test, since substr below throws when its start lies past the end
    // of a short file.
    ASSERT_EQ(bytes.size(), 117u);
    EXPECT_EQ(bytes.substr(0, 8), std::string("\x01\0\0\0\x03\0\0\0", 8));
    // Five 4-byte values fill bytes 0 to 19, so the reference starts at 20 with type 7 and id 42
    // (0x2a), low byte first. The vector takes 28 to 39, which puts the name at 40.
    EXPECT_EQ(bytes.substr(20, 8), std::string("\x07\0\0\0\x2a\0\0\0", 8));
    EXPECT_EQ(bytes.substr(40, 4), std::string("Bob\0", 4));
    EXPECT_EQ(bytes.back(), '\0');

    cssStream in(STREAM_LOAD | STREAM_COMPACT, file.c_str(), STREAM_SEPARATORS);
    readRecord(in);
}

TEST_F(StreamTest, ObjectReferenceIsEightCompactBytesAndLabelsLeaveNothing) {
    cssStream s;
    s.bOpen(STREAM_COMPACT, nullptr, STREAM_SEPARATORS);
    s << " prTarget: " << cssObjectRef{7, 42} << " ] ";
    // The cursor stands on the closing zero byte, which counts in the length (9) but not in the
    // position (8). The next value written replaces that byte.
    EXPECT_EQ(s.iGetPos(), 8);
    EXPECT_EQ(data(s), std::string("\x07\0\0\0\x2a\0\0\0\0", 9));
}

TEST(Stream, LabelledIntegerThenFloat) {
    const char text[] = " iOwner: 3 fMass: 2.5";
    cssStream s;
    // The size leaves out the literal's terminator, so the last number is ended by the end of the
    // data alone.
    s.bOpenBuffer(0, text, sizeof(text) - 1, STREAM_SEPARATORS);
    int owner = 0;
    float mass = 0;
    s >> owner >> mass;
    EXPECT_EQ(owner, 3);
    EXPECT_EQ(mass, 2.5f);
    EXPECT_FALSE(s.bFailed());
}

TEST(Stream, QuotedNameInThreeCallsInBothForms) {
    // The cast makes both elements int; a braced list mixing int with an unnamed enum gives the
    // loop no single type to deduce.
    for (int flags : {0, int(STREAM_COMPACT)}) {
        cssStream s;
        s.bOpen(flags, nullptr, STREAM_SEPARATORS);
        s << 5 << " acName: \"" << "Red Fleet" << "\"" << " iNext: " << 9;
        // In the compact form the opening quote leaves nothing and the closing one becomes the
        // terminating zero: 4 bytes for 5, 10 for the name, 4 for 9 and the closing byte make 19.
        if (flags & STREAM_COMPACT)
            EXPECT_EQ(data(s), std::string("\x05\0\0\0Red Fleet\0\x09\0\0\0\0", 19));
        else
            EXPECT_EQ(data(s), std::string("5 acName: \"Red Fleet\" iNext: 9\0", 31));
        s.vSeek(0, STREAM_SEEK_SET);
        int first = 0, next = 0;
        char name[32];
        s >> first >> name >> next;
        EXPECT_EQ(first, 5);
        EXPECT_STREQ(name, "Red Fleet");
        EXPECT_EQ(next, 9) << "flags " << flags;
        EXPECT_FALSE(s.bFailed());
    }
}

TEST(Stream, QuoteInsideUserTextIsReplacedSoLaterValuesStayAligned) {
    for (int flags : {0, int(STREAM_COMPACT)}) {
        cssStream s;
        s.bOpen(flags, nullptr, STREAM_SEPARATORS);
        s << " acName: ";
        // vWriteQuoted puts both double quotes itself, so the label before it must not contain
        // one.
        s.vWriteQuoted("Say \"hi\"");
        s << " iNext: " << 9;
        s.vSeek(0, STREAM_SEEK_SET);
        char name[32];
        int next = 0;
        s >> name >> next;
        EXPECT_STREQ(name, "Say 'hi'");
        EXPECT_EQ(next, 9);
    }
}

TEST(Stream, SixteenBitAndUnsignedValues) {
    for (int flags : {0, int(STREAM_COMPACT)}) {
        cssStream s;
        s.bOpen(flags, nullptr, STREAM_SEPARATORS);
        // Unsigned values are written through int32_t, so 0xFFFFFFF0 appears as -16 and is cast
        // back on reading. A char goes through unsigned char, so -56 is stored as 200. The single
        // spaces keep text numbers from running together and vanish in the compact form.
        s << int16_t(-300) << " " << uint32_t(0xFFFFFFF0u) << " " << true << " " << char(-56) << " "
          << Quat{1, 2, 3, 4} << " ";
        s.vSeek(0, STREAM_SEEK_SET);
        int16_t a = 0;
        uint32_t mask = 0;
        bool flag = false;
        unsigned char c = 0;
        Quat q{};
        s >> a >> mask >> flag >> c >> q;
        EXPECT_EQ(a, -300);
        EXPECT_EQ(mask, 0xFFFFFFF0u);
        EXPECT_TRUE(flag);
        EXPECT_EQ(c, 200);
        EXPECT_EQ(q.w, 1.0f);
        EXPECT_EQ(q.z, 4.0f);
        EXPECT_FALSE(s.bFailed());
    }
    cssStream t;
    t.bOpen(0, nullptr, STREAM_SEPARATORS);
    t << uint32_t(0xFFFFFFF0u) << Quat{1, 0.5f, 0, 0};
    EXPECT_STREQ(t.pcGetData(), "-16 W: 1. X: 0.5 Y: 0. Z: 0.");
}

TEST(Stream, SeekClampsAndFindPlacesTheCursor) {
    const char text[] = "abc iFoo: 12 iBar: 34";
    cssStream s;
    s.bOpenBuffer(0, text, sizeof(text) - 1, STREAM_SEPARATORS);
    s.vSeek(10, STREAM_SEEK_END);
    EXPECT_EQ(s.iGetPos(), s.iGetLength());
    s.vSeek(-100, STREAM_SEEK_CUR);
    EXPECT_EQ(s.iGetPos(), 0);
    // "iBar:" starts at 13 and is 5 long; one more skips the space, so 19 is the "3" of 34, ready
    // to be read. Asking for the match itself gives 12, one less than the real start, as the text
    // form does.
    EXPECT_EQ(s.iFind("iBar:", 0), 13 + 5 + 1);
    EXPECT_EQ(s.iGetPos(), 0);
    EXPECT_EQ(s.iFind("iBar:", STREAM_FIND_AT_MATCH), 12);
    EXPECT_EQ(s.iFind("nothing", STREAM_FIND_MOVE), -1);
    EXPECT_EQ(s.iFind("iBar:", STREAM_FIND_MOVE), 19);
    int v = 0;
    s >> v;
    EXPECT_EQ(v, 34);
    // A match at the very start in the text form gives -1 there; the cursor
    // never leaves the data.
    s.vSeek(0, STREAM_SEEK_SET);
    // This -1 is the match position 0 less one, the same number an absent text gives, so a caller
    // searching from the start cannot tell the two apart by the result.
    EXPECT_EQ(s.iFind("abc", STREAM_FIND_AT_MATCH | STREAM_FIND_MOVE), -1);
    EXPECT_EQ(s.iGetPos(), 0);
}

TEST(Stream, GrowthKeepsDataAndTheTrailingByte) {
    cssStream s(4);
    s.bOpen(0, nullptr, STREAM_SEPARATORS);
    std::string expected;
    for (int i = 0; i < 2000; ++i) {
        s << i << " ";
        expected += std::to_string(i) + " ";
    }
    // The numbers and their spaces come to 8,890 bytes. Each write puts the closing zero after
    // itself and the next overwrites it, so exactly one must remain.
    EXPECT_EQ(data(s), expected + std::string(1, '\0'));
}

TEST(Stream, ReadsPastTheEndFailCleanly) {
    struct Case {
        int flags;
        std::string bytes;
        const char* what;
    } cases[] = {
        {STREAM_COMPACT, std::string("\x01\0", 2), "short int"},
        {STREAM_COMPACT, std::string("abc", 3), "text without terminator"},
        {0, " iOwner: ", "label without value"},
        {0, " acName: \"Bob", "text without closing quote"},
        {0, " acName: \"A name far longer than the field\"", "text longer than the field"},
        {0, " iBig: 99999999999", "number out of range"},
        {0, "", "empty"},
    };
    for (const Case& c : cases) {
        cssStream s;
        s.bOpenBuffer(c.flags, c.bytes.data(), c.bytes.size(), STREAM_SEPARATORS);
        // The description also selects the kind of read: a case whose `what` contains "text" is
        // read into a char array, the others into an int. Word new cases accordingly.
        if (std::string(c.what).find("text") != std::string::npos) {
            // Eight bytes hold "abc" and "Bob" easily, so those cases fail for their missing
            // terminator and only the long name fails for its length. The preset "x" shows that a
            // failed read clears the buffer.
            char name[8] = "x";
            s >> name;
            EXPECT_STREQ(name, "") << c.what;
        } else {
            int v = 7;
            s >> v;
            EXPECT_EQ(v, 0) << c.what;
        }
        EXPECT_TRUE(s.bFailed()) << c.what;
        EXPECT_LE(s.iGetPos(), s.iGetLength()) << c.what;
        // Once failed, every further read fails and gives zero.
        float f = 1.0f;
        Mat m{};
        m._11 = 5;
        s >> f >> m;
        EXPECT_EQ(f, 0.0f);
        EXPECT_EQ(m._11, 0.0f);
    }
}

// A run of floats read whole, and one cut short: the floats that are there
// are read, the rest give zero and the stream fails.
TEST(Stream, CompactFloatRunsWholeAndCutShort) {
    const float in[4] = {1.5f, -2.25f, 3.0f, 4.0f};
    std::string bytes(reinterpret_cast<const char*>(in), sizeof in);
    // 16 bytes hold the vector with one float to spare, 8 end exactly after y, and 10 leave two
    // stray bytes, too few for z. In that last case z is 0 and the cursor still ends at 10, the
    // end of the data.
    for (size_t size : {sizeof in, size_t(8), size_t(10)}) {
        SCOPED_TRACE(size);
        cssStream s;
        s.bOpenBuffer(STREAM_COMPACT, bytes.data(), size, STREAM_SEPARATORS);
        Vec v{9, 9, 9};
        s >> v;
        EXPECT_EQ(v.x, 1.5f);
        EXPECT_EQ(v.y, -2.25f);
        EXPECT_EQ(v.z, size >= 12 ? 3.0f : 0.0f);
        EXPECT_EQ(s.bFailed(), size < 12);
        EXPECT_EQ(s.iGetPos(), size >= 12 ? 12 : static_cast<int>(size));
    }
}

TEST_F(StreamTest, TextFormReadsCrLfAsLfAndKeepsLoneCarriageReturns) {
    std::string file = path("crlf.txt");
    {
        std::ofstream out(file, std::ios::binary);
        out << "a\r\r\nb\rc\r\n\r";
    }
    cssStream text(STREAM_LOAD, file.c_str(), STREAM_SEPARATORS);
    // Only a CR directly before an LF is dropped. "\r\r\n" keeps its first CR, and the one at the
    // very end of the file stays because nothing follows it.
    EXPECT_EQ(data(text), "a\r\nb\rc\n\r");
    cssStream compact(STREAM_LOAD | STREAM_COMPACT, file.c_str(), STREAM_SEPARATORS);
    EXPECT_EQ(data(compact), "a\r\r\nb\rc\r\n\r");
}

// The text form is read in blocks: a line end split between two blocks is
// still one LF, a lone CR at a block's end stays, and what the stream writes
// comes back byte for byte.
TEST_F(StreamTest, LineEndsAcrossTheReadingBlocksAndBackThroughTheFile) {
    // All offsets below derive from this size; should the loader read in blocks of another size,
    // the line ends no longer fall on its block boundaries.
    const size_t block = size_t(64) << 10;
    // The first two positions put the CR on the last byte of a block and its LF on the first byte
    // of the next. The third puts the whole pair at the start of a block, as the unsplit case.
    for (size_t at : {block - 1, 2 * block - 1, block}) {
        SCOPED_TRACE(at);
        std::string bytes(3 * block, 'a');
        bytes[at] = '\r';
        bytes[at + 1] = '\n';
        bytes[at + 5] = '\r';
        bytes[2 * block - 1 == at ? block - 1 : 2 * block - 1] = '\r';  // lone, at a block's end
        std::string expected = bytes;
        // Just the CR of the pair goes; the lone ones at +5 and at the other block's end must
        // survive.
        expected.erase(at, 1);
        const std::string file = path("blocks.txt");
        {
            std::ofstream out(file, std::ios::binary);
            out << bytes;
        }
        cssStream in(STREAM_LOAD, file.c_str(), STREAM_SEPARATORS);
        EXPECT_EQ(data(in), expected);
        // The file holds no zero byte, yet the buffer has one just past iLength, outside the
        // counted data.
        EXPECT_EQ(in.pcGetData()[in.iGetLength()], 0);
    }
    // Lines longer than a block, and many short ones, out and back.
    std::string text;
    // Every 97th line is 70,000 characters, more than the 65,536 of a block; the rest are 0 to 12
    // long, so empty lines occur too.
    for (int i = 0; i < 40000; ++i) text += std::string(static_cast<size_t>(i % 97 == 0 ? 70000 : i % 13), 'x') + "\n";
    const std::string file = path("lines.txt");
    {
        cssStream out(STREAM_SAVE, file.c_str(), STREAM_SEPARATORS);
        out << text.c_str();
    }
    std::string crlf;
    for (char c : text) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    EXPECT_EQ(fileBytes(file), crlf + std::string(1, '\0'));
    cssStream in(STREAM_LOAD, file.c_str(), STREAM_SEPARATORS);
    EXPECT_EQ(data(in), text + std::string(1, '\0'));
}

TEST_F(StreamTest, LargeStreamsGrowAndLoadWhole) {
    // Past the size where buffers are mapped rather than taken from the heap.
    for (int flags : {0, int(STREAM_COMPACT)}) {
        std::string file = path(flags ? "large.bin" : "large.txt");
        // Gives about 14.9 million bytes of text, or 8,000,001 compact bytes because the "\n"
        // leaves nothing there. Both exceed the 6 MB checked below.
        const int count = 2'000'000;
        {
            cssStream s(STREAM_SAVE | flags, file.c_str(), STREAM_SEPARATORS);
            for (int i = 0; i < count; ++i) s << i << "\n";
            EXPECT_GT(s.iGetLength(), 6 << 20);
        }
        cssStream in(STREAM_LOAD | flags, file.c_str(), STREAM_SEPARATORS);
        int bad = 0;
        for (int i = 0; i < count; ++i) {
            int v = -1;
            in >> v;
            // Mismatches are counted and checked once, so one slip early in the data does not
            // print two million failures.
            bad += v != i;
        }
        EXPECT_EQ(bad, 0);
        EXPECT_FALSE(in.bFailed());
        // Only separators and the closing zero are left in the text form, and a single byte in the
        // compact one, which is short of the 4 an int needs.
        int past = 5;
        in >> past;
        EXPECT_TRUE(in.bFailed());
        EXPECT_EQ(past, 0);
    }
}

TEST_F(StreamTest, MissingFileOpensEmptyAndFails) {
    cssStream s;
    EXPECT_FALSE(s.bOpen(STREAM_LOAD, path("none.bin").c_str(), STREAM_SEPARATORS));
    EXPECT_EQ(s.iGetLength(), 0);
    int v = 3;
    s >> v;
    EXPECT_TRUE(s.bFailed());
}

TEST_F(StreamTest, CloseWritesOnlyWithTheSaveFlag) {
    std::string file = path("kept.txt");
    {
        cssStream s(STREAM_SAVE, file.c_str(), STREAM_SEPARATORS);
        s << 42;
    }
    EXPECT_EQ(fileBytes(file), std::string("42\0", 3));
    {
        // Without the save flag the name alone causes no writing, so the 7 is discarded and the
        // earlier "42" stays on disk.
        cssStream s(0, file.c_str(), STREAM_SEPARATORS);
        s << 7;
    }
    EXPECT_EQ(fileBytes(file), std::string("42\0", 3));
    cssStream bad(STREAM_SAVE, path("no/such/folder/x.txt").c_str(), STREAM_SEPARATORS);
    bad << 1;
    // Closed by hand because a destructor has no way to return the failure.
    EXPECT_FALSE(bad.bClose());
}

TEST(StreamWarning, ShowsOncePerLoadOnlyInAWindowAndNeverDuringAMovie) {
    // Static because the member functions of a local class cannot use the automatic variables of
    // the function around it. They outlive the test, hence the reset of the counter below.
    static int shown;
    static bool windowed, movie;
    static std::string text, title;
    shown = 0;
    struct Host : FoundationHost {
        bool bWindowed() override { return windowed; }
        bool bMovieScriptPlaying() override { return movie; }
        void vWarningBox(const char* t, const char* c) override {
            ++shown;
            text = t;
            title = c;
        }
    } host;
    // Declared after host, so it is destroyed before the object it points to.
    qel::Installed<FoundationHost>::Scope scope(&host);
    bSaveOutOfSyncWarned = false;
    windowed = true;
    movie = true;
    vWarnSaveOutOfSync();
    EXPECT_EQ(shown, 0);
    // A warning suppressed by a movie does not use up the one allowed per load, so a later
    // mismatch can still show it.
    EXPECT_FALSE(bSaveOutOfSyncWarned);
    movie = false;
    EXPECT_TRUE(bCheckSaveVersion(3, 3));
    EXPECT_FALSE(bCheckSaveVersion(2, 3));
    // The second mismatch still returns false, but the flag set by the first keeps the box from
    // appearing again.
    EXPECT_FALSE(bCheckSaveVersion(1, 3));
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(text, "Save Game out of Synch, should be resaved");
    EXPECT_EQ(title, "Warning?");
    bSaveOutOfSyncWarned = false;  // the loader finished
    windowed = false;
    vWarnSaveOutOfSync();
    EXPECT_EQ(shown, 1);  // full screen: no box, but the flag is set
    EXPECT_TRUE(bSaveOutOfSyncWarned);
    // The flag is global to the program, so it is left clear for whatever test runs next.
    bSaveOutOfSyncWarned = false;
}

}  // namespace
