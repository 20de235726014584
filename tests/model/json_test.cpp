/*
 * Checks the JSON codec from text to typed value and back: a literal is parsed, decoded under a
 * path label, then compared with an expected value or an expected DecodeError. Tables drive the
 * integer and real cases, so a new boundary is one more row. The geometry types go through the
 * same decode call and are written by their own toJson, which ties the two directions together.
 */
#include "model/Json.h"
#include "model/NormGeometry.h"

#include <gtest/gtest.h>

using namespace zevor;

namespace {

struct NumberCase {
    const char* text;
    bool intOk;
    bool realOk;
};

}  // namespace

TEST(JsonCodec, NumbersKeepIntegersApartFromReals) {
    // Whole reals count as integers, so 2.0 passes both decodes while 1.5 passes only as a real.
    // 99999999999 is whole but above the 32-bit maximum of 2147483647, so it fails as int.
    const NumberCase cases[] = {
        {"1", true, true},     {"-3", true, true},   {"2.0", true, true},
        {"1.5", false, true},  {"\"1\"", false, false}, {"true", false, false},
        {"1e300", false, true}, {"99999999999", false, true},
    };
    for (const auto& c : cases) {
        Json j = Json::parse(c.text);
        bool intOk = true, realOk = true;
        try { json::decode<int>(j, "v"); } catch (const DecodeError&) { intOk = false; }
        try { json::decode<double>(j, "v"); } catch (const DecodeError&) { realOk = false; }
        EXPECT_EQ(intOk, c.intOk) << c.text;
        EXPECT_EQ(realOk, c.realOk) << c.text;
    }
}

// The parser holds non-negative literals as unsigned: those past the 64-bit signed range are out of
// range, not wrapped to negatives.
TEST(JsonCodec, SixtyFourBitIntegersStayInTheirRange) {
    const struct {
        const char* text;
        std::optional<int64_t> value;
    } cases[] = {
        {"9223372036854775807", INT64_MAX},  {"-9223372036854775808", INT64_MIN},
        {"9223372036854775808", std::nullopt}, {"18446744073709551615", std::nullopt},
        {"-9223372036854775809", std::nullopt}, {"4.0", 4},
    };
    for (const auto& c : cases) {
        // Stays empty when decode throws, so a rejected literal compares equal to nullopt.
        std::optional<int64_t> got;
        try {
            got = json::decode<int64_t>(Json::parse(c.text), "v");
        } catch (const DecodeError&) {
        }
        EXPECT_EQ(got, c.value) << c.text;
    }
}

TEST(JsonCodec, UuidsReadInEitherCaseAndWriteUpperCase) {
    QUuid id = json::decode<QUuid>(Json("0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9"), "id");
    EXPECT_EQ(json::encode(id), Json("0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9"));
    // The braced form of a UUID is refused, although the same digits without braces are accepted
    // above.
    EXPECT_THROW(json::decode<QUuid>(Json("{0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9}"), "id"), DecodeError);
    EXPECT_THROW(json::decode<QUuid>(Json("nope"), "id"), DecodeError);
}

TEST(JsonCodec, NonFiniteRealsAreNeverWritten) {
    EXPECT_EQ(json::encode(std::numeric_limits<double>::quiet_NaN()), Json(0.0));
    EXPECT_EQ(json::encode(std::numeric_limits<double>::infinity()), Json(0.0));
}

TEST(JsonCodec, ErrorsNameThePath) {
    Json j = Json::parse(R"({"x": 0.5})");
    try {
        // The object has x but no y, so the reported path is the caller's label with .y appended.
        json::decode<NormPoint>(j, "cues[2].corners[1]");
        FAIL();
    } catch (const DecodeError& e) {
        EXPECT_EQ(e.path(), "cues[2].corners[1].y");
        EXPECT_EQ(e.description(), QString::fromUtf8("«cues[2].corners[1].y»: manca"));
    }
}

TEST(NormGeometry, AllKeysRequiredAndValuesUnclamped) {
    EXPECT_THROW(json::decode<NormRect>(Json::parse(R"({"x":0,"y":0,"width":1})"), "r"), DecodeError);
    NormRect r = json::decode<NormRect>(Json::parse(R"({"x":-0.2,"y":0,"width":1.5,"height":1})"), "r");
    EXPECT_EQ(r, (NormRect{-0.2, 0, 1.5, 1}));
    EXPECT_EQ(json::decode<NormRect>(r.toJson(), "r"), r);
    NormPoint p{1.2, -0.1};
    EXPECT_EQ(json::decode<NormPoint>(p.toJson(), "p"), p);
}
