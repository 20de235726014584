#pragma once
// A slot's H.264 decoder: Annex-B messages, one coded picture each, to BGRA
// pictures. The decoding context is made from the stream's SPS and PPS and
// made again only when one of them changes. Decode thread only.

#include "calls/PicturePool.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QImage>

#include <functional>
#include <memory>
#include <vector>

namespace zevor::calls {

// An Annex-B stream cut before each access-unit delimiter, one message each;
// a stream without delimiters is one message. (Tools and tests.)
std::vector<QByteArray> accessUnits(const QByteArray& stream);

class H264Decoder {
public:
    H264Decoder();
    ~H264Decoder();
    H264Decoder(const H264Decoder&) = delete;
    H264Decoder& operator=(const H264Decoder&) = delete;

    // Every decoded picture, on the decode thread.
    std::function<void(QImage)> onFrame;
    // Each time a decoding context is made.
    std::function<void()> onContextMade;

    // The NAL units of Annex-B bytes (views into `bytes`), start codes removed,
    // empty units skipped, bytes before the first start code dropped.
    static std::vector<QByteArrayView> split(QByteArrayView bytes);

    // False when the message holds slices that cannot be decoded.
    bool decode(QByteArrayView message);
    // Forgets the context and the parameter sets.
    void reset();

    bool hasContext() const;
    int contextsMade() const { return contextsMade_; }
    int poolRemakes() const { return pool_.remakes(); }

private:
    struct Context;
    void makeContext();
    bool receivePictures();

    std::unique_ptr<Context> context_;
    QByteArray sps_;
    QByteArray pps_;
    PicturePool pool_;
    int contextsMade_ = 0;
};

}  // namespace zevor::calls
