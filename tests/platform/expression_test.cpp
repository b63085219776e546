// xBase key and FOR expressions: key bytes, filters, refusals.

#include "platform/xbase/expression.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using platform::xbase::EvalContext;
using platform::xbase::Expression;
using platform::xbase::FieldLayout;

namespace {

// NAME C(10) CITY C(8) QTY N(7,2) WHEN D FLAG L CNT I LONGFIELDN C(5)
const std::vector<FieldLayout> kFields = {
    {"NAME", 'C', 1, 10, 0},       {"CITY", 'C', 11, 8, 0}, {"QTY", 'N', 19, 7, 2},
    {"WHEN", 'D', 26, 8, 0},       {"FLAG", 'L', 34, 1, 0}, {"CNT", 'I', 35, 4, 0},
    {"LONGFIELDN", 'C', 39, 5, 0},
};

// Builds a 44-byte record laid out as kFields says. Byte 0 is the deletion mark, and NAME, CITY,
// QTY and WHEN follow as text from byte 1, with FLAG at 34. The text part is 35 bytes long, so
// CNT's four bytes land right after it at 35, and LONGFIELDN's five at 39.
std::vector<uint8_t> sampleRecord(char deleted = ' ') {
    std::string r =
        std::string(1, deleted) + "Smith     " + "Oslo    " + "  12.50" + "19950131" + "T";
    std::vector<uint8_t> bytes(r.begin(), r.end());
    int32_t count = 42;
    bytes.resize(bytes.size() + 4);
    // CNT is copied in the machine's own byte order; the key expected for cnt, 8000002A, is 42
    // with its top bit set, most significant byte first.
    std::memcpy(&bytes[35], &count, 4);
    for (char c : std::string("abcde")) bytes.push_back(static_cast<uint8_t>(c));
    return bytes;
}

// Gives two upper-case hex digits per byte, so a binary key compares as text; b holds the two
// digits and the terminating zero.
std::string hex(const std::string& s) {
    std::string out;
    char b[4];
    for (unsigned char c : s) {
        std::snprintf(b, sizeof b, "%02X", c);
        out += b;
    }
    return out;
}

TEST(Expression, ShouldBuildKeysAsFoxProDoes) {
    struct Case {
        const char* expression;
        std::string key;  // text, or "hex:" followed by the bytes
        uint32_t keyLength;
    };
    // Widths are fixed at compile time. TRIM(city)+name is 8+10 = 18 wide: the trimmed "Oslo"
    // moves left and blanks fill the end, and "name - city" likewise moves NAME's trailing blanks
    // behind "Oslo". STR(qty) takes width 10 and rounds 12.50 to 13, while 12500 in width 3 fills
    // it with stars.
    const Case cases[] = {
        {"name", "Smith     ", 10},
        {"UPPER(name)", "SMITH     ", 10},
        {"lower(NAME)", "smith     ", 10},
        {"TRIM(city)+name", "OsloSmith         ", 18},
        {"ALLTRIM(city)", "Oslo    ", 8},
        {"LEFT(name,3)", "Smi", 3},
        {"RIGHT(ALLTRIM(name),2)", "th", 2},
        {"SUBSTR(name,2,3)", "mit", 3},
        {"SUBSTR(city,3)", "lo    ", 6},
        {"padl(cnt,8)", "      42", 8},
        {"PADR(LEFT(name,5),7,'*')", "Smith**", 7},
        {"STR(qty)", "        13", 10},
        {"STR(qty,8,2)", "   12.50", 8},
        {"STR(cnt,3)+name", " 42Smith     ", 13},
        {"STR(qty * 1000,3)", "***", 3},
        {"STR(-qty,6,3)", "-12.50", 6},  // decimals give way before the integer part
        {"RIGHT(STR(qty,300,200),4)", "0000", 4},
        {"DTOS(when)", "19950131", 8},
        {"DTOC(when)", "01/31/95", 8},
        {"name - city", "SmithOslo         ", 18},
        {"CUSTOMER->name+[!]", "Smith     !", 11},
        {"longfieldname", "abcde", 5},  // long DBC name, first 10 characters in the table
        {"UPPE(ALLT(name))", "SMITH     ", 10},
        {"IIF(flag, city, 'x')", "Oslo    ", 8},
        {"when", "hex:C142B0AA80000000", 8},
        {"qty", "hex:C029000000000000", 8},
        {"when + 1", "hex:C142B0AB00000000", 8},
        {"cnt", "hex:8000002A", 4},
        {"flag", "T", 1},
    };
    std::vector<uint8_t> record = sampleRecord();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expression);
        std::string error;
        auto e = Expression::compile(c.expression, kFields, error);
        ASSERT_TRUE(e) << error;
        EXPECT_EQ(e->keyLength(), c.keyLength);
        std::string key;
        e->key(EvalContext{record.data(), 1}, e->keyLength(), key);
        // Text cases compare only the first keyLength characters of the expectation, so a shorter
        // result must come back padded: ALLTRIM(city) gives "Oslo" and four blanks to reach 8.
        if (c.key.rfind("hex:", 0) == 0)
            EXPECT_EQ(hex(key), c.key.substr(4));
        else
            EXPECT_EQ(key, c.key.substr(0, e->keyLength()));
    }
}

