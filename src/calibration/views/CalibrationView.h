#pragma once
// The content of the window "Calibrazione proiettore": on the left the form
// (output and camera, the run, the result, how it is done), on the right the
// canvas. It shows the controller's state and calls its operations only.

#include <QSplitter>

#include <functional>

class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QSlider;
class QCheckBox;

namespace zevor {

class CalibrationCanvas;
class CalibrationController;
class ScanPairingPIN;
class SectionBox;
class SettingsStore;
class ShowController;
class PlaybackEngine;
namespace devicelink {
class ScanCameraLink;
}

class CalibrationView final : public QSplitter {
    Q_OBJECT
public:
    struct Services {
        ShowController* show = nullptr;
        PlaybackEngine* engine = nullptr;
        SettingsStore* settings = nullptr;
        devicelink::ScanCameraLink* tablet = nullptr;
        // Switches the scan tablet's service on or off.
        std::function<void(bool)> setTabletEnabled;
    };

    CalibrationView(CalibrationController& calib, Services services, QWidget* parent = nullptr);

    CalibrationCanvas* canvas() const { return canvas_; }
    // "Attesa per ogni foto" value: two decimals in the locale, then " s".
    static QString settleText(double seconds, const QLocale& locale);
    // The third line of "Come si fa".
    static QString durationLine(int frames, double settle);
    // Decoded pixels of all, as a whole percentage rounded half away from zero.
    static int seenPercent(int valid, int total);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    // Return that no control used (the window's shortcut aside) applies too.
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void refresh();
    void applyOnReturn();
    void fillOutputs();
    void fillCameras();

    CalibrationController& calib_;
    Services s_;
    CalibrationCanvas* canvas_;
    QComboBox* output_;
    QComboBox* camera_;
    QLabel* cameraProblem_;
    QCheckBox* tabletSwitch_;
    QLabel* tabletHelp_;
    QLabel* tabletStatus_;
    ScanPairingPIN* pairing_;
    QWidget* settleBlock_;
    QLabel* settleValue_;
    QSlider* settleSlider_;
    QWidget* offRow_;
    QWidget* progressBlock_;
    QLabel* progressText_;
    QProgressBar* progress_;
    QPushButton* cancel_;
    QWidget* decodingRow_;
    QWidget* startRow_;
    QPushButton* start_;
    QPushButton* back_;
    QLabel* failure_;
    SectionBox* result_;
    QLabel* seen_;
    QComboBox* grid_;
    QPushButton* apply_;
    QLabel* applied_;
    QLabel* duration_;
    bool updating_ = false;
    QString tabletName_;  // the connected tablet, to tell a change from a new status
};

}  // namespace zevor
