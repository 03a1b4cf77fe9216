// TCommandForm: the verifier's main window ("Command Window").
//
// This unit holds the window itself: its creation, the three status panels,
// the hand-over of a later instance's command line (WMOpen), the start-up
// after all windows exist (InitialiseVerifier) and the close. The reader
// commands and the window's answers to the reader side are in
// commandreader.cpp. The road of a scan (the reader's scan callback, the
// core's host callbacks, the views' refresh) has its own section below and
// its own source file, scanroad.cpp.
#pragma once

#include <QMainWindow>
#include <QStringList>

#include <functional>

#include "Reader.h"
#include "readercontrol.h"

class QAction;
class QLabel;
class TSplashScreen;

class TCommandForm : public QMainWindow, public TReaderHost {
    Q_OBJECT
public:
    // arguments: the command line after the program's name.
    explicit TCommandForm(const QStringList &arguments, QWidget *parent = nullptr);
    ~TCommandForm() override;

    // ---- start-up and a later instance's command line ----
    // Runs once all windows exist: starts the reader and ends the splash.
    void InitialiseVerifier();
    // A later instance's arguments: load (and print) the file it names.
    void WMOpen(const QStringList &arguments);
    TSplashScreen *Splash() const { return splash_; }
    // The folder the open and save dialogs start in.
    QString InitialFolder;

    // ---- status bar: 0 hints, 1 scan, file or reader, 2 progress ----
    void SetHintPanel(const QString &text);
    void SetInfoPanel(const QString &text) override;
    void SetStatusPanel(const QString &text);
    QString PanelText(int panel) const;

    // ---- reader commands (commandreader.cpp) ----
    // Reset Reader (Ctrl+F3); with Shift, and always as Next Reader
    // (Shift+F3), the operator chooses a reader.
    void ResetReader(bool choose);
    void ShowReaderInfo();
    void GetScan();
    void Calibrate();
    QAction *ActCalibrate = nullptr;
    QAction *ActResetReader = nullptr;
    QAction *ActNextReader = nullptr;
    QAction *ActReaderInfo = nullptr;
    QAction *ActGetScan = nullptr;

    // ---- the reader side's questions (commandreader.cpp) ----
    bool ReaderWindowVisible() override;
    void ShowReaderWindowModal() override;
    void ShowMessage(const QString &text) override;
    void ReaderActivated(const TReaderInfo &info) override;
    bool ContinuousScanRunning() override;
    Qt::KeyboardModifiers KeyboardModifiers() override;
    bool Terminating() override;
    // Where the keyboard's modifiers come from (tests give their own).
    std::function<Qt::KeyboardModifiers()> ModifierSource;

    // ---- the averaging count ----
    // The count last chosen by the operator ([Application] ScanUpTo).
    int AverageOverRequest = 10;
    int AverageOverMinimum = 1;
    int AverageOver = 10;
    void SetAveragingCount(int minimum, int position);

    // ==== the road of a scan ====
    // The active reader's record as the core receives it with each scan.
    TReaderInfo ActiveReader{};
    // [Command] ContScan: continuous scanning wanted when the reader can.
    bool ContScanSetting = true;
    // Given to reader_start: the reader library's pieces of a scan.
    static int ReaderScanCallback(const uint8_t *samples, int count);
    void SetContScanButton(bool fastReader);
    // Loads a scan file into the store; false with the reason.
    bool LoadScan(const QString &file, QString &error);
    void PrintScan();
    // Empties the store (the Clear command).
    void ClearScans();

Q_SIGNALS:
    // The main window closed: the program ends.
    void Closed();

protected:
    void closeEvent(QCloseEvent *event) override;
    bool event(QEvent *event) override;

private:
    void CreateReaderActions();

    QLabel *panels_[3] = {};
    TSplashScreen *splash_ = nullptr;
    bool closing_ = false;
};
