#pragma once
// The remote-control badge of the bottom bar: a 7×7 dot and a label. Yellow
// for 0.4 s after a message arrived, green while the inputs are active, grey
// otherwise. A click opens the settings.

#include <QColor>
#include <QWidget>

#include <functional>

class QLabel;

namespace zevor {

class MediaClock;
class RemoteControlApi;

class RemoteStatusBadge : public QWidget {
    Q_OBJECT
public:
    RemoteStatusBadge(RemoteControlApi& remote, const MediaClock& clock, std::function<void()> onClick,
                      QWidget* parent = nullptr);
    void refresh();
    QColor dotColor() const { return dot_; }
    QString label() const;

    static QColor colorFor(bool active, std::optional<double> lastActivity, double now);

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;

private:
    RemoteControlApi& remote_;
    const MediaClock& clock_;
    std::function<void()> onClick_;
    QLabel* label_;
    QColor dot_;
};

}  // namespace zevor
