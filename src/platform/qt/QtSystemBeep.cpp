#include "platform/qt/QtSystemBeep.h"

#include <QApplication>
#include <QAudioDevice>
#include <QMediaDevices>
#include <QSoundEffect>
#include <QUrl>

static void initSounds() { Q_INIT_RESOURCE(sounds); }

namespace zevor {

QtSystemBeep::QtSystemBeep() { initSounds(); }

QtSystemBeep::~QtSystemBeep() = default;

void QtSystemBeep::beep() {
    if (qobject_cast<QApplication*>(QCoreApplication::instance())) QApplication::beep();
}

void QtSystemBeep::play(SystemSound sound) {
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return;
    auto& effect = sound == SystemSound::alarm ? alarm_ : takeover_;
    if (!effect) {
        // Made on first use: loading is the effect's own, off the caller's way.
        effect = std::make_unique<QSoundEffect>(QMediaDevices::defaultAudioOutput());
        effect->setSource(QUrl(sound == SystemSound::alarm ? QStringLiteral("qrc:/zevor/sounds/allarme.wav")
                                                           : QStringLiteral("qrc:/zevor/sounds/subentro.wav")));
        effect->setVolume(0.8);
    }
    // Always the system's default output, whatever device the show plays on.
    effect->setAudioDevice(QMediaDevices::defaultAudioOutput());
    effect->play();
}

}  // namespace zevor
