#pragma once
// The auxiliary windows by id (their titles and sizes are in the catalogue); a
// window exists in menus and can open only once its content factory is registered. open()
// creates the window or raises the existing one (one instance per id). A new
// window opens centred over the main window, as a window of its own that
// belongs to it (a window manager keeps it above the main window).

#include "app/WindowCatalogue.h"

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace zevor {

// A window of `size` centred over `over`, then moved into `within` as far as it
// fits there (its top-left corner first).
QRect centredOver(const QRect& over, QSize size, const QRect& within);

class WindowRegistry : public QObject {
    Q_OBJECT
public:
    using Factory = std::function<QWidget*()>;

    explicit WindowRegistry(QObject* parent = nullptr);
    ~WindowRegistry() override;

    // Registers the content of a declared id (or of a new id with a title).
    void registerWindow(const QString& id, Factory factory, const QString& title = {});
    bool isRegistered(const QString& id) const;
    // The window the others open over and belong to; none: they stand alone.
    void setMainWindow(QWidget* main) { main_ = main; }

    // Creates or raises the window; false when the id has no content yet.
    bool open(const QString& id);
    void close(const QString& id);
    bool isOpen(const QString& id) const;
    QStringList openIds() const;
    QWidget* window(const QString& id) const;
    // Deletes every window now, while the services their contents read still
    // exist (the application's services are made after the registry, so they
    // would go first).
    void destroyWindows();

    // Every open request, honoured or not, in order (what the flags asked for).
    const QStringList& requests() const { return requests_; }

signals:
    void opened(const QString& id);
    void registrationsChanged();

private:
    struct Entry {
        Factory factory;
        QString title;
        QPointer<QWidget> window;
    };
    std::map<QString, Entry> entries_;
    QPointer<QWidget> main_;
    QStringList requests_;
};

}  // namespace zevor
