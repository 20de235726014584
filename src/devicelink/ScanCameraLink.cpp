/*
 * Frames a camera command for an open link; true means it was passed to send, not that it arrived.
 */
#include "devicelink/ScanCameraLink.h"

#include "devicelink/Frames.h"
#include "devicelink/LinkTransport.h"

namespace zevor::devicelink {

bool sendCameraCommand(LinkConnection* active, const ScanCameraCommand& command) {
    if (!active || active->isClosed()) return false;
    active->send(frame(uint8_t(ScanKind::camera), command.encoded()));
    return true;
}

}  // namespace zevor::devicelink
