// The stored page, apart so that the fuzzers build the connection without the resources.
#include "calls/GuestPage.h"

#include <QFile>

static void initGuestPageResources() { Q_INIT_RESOURCE(guestpage); }

namespace zevor::calls {

namespace {

QByteArray resource(const char* path) {
    QFile f(QString::fromLatin1(path));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

GuestPage::GuestPage() : GuestPage((initGuestPageResources(), resource(":/calls/guest.html")), resource(":/calls/worklet.js")) {}

}  // namespace zevor::calls