TEST(Expression, ShouldEvaluateFilters) {
    struct Case {
        const char* expression;
        bool live, deleted;  // result for a live and for a deleted record
    };
    const Case cases[] = {
        {"!DELETED()", true, false},
        {".NOT.DELETED()", true, false},
        {"dele()", false, true},
        {"TRIM(UPPER(city))==\"OSLO\"", true, true},
        {"city = \"Os\"", true, true},
        {"city == \"Os\"", false, false},
        {"name # \"Smith\"", false, false},
        {"name <> \"Jones\"", true, true},
        {"qty > 10 .AND. cnt < 50", true, true},
        {"qty > 100 .or. flag", true, true},
        {"\"mit\" $ name .AND. !DELETED()", true, false},
        {"when >= when - 3 .AND. .T.", true, true},
        {"RECNO() = 7", true, true},
    };
    // Each filter runs on the same record, once live and once marked '*', both as record 7. So
    // RECNO() = 7 holds for both and only DELETED() tells them apart. "Os" matches CITY under =
    // but not under ==.
    std::vector<uint8_t> live = sampleRecord(), gone = sampleRecord('*');
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expression);
        std::string error;
        auto e = Expression::compile(c.expression, kFields, error);
        ASSERT_TRUE(e) << error;
        EXPECT_EQ(e->test(EvalContext{live.data(), 7}), c.live);
        EXPECT_EQ(e->test(EvalContext{gone.data(), 7}), c.deleted);
    }
}

TEST(Expression, ShouldRefuseWhatItCannotEvaluate) {
    struct Case {
        std::string expression;
        const char* mention;
    };
    // Each case must both fail to compile and name its cause in the error text; the last nests 500
    // pairs of parentheses and must be refused for its depth.
    const Case cases[] = {
        {"SOUNDEX(name)", "SOUNDEX"},
        {"nosuch", "NOSUCH"},
        {"name +", "expected a value"},
        {"LEFT(name, cnt)", "constant width"},
        {"name + qty", "types"},
        {"'abc", "unterminated"},
        {"UPPER(qty)", "UPPER"},
        {"PADL(name, 99999999)", "constant width"},
        {"name)", "unexpected"},
        {std::string(500, '(') + "name" + std::string(500, ')'), "nested"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(Expression::compile(c.expression, kFields, error)) << c.expression;
        EXPECT_NE(error.find(c.mention), std::string::npos) << c.expression << ": " << error;
    }
}

TEST(Expression, NumericKeysShouldSortLikeNumbers) {
    const double values[] = {-1e300, -2.5, -1, -0.001, 0, 0.001, 1, 2, 2449749, 1e300};
    // Starts empty, which sorts before every eight-byte key. Each key must then sort strictly
    // after the one before and decode back to the exact double.
    std::string previous;
    for (double v : values) {
        uint8_t key[8];
        platform::xbase::encodeNumericKey(v, key);
        std::string k(reinterpret_cast<char*>(key), 8);
        EXPECT_LT(previous, k) << v;
        EXPECT_EQ(platform::xbase::decodeNumericKey(key), v);
        previous = k;
    }
    int y, m, d;
    // 1970-01-01 is Julian day 2440588, and civilFromJulian must turn that day back into the same
    // date.
    platform::xbase::civilFromJulian(platform::xbase::julianDay(1970, 1, 1), y, m, d);
    EXPECT_EQ(platform::xbase::julianDay(1970, 1, 1), 2440588);
    EXPECT_EQ(y * 10000 + m * 100 + d, 19700101);
}

}  // namespace
