#pragma once
// Builds OSC bytes by hand, including malformed ones.

#include <QByteArray>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace zevor::test {

struct OscBytes {
    std::vector<uint8_t> b;

    // Text, its zero byte and padding to a multiple of 4.
    OscBytes& str(const std::string& s) {
        b.insert(b.end(), s.begin(), s.end());
        b.push_back(0);
        while (b.size() % 4) b.push_back(0);
        return *this;
    }
    OscBytes& raw(std::initializer_list<uint8_t> bytes) {
        b.insert(b.end(), bytes);
        return *this;
    }
    OscBytes& u32(uint32_t v) {
        for (int s = 24; s >= 0; s -= 8) b.push_back(uint8_t(v >> s));
        return *this;
    }
    OscBytes& u64(uint64_t v) { return u32(uint32_t(v >> 32)).u32(uint32_t(v)); }
    OscBytes& f32(float f) {
        uint32_t v;
        std::memcpy(&v, &f, 4);
        return u32(v);
    }
    OscBytes& f64(double d) {
        uint64_t v;
        std::memcpy(&v, &d, 8);
        return u64(v);
    }
    // An element of a bundle: its size, then its bytes.
    OscBytes& element(const OscBytes& e) {
        u32(uint32_t(e.b.size()));
        b.insert(b.end(), e.b.begin(), e.b.end());
        return *this;
    }
    static OscBytes bundle(uint64_t timeTag = 1) { return OscBytes().str("#bundle").u64(timeTag); }
    static OscBytes message(const std::string& address, const std::string& tags) {
        OscBytes m;
        m.str(address);
        if (!tags.empty()) m.str(tags);
        return m;
    }
    QByteArray bytes() const { return QByteArray(reinterpret_cast<const char*>(b.data()), qsizetype(b.size())); }
};

}  // namespace zevor::test
