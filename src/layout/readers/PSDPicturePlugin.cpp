/*
 * Offers the PSD handler to Qt as a statically linked picture plugin, which QImageReader can use
 * once registerPSDPictureFormat() has run.
 */
#include "layout/readers/PSDPicture.h"

#include <QImageIOPlugin>

namespace zevor {

class PSDPicturePlugin : public QImageIOPlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QImageIOHandlerFactoryInterface_iid FILE "psd.json")
public:
    Capabilities capabilities(QIODevice* device, const QByteArray& format) const override {
        if (format == "psd" || format == "psb") return CanRead;
        // Without a format name the content decides, which needs an open device to peek into.
        if (!format.isEmpty() || !device || !device->isOpen()) return {};
        return PSDPictureHandler::canRead(device) ? CanRead : Capabilities();
    }
    QImageIOHandler* create(QIODevice* device, const QByteArray& format) const override {
        auto* h = new PSDPictureHandler;
        h->setDevice(device);
        h->setFormat(format.isEmpty() ? QByteArrayLiteral("psd") : format);
        return h;
    }
};

}  // namespace zevor

// Outside any namespace, as Qt's plugin macros expect.
extern const QT_PREPEND_NAMESPACE(QStaticPlugin) qt_static_plugin_PSDPicturePlugin();

void zevor::registerPSDPictureFormat() {
    // The static initialiser runs on the first call and is thread-safe; later calls register
    // nothing more.
    static const bool once = [] {
        qRegisterStaticPluginFunction(qt_static_plugin_PSDPicturePlugin());
        return true;
    }();
    (void)once;
}

#include "PSDPicturePlugin.moc"
