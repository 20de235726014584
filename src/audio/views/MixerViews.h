#pragma once
// The audio mixer: a strip per cue that can sound and the master strip, in a
// panel of the main window, with the channels detachable into the "mixer"
// window. Every control reads and writes the show controller; the mixer
// keeps no audio state.

#include "audio/MixerLogic.h"
#include "render/FrameClock.h"

#include <QPointer>
#include <QUuid>
#include <QWidget>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

class QHBoxLayout;
class QLabel;
class QScrollArea;
class QToolButton;

namespace zevor {

class AudioDevicePicker;
class HeaderBar;
class PanelButton;
class SettingsStore;
class ShowController;
class VerticalFader;

class ChannelStrip final : public QWidget {
    Q_OBJECT
public:
    // A cue's channel; `master` for the master strip.
    ChannelStrip(const mixer::Strip& spec, bool master, double faderHeight, QWidget* parent = nullptr);
    void setValue(double v);
    void setMuted(bool m);
    void setAlwaysOn(bool on);
    void setSource(const std::optional<QString>& id, const std::vector<std::pair<QString, QString>>& sources);
    void setLit(bool lit);
    bool lit() const { return lit_; }

    QLabel* titleLabel() const { return title_; }
    QLabel* subtitleLabel() const { return subtitle_; }
    QLabel* levelLabel() const { return level_; }
    QLabel* percentLabel() const { return percent_; }
    VerticalFader* fader() const { return fader_; }
    PanelButton* muteButton() const { return mute_; }
    PanelButton* alwaysOnButton() const { return alwaysOn_; }
    QToolButton* sourceButton() const { return source_; }

signals:
    void valueEdited(double v);
    void muteClicked();
    void alwaysOnClicked();
    void sourceChosen(const std::optional<QString>& id);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void showTitle();
    QColor tint_;
    bool lit_ = false;
    QLabel* title_ = nullptr;
    QLabel* subtitle_ = nullptr;
    QLabel* level_ = nullptr;
    QLabel* percent_ = nullptr;
    VerticalFader* fader_ = nullptr;
    PanelButton* mute_ = nullptr;
    PanelButton* alwaysOn_ = nullptr;
    QToolButton* source_ = nullptr;
};

// The scrolling row of channel strips, built again when the cues change.
class MixerChannels final : public QWidget {
    Q_OBJECT
public:
    using AudioSources = std::function<std::vector<std::pair<QString, QString>>()>;  // id, name
    MixerChannels(ShowController& controller, AudioSources sources, QWidget* parent = nullptr);
    ~MixerChannels() override;
    void setFaderHeight(double h);
    const std::vector<ChannelStrip*>& strips() const {
        lit_.flush();
        return strips_;
    }
    QLabel* emptyText() const { return empty_; }
    void rebuild();
    void refreshLit();

private:
    ShowController& c_;
    AudioSources sources_;
    double faderHeight_ = 160;
    std::vector<ChannelStrip*> strips_;
    std::vector<QUuid> ids_;
    QLabel* empty_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QWidget* row_ = nullptr;
    int listener_ = -1;
    mutable render::OncePerFrame lit_{[this] { refreshLit(); }};
};

class MasterStrip final : public QWidget {
    Q_OBJECT
public:
    explicit MasterStrip(ShowController& controller, QWidget* parent = nullptr);
    ~MasterStrip() override;
    void setFaderHeight(double h);
    ChannelStrip* strip() const {
        follow_.flush();
        return strip_;
    }
    // Now; the engine's changes are followed once a frame.
    void refresh();
    uint64_t refreshes() const { return refreshes_; }

private:
    ShowController& c_;
    ChannelStrip* strip_ = nullptr;
    QHBoxLayout* box_ = nullptr;
    int listener_ = -1;
    uint64_t refreshes_ = 0;
    mutable render::OncePerFrame follow_{[this] { refresh(); }};
};

// The panel of the main window: docked, the channels and the master; detached,
// the master alone (the channels are in the "mixer" window).
class MixerPanel final : public QWidget {
    Q_OBJECT
public:
    MixerPanel(ShowController& controller, SettingsStore& settings, MixerChannels::AudioSources sources,
               std::function<void(const QString&)> openWindow, QWidget* parent = nullptr);
    bool detached() const;
    void setDetached(bool on);
    QToolButton* detachButton() const { return detach_; }
    MixerChannels* channels() const { return channels_; }
    MasterStrip* master() const { return master_; }
    HeaderBar* header() const { return header_; }
    AudioDevicePicker* outputPicker() const { return picker_; }
    // The panel's height in the main window: 360 docked, 130 detached.
    int wantedHeight() const { return detached() ? 130 : 360; }
    // The least height that shows all its controls.
    int usefulHeight() const { return detached() ? 130 : 216; }
    // In a window that shares its height: the panel asks for a height
    // through `ask` (0: its header alone) and may fold to its header. Without
    // it the panel keeps its fixed height.
    void setHeightRequest(std::function<void(int)> ask);
    bool folded() const;
    QToolButton* foldButton() const { return fold_; }

signals:
    void detachedChanged(bool on);

protected:
    void showEvent(QShowEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    void showState();
    void showFolded();
    int headerHeight() const;
    ShowController& c_;
    SettingsStore& settings_;
    std::function<void(const QString&)> openWindow_;
    std::function<void(int)> ask_;
    QToolButton* fold_ = nullptr;
    bool showingFolded_ = false;
    HeaderBar* header_ = nullptr;
    AudioDevicePicker* picker_ = nullptr;
    QToolButton* detach_ = nullptr;
    MixerChannels* channels_ = nullptr;
    QWidget* rule_ = nullptr;
    MasterStrip* master_ = nullptr;
};

// The content of the "mixer" window: the channels and the output picker.
class MixerWindowView final : public QWidget {
    Q_OBJECT
public:
    MixerWindowView(ShowController& controller, MixerPanel& panel, MixerChannels::AudioSources sources,
                    std::function<void(const QString&)> closeWindow, QWidget* parent = nullptr);
    ~MixerWindowView() override;
    HeaderBar* header() const { return header_; }
    MixerChannels* channels() const { return channels_; }
    PanelButton* redockButton() const { return redock_; }

protected:
    void resizeEvent(QResizeEvent* e) override;
    void hideEvent(QHideEvent* e) override;

private:
    void dockOnClose();
    ShowController& c_;
    QPointer<MixerPanel> panel_;
    bool quitting_ = false;
    std::function<void(const QString&)> close_;
    HeaderBar* header_ = nullptr;
    MixerChannels* channels_ = nullptr;
    PanelButton* redock_ = nullptr;
};

}  // namespace zevor
