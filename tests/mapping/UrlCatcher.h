#pragma once
// Receives what QDesktopServices would hand to the desktop.

#include <QList>
#include <QObject>
#include <QUrl>

namespace zevor::test {

class UrlCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    void open(const QUrl& url);
};

}  // namespace zevor::test
