#pragma once
// The small building blocks of the mapping window's side sections: a form
// section (header, body, caption footer) and a row that fills its rounded
// background when selected and reports a click outside its own controls.

#include <QColor>
#include <QWidget>

#include <functional>

class QLabel;
class QVBoxLayout;
class QHBoxLayout;

namespace zevor {

class SectionBox : public QWidget {
    Q_OBJECT
public:
    explicit SectionBox(const QString& header, QWidget* parent = nullptr);
    QVBoxLayout* body() const { return body_; }
    void setHeader(const QString& text);
    QString header() const;
    // Empty: no footer.
    void setFooter(const QString& text);
    QString footer() const;

private:
    QLabel* header_;
    QLabel* footer_;
    QVBoxLayout* body_;
};

class SelectableRow : public QWidget {
    Q_OBJECT
public:
    SelectableRow(QColor fill, double opacity, QWidget* parent = nullptr);
    QHBoxLayout* content() const { return content_; }
    void setSelected(bool on);
    bool selected() const { return selected_; }
    std::function<void()> clicked;

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    QColor fill_;
    QHBoxLayout* content_;
    bool selected_ = false;
};

// Caption-sized text in the secondary colour.
QLabel* captionLabel(const QString& text, QWidget* parent = nullptr);
// The orange warning of the mapping sections.
QLabel* warningLabel(const QString& text, QWidget* parent = nullptr);

}  // namespace zevor
