#pragma once
// The guest page and its audio-worklet script, stored as resources. The mark is
// put into the page once; the slot and its key at every request.

#include <QByteArray>
#include <QString>

namespace zevor::calls {

class GuestPage {
public:
    // The stored page and script.
    GuestPage();
    // Any template (tests); "__MARK__" is replaced here, once.
    GuestPage(QByteArray pageTemplate, QByteArray worklet);

    QByteArray page(int slot, const QString& key) const;
    const QByteArray& worklet() const { return worklet_; }
    const QByteArray& filledTemplate() const { return page_; }

    // The mark as an inline SVG picture.
    static QByteArray markSvg();

private:
    QByteArray page_;
    QByteArray worklet_;
};

}  // namespace zevor::calls
