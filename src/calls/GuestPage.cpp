/*
 * Fills a page template in two stages: the mark once in the constructor, then the slot number and
 * the key in a fresh copy at each call of page().
 */
#include "calls/GuestPage.h"

namespace zevor::calls {

GuestPage::GuestPage(QByteArray pageTemplate, QByteArray worklet)
    : page_(std::move(pageTemplate)), worklet_(std::move(worklet)) {
    page_.replace("__MARK__", markSvg());
}

QByteArray GuestPage::page(int slot, const QString& key) const {
    // A copy, so page_ keeps its slot and key placeholders for the next call.
    QByteArray out = page_;
    out.replace("__SLOT__", QByteArray::number(slot));
    out.replace("__KEY__", key.toUtf8());
    return out;
}

QByteArray GuestPage::markSvg() {
    return QByteArrayLiteral(
        "<svg class=\"mark\" width=\"28\" height=\"28\" viewBox=\"0 0 100 100\" aria-hidden=\"true\">"
        "<rect x=\"26\" y=\"18\" width=\"48\" height=\"34\" rx=\"5\" fill=\"#8CCBFF\"/>"
        "<polygon points=\"30,62 70,62 80,84 20,84\" fill=\"#34343A\"/>"
        "<polygon points=\"2,20 12,26 12,74 2,80\" fill=\"#9E2433\"/>"
        "<polygon points=\"14,28 22,32 22,68 14,72\" fill=\"#C8323F\"/>"
        "<polygon points=\"98,20 88,26 88,74 98,80\" fill=\"#9E2433\"/>"
        "<polygon points=\"86,28 78,32 78,68 86,72\" fill=\"#C8323F\"/>"
        "</svg>");
}

}  // namespace zevor::calls
