#pragma once
// The media library window's content: the catalogue as a grid of tiles with
// thumbnails, narrowed by category chips and a search field; selected items
// are added to the show as cues, or dragged into the input grid as files.

#include "media/library/LibraryItem.h"
#include "media/views/PassBudget.h"
#include "model/CueVocabulary.h"

#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <map>
#include <optional>
#include <set>

class QLabel;
class QMenu;
class QMimeData;
class QPainter;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QToolButton;
class QHBoxLayout;

namespace zevor {
class ShowController;
}

namespace zevor::media {

class MediaLibrary;
class ThumbnailCache;
class LibraryTile;

// What the window asks of the desktop; each may be empty.
struct LibraryDesktop {
    std::function<void(const QString& folder)> openFolder;
    std::function<void(const QString& file)> reveal;
    // The folder panel ("Usa come libreria"); none when cancelled.
    std::function<std::optional<QString>()> chooseFolder;
};

// What a tile asks of its window.
class LibraryTileHost {
public:
    virtual ~LibraryTileHost() = default;
    virtual void tileClicked(const LibraryItem& item, bool toggle) = 0;
    virtual void addItems(const std::vector<LibraryItem>& items) = 0;
    virtual void addOnLine(const LibraryItem& item, CueLayer line) = 0;
    virtual void revealItem(const LibraryItem& item) = 0;
    virtual std::optional<QImage> thumbnailOf(const LibraryItem& item) = 0;
    // Whether a tile may draw itself afresh in this pass of the event loop;
    // one that may not asks to be drawn in a later one.
    virtual bool mayDrawTile() { return true; }
    virtual void drawTileLater(LibraryTile*) {}
};

// The checkerboard behind pictures with transparency: grey at 20 % with
// 10-point squares at 45 % where column + row is even.
void paintChecker(QPainter& p, const QRectF& area);

// One item: picture (checker or black, thumbnail or a waiting mark, badges),
// name and detail line.
class LibraryTile final : public QWidget {
    Q_OBJECT
public:
    LibraryTile(LibraryTileHost& host, LibraryItem item, QWidget* parent = nullptr);
    const LibraryItem& item() const { return item_; }
    void setItem(const LibraryItem& item);
    bool isSelected() const { return selected_; }
    void setSelected(bool on);
    // Whether the picture was drawn from a thumbnail the last time it was painted.
    bool showsThumbnail() const { return showsThumbnail_; }
    static int heightFor(int width);
    // What a drag carries: the file as a file URL.
    static QMimeData* dragData(const LibraryItem& item);
    // The context menu (its entries act on this tile's item).
    QMenu* makeMenu(QWidget* parent);

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;

private:
    void draw(const std::optional<QImage>& thumb);

    LibraryTileHost& host_;
    LibraryItem item_;
    bool selected_ = false;
    bool showsThumbnail_ = false;
    // The whole tile as last drawn; repaints copy it until something it shows changes.
    QPixmap drawn_;
    qint64 drawnThumb_ = 0;
    bool drawnStale_ = true;
    QPixmap scaled_;
    qint64 scaledFrom_ = 0;
    QPoint pressAt_;
    bool pressed_ = false;
};

class LibraryView final : public QWidget, private LibraryTileHost {
    Q_OBJECT
public:
    LibraryView(ShowController& show, MediaLibrary& library, ThumbnailCache& thumbnails, LibraryDesktop desktop = {},
                QWidget* parent = nullptr);
    ~LibraryView() override;

    // What tests read and drive.
    QLineEdit* searchField() const { return search_; }
    QToolButton* rereadButton() const { return reread_; }
    QPushButton* addButton() const { return add_; }
    QToolButton* foldersButton() const { return folders_; }
    QLabel* statusLabel() const { return status_; }
    std::vector<QPushButton*> chips() const;
    // The tiles near the viewport, in library order; those still waiting for
    // a later pass of the event loop are made first.
    std::vector<LibraryTile*> tiles() const;
    // Whether tiles of the list wait for a later pass.
    bool tilesWaiting() const;
    LibraryTile* tileFor(const QString& path) const;
    bool showsEmptyState() const;
    QWidget* emptyState() const { return empty_; }
    const std::set<QString>& selection() const { return selection_; }
    const std::optional<QString>& category() const { return category_; }
    void chooseCategory(const std::optional<QString>& category);
    // Builds the "Cartelle" menu as it is when opened.
    QMenu* makeFoldersMenu(QWidget* parent);
    // The items the add button adds.
    std::vector<LibraryItem> selectedItems() const;
    void add(const std::vector<LibraryItem>& items);
    void chooseFolder();

protected:
    void showEvent(QShowEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    void tileClicked(const LibraryItem& item, bool toggle) override;
    void addItems(const std::vector<LibraryItem>& items) override { add(items); }
    void addOnLine(const LibraryItem& item, CueLayer line) override;
    void revealItem(const LibraryItem& item) override;
    std::optional<QImage> thumbnailOf(const LibraryItem& item) override;
    bool mayDrawTile() override;
    void drawTileLater(LibraryTile* tile) override;
    void endDrawPass();

    void refresh();
    void scanningChanged();
    void rebuildChips();
    void rebuildTiles();
    void updateFooter();
    void updateEmptyState();

    ShowController& show_;
    MediaLibrary& library_;
    ThumbnailCache& thumbnails_;
    LibraryDesktop desktop_;
    QString searchText_;
    std::optional<QString> category_;
    std::set<QString> selection_;

    QLineEdit* search_ = nullptr;
    QWidget* chipsBox_ = nullptr;
    QHBoxLayout* chipsLayout_ = nullptr;
    QToolButton* reread_ = nullptr;
    QStackedWidget* content_ = nullptr;
    QWidget* empty_ = nullptr;
    QLabel* emptyTitle_ = nullptr;
    QWidget* emptyDetails_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    class LibraryGrid* grid_ = nullptr;
    QLabel* status_ = nullptr;
    QToolButton* folders_ = nullptr;
    QPushButton* add_ = nullptr;
    PassBudget drawBudget_;
    bool thumbnailsArrived_ = false;
    std::vector<QPointer<LibraryTile>> drawLater_;
};

}  // namespace zevor::media
