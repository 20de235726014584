// The scan tablet's payloads and the decoding of one frame behind the handshake's gate.
#include "devicelink/Messages.h"
#include "devicelink/ScanProtocol.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

using namespace zevor::devicelink;

namespace {

// Appends v as four bytes, lowest first, whatever the machine's own byte order: 0x201 becomes 01
// 02 00 00. The char casts keep just the low eight bits of each shifted value.
void putU32(QByteArray& b, uint32_t v) {
    const char c[4] = {char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
    b.append(c, 4);
}
// Copies the float's bits into an integer with memcpy, which avoids reading one type through a
// pointer to another. NaN and infinity pass through as they are, which the rejection cases need.
void putF32(QByteArray& b, float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    putU32(b, u);
}

// A packet's bytes with the counts as given (they need not match the lists).
QByteArray packetBytes(uint32_t v, uint32_t i, const std::vector<float>& coords, const std::vector<uint32_t>& indices,
                       float transformEntry = 1.0f) {
    // The fixed part is 88 bytes: 16 of id, 64 of transform and 8 of counts. Each vertex adds 12
    // bytes and each index 4, so the triangle used below takes 88 + 36 + 12 = 136.
    QByteArray b = QByteArray::fromHex("00112233445566778899aabbccddeeff");
    // Entries 0, 5, 10 and 15 are the diagonal, so the default gives an identity matrix. Passing
    // NaN as transformEntry spoils those four and leaves the rest at zero.
    for (int k = 0; k < 16; ++k) putF32(b, k % 5 == 0 ? transformEntry : 0.0f);
    putU32(b, v);
    putU32(b, i);
    for (float f : coords) putF32(b, f);
    for (uint32_t x : indices) putU32(b, x);
    return b;
}

}  // namespace

TEST(ScanProtocol, KindsAndGate) {
    for (int raw : {0, 9, 16, 255}) EXPECT_FALSE(scanKind(uint8_t(raw))) << raw;
    EXPECT_EQ(scanKind(15), ScanKind::authResult);
    EXPECT_STREQ(scanKindName(ScanKind::removeMesh), "removeMesh");
    for (int raw = 1; raw <= 15; ++raw) {
        auto k = scanKind(uint8_t(raw));
        // 9 lies inside the range but has no kind, so it has no gate to check.
        if (!k) continue;
        // The kinds 1, 12 and 13 must pass before authentication, since they carry the handshake
        // itself.
        EXPECT_EQ(scanBeforeAuth(*k), raw == 1 || raw == 12 || raw == 13) << raw;
    }
}

TEST(ScanProtocol, MeshPacketChecks) {
    const std::vector<float> tri = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    // Each row should break one rule, so that a rejection points to it. With index count 4 the
    // list really holds four indices and the length agrees, which leaves the incomplete triangle
    // as the reason. With both counts at 0xFFFFFFFF the size is 88 + 16 * 0xFFFFFFFF, which 32-bit
    // arithmetic would shrink to 72.
    struct Case {
        const char* what;
        QByteArray bytes;
        bool valid;
    } cases[] = {
        {"empty packet", packetBytes(0, 0, {}, {}), true},
        {"87 bytes", packetBytes(0, 0, {}, {}).left(87), false},
        {"index equal to v", packetBytes(3, 3, tri, {0, 1, 3}), false},
        {"indices below v", packetBytes(3, 3, tri, {0, 1, 2}), true},
        {"one byte longer", packetBytes(3, 3, tri, {0, 1, 2}) + "x", false},
        {"one byte shorter", packetBytes(3, 3, tri, {0, 1, 2}).chopped(1), false},
        {"index count 4", packetBytes(3, 4, tri, {0, 1, 2, 0}), false},
        {"12,000,003 indices", packetBytes(0, 12000003, {}, {}), false},
        {"4,000,001 vertices", packetBytes(4000001, 0, {}, {}), false},
        {"counts whose size wraps 32 bits", packetBytes(0xFFFFFFFFu, 0xFFFFFFFFu, {}, {}), false},
        {"infinite coordinate", packetBytes(3, 3, {0, 0, 0, inf, 0, 0, 0, 1, 0}, {0, 1, 2}), false},
        {"NaN coordinate", packetBytes(3, 3, {0, 0, 0, 1, nan, 0, 0, 1, 0}, {0, 1, 2}), false},
        {"NaN in the transform", packetBytes(3, 3, tri, {0, 1, 2}, nan), false},
    };
    for (const auto& c : cases) {
        if (c.valid) EXPECT_NO_THROW(ScanMeshPacket::decode(c.bytes)) << c.what;
        else EXPECT_THROW(ScanMeshPacket::decode(c.bytes), BadPayload) << c.what;
    }
}

TEST(ScanProtocol, TwelveMillionIndicesPassTheCountChecks) {
    // The count is allowed; the size check is what fails here, before any list is built.
    try {
        // The count is a multiple of three and announces 48,000,088 bytes, while the packet has
        // 88.
        ScanMeshPacket::decode(packetBytes(0, 12000000, {}, {}));
        FAIL();
    } catch (const BadPayload& e) {
        // Count and size failures both throw BadPayload, so the message text is what tells them
        // apart.
        EXPECT_NE(std::string(e.what()).find("lunghezza"), std::string::npos) << e.what();
    }
}

TEST(ScanProtocol, MeshPacketRoundTripsItsBytes) {
    // The fractions used are exact in binary, so the comparisons below need no tolerance. The
    // indices are out of order to show that decoding keeps their sequence.
    const QByteArray bytes = packetBytes(3, 3, {0, 0.5f, -2, 1, 0, 0, 0, 1, 3.25f}, {2, 0, 1});
    const auto packet = ScanMeshPacket::decode(bytes);
    // The id's bytes read in the order of its text form, unlike the counts and floats, which come
    // lowest byte first.
    EXPECT_EQ(packet.id.toString(QUuid::WithoutBraces), "00112233-4455-6677-8899-aabbccddeeff");
    EXPECT_EQ(packet.vertices[0][2], -2.0f);
    EXPECT_EQ(packet.indices[0], 2u);
    EXPECT_EQ(packet.transform[0], 1.0f);
    // Comparing the whole packet also covers the entries not checked one by one above.
    EXPECT_EQ(packet.encoded(), bytes);
}

TEST(ScanProtocol, SmallBinaryPayloads) {
    EXPECT_FALSE(uuidFromScanData(QByteArray(15, 1)));
    EXPECT_FALSE(uuidFromScanData(QByteArray(17, 1)));
    EXPECT_TRUE(uuidFromScanData(QByteArray(16, 1)));
    // A pose is 16 floats, exactly 64 bytes; a longer payload is refused, not cut.
    EXPECT_FALSE(parsePose(QByteArray(63, 0)));
    EXPECT_FALSE(parsePose(QByteArray(65, 0)));
    EXPECT_TRUE(parsePose(QByteArray(64, 0)));
    // Four bytes hold the id alone; a shot needs at least one byte of picture after it.
    EXPECT_FALSE(parseCameraShot(QByteArray(4, 1)));
    // The id 01 02 00 00 reads as 0x201, and the remaining byte is passed on without a check that
    // it is a JPEG.
    const auto shot = parseCameraShot(QByteArray::fromHex("0102000099"));
    ASSERT_TRUE(shot);
    EXPECT_EQ(shot->id, 0x201u);
    EXPECT_EQ(shot->jpeg, QByteArray::fromHex("99"));
}

TEST(ScanProtocol, JsonMessagesDecodeStrictly) {
    EXPECT_TRUE(ScanHello::decode(R"({"device":"iPad di Sala","model":"iPad13,8","hasLiDAR":true,"version":2})"));
    EXPECT_FALSE(ScanHello::decode(R"({"device":"a","model":"b","hasLiDAR":true,"version":"2"})"));
    EXPECT_FALSE(ScanHello::decode(R"({"device":"a","model":"b","version":2})"));
    // The unknown key x is ignored and calibrationCamera is optional, while a missing hasLiDAR or
    // a version given as text refuses the whole message.
    EXPECT_EQ(ScanHello::decode(R"({"device":"a","model":"b","hasLiDAR":false,"version":2,"calibrationCamera":true,"x":1})")
                  ->calibrationCamera,
              true);
    EXPECT_FALSE(ScanCameraCommand::decode(R"({"action":"zoom","id":0})"));
    EXPECT_FALSE(ScanCameraCommand::decode(R"({"action":"shot","id":-1})"));
    // 4294967296 is one past the 32-bit range and would become 0 if it were simply cut down.
    EXPECT_FALSE(ScanCameraCommand::decode(R"({"action":"shot","id":4294967296})"));
    EXPECT_EQ(ScanCameraCommand::decode(R"({"action":"shot","id":4294967295})")->id, 4294967295u);
    const ScanCameraCommand lock{ScanCameraCommand::Action::lock, 0};
    EXPECT_EQ(ScanCameraCommand::decode(lock.encoded()), lock);
    EXPECT_FALSE(ScanAuth::decode(R"({"deviceID":"d","proof":"p"})"));
    EXPECT_FALSE(ScanAuth::decode(R"({"deviceID":"d","proof":5,"nonce":"n"})"));
    EXPECT_FALSE(ScanAuth::decode("[1,2]"));
    // The byte ff never occurs in UTF-8, so the text is refused and not repaired.
    EXPECT_FALSE(ScanAuth::decode("{\"deviceID\":\"\xff\",\"proof\":\"p\",\"nonce\":\"n\"}"));
    EXPECT_FALSE(ScanPair::decode(R"({"deviceID":"d","pin":null})"));
    EXPECT_FALSE(ScanPair::decode("{\"deviceID\":\"d\",\"pin\":\"1\""));
    const ScanWelcome w{"KIVO Zevor su sala", 2, QString("ID"), QString("bm9uY2U=")};
    EXPECT_EQ(ScanWelcome::decode(w.encoded()), w);
    // A field without a value is left out, not written as null, and the keys come out in
    // alphabetical order.
    EXPECT_EQ(QByteArray(ScanAuthResult{false, std::nullopt, QString("no")}.encoded()), R"({"message":"no","ok":false})");
}

TEST(ScanProtocol, PeerTextsAreCleaned) {
    struct Case {
        QString in, out;
    } cases[] = {
        {"iPad di Sala", "iPad di Sala"},
        {QString("iPad\x1b[2J\ndi\tSala"), "iPad[2JdiSala"},
        {QString::fromUtf8("iPad \u202Eala\u2066S\u2069\u200F"), "iPad alaS"},
        {QString(80, 'x'), QString(64, 'x')},
        {QString::fromUtf8("\U0001F600") + QString(70, 'y'), QString::fromUtf8("\U0001F600") + QString(63, 'y')},
    };
    // Control and direction characters are removed without a space in their place, so "di", a tab
    // and "Sala" join up. The limit is 64 characters, not UTF-16 units: an emoji takes two units,
    // yet 63 letters still fit after it.
    for (const auto& c : cases) EXPECT_EQ(cleanPeerText(c.in), c.out) << c.in.toStdString();
}

TEST(ScanProtocol, DispatchByKindAndGate) {
    const QByteArray hello = R"({"device":"iPad\u0007 X","model":"M","hasLiDAR":true,"version":2})";
    const QByteArray mesh = packetBytes(0, 0, {}, {});
    // expectedIndex is the position of the event's type in the variant, so reordering or inserting
    // alternatives there means renumbering this table. The early mesh and pose have valid
    // payloads, so only the gate can drop them.
    struct Case {
        const char* what;
        uint8_t kind;
        QByteArray payload;
        bool authenticated;
        int expectedIndex;  // -1: dropped
    } cases[] = {
        {"no kind", 9, {}, true, -1},
        {"hello before auth", 1, hello, false, 0},
        {"mesh before auth", 2, mesh, false, -1},
        {"pose before auth", 4, QByteArray(64, 0), false, -1},
        {"clear before auth", 5, {}, false, -1},
        {"welcome from the tablet before auth", 10, {}, false, -1},
        {"mesh after auth", 2, mesh, true, 1},
        {"bad mesh after auth", 2, mesh + "x", true, -1},
        {"remove 16", 3, QByteArray(16, 1), true, 2},
        {"remove 15", 3, QByteArray(15, 1), true, -1},
        {"pose 64", 4, QByteArray(64, 0), true, 3},
        {"pose 63", 4, QByteArray(63, 0), true, -1},
        {"preview as it came", 6, "anything", true, 4},
        {"shot 5", 7, QByteArray(5, 1), true, 5},
        {"shot 4", 7, QByteArray(4, 1), true, -1},
        {"status", 8, R"({"active":true,"locked":false})", true, 6},
        {"auth after auth still passes", 12, R"({"deviceID":"d","proof":"p","nonce":"n"})", true, 7},
        {"pair", 13, R"({"deviceID":"d","pin":""})", false, 8},
        {"clear with a payload", 5, "ignored", true, 10},
        {"Mac's kinds after auth", 11, R"({"action":"stop","id":0})", true, -1},
        {"authResult from the tablet", 15, R"({"ok":true})", true, -1},
        {"bad JSON hello", 1, "{", false, -1},
    };
    for (const auto& c : cases) {
        const auto event = scanDispatch(c.kind, c.payload, c.authenticated);
        // A dropped frame gives an empty result, not an exception, even for a mesh whose decoding
        // throws BadPayload.
        if (c.expectedIndex < 0) EXPECT_FALSE(event) << c.what;
        else {
            ASSERT_TRUE(event) << c.what;
            EXPECT_EQ(int(event->index()), c.expectedIndex) << c.what;
        }
    }
    const auto h = scanDispatch(1, hello, false);
    // The JSON escape for the bell character is decoded first and then cleaned away, so the event
    // carries a name ready to show.
    EXPECT_EQ(std::get<scanevent::Hello>(*h).hello.device, "iPad X");
}
