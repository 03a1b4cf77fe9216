// The about box of the programs, built in code from the program's version
// information.
#pragma once

#include <QDialog>
#include <QFont>
#include <QFrame>
#include <QLabel>
#include <QObject>
#include <QString>

#include <array>
#include <cstdint>
#include <functional>

class QPushButton;

// What a program's version resource said on Windows; on Linux the build
// gives it (QV_VERSION_TEXT; Debug flag in builds without NDEBUG).
struct TVersionInfo {
    bool Present = false;
    std::array<int, 4> ProductVersion{};
    std::array<int, 4> FileVersion{};
    uint32_t Flags = 0;     // file flags masked by the flags mask
    uint16_t Language = 0;  // language of the first translation entry
    QString Copyright;      // "LegalCopyright" of that translation
};

TVersionInfo OwnVersionInfo();

// "" without flags, else "Build Flags: " and "Debug " (0x1), "Inferred "
// (0x10), "Patched " (0x4), "Pre-release " (0x2), "Private " (0x8),
// "Special " (0x20) for the flags set, in this order.
QString BuildFlagsText(uint32_t flags);

// The name of a Windows language identifier (0x0409 "English (United
// States)"); empty when unknown.
QString LanguageName(uint16_t language);

class TAboutBox : public QDialog {
    Q_OBJECT
public:
    explicit TAboutBox(QWidget *parent = nullptr);

    QFrame *MainPanel;
    QLabel *ProgIcon;
    QLabel *ProdName;
    QLabel *ProdVers;
    QLabel *FileVers;
    QLabel *Language;
    QLabel *Flags;
    QLabel *Copyright;
    QLabel *Description;
    QLabel *Comments;
    QFrame *HiddenPanel;
    QPushButton *OKButton;

    std::function<void()> OnIconClick;
    std::function<void()> OnEasterEgg;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool iconDraggable_ = false;
};

class TAboutBoxDlg : public QObject {
    Q_OBJECT
public:
    explicit TAboutBoxDlg(QObject *parent = nullptr);

    QString ProductName;
    QString Description;
    QString Comments;
    QFont Font;
    std::function<void()> OnIconClick;
    std::function<void()> OnEasterEgg;

    // "%d.%d.%d.%d" of the file version; empty without version information.
    QString FileVersion() const;

    // Replaces the version information read at creation.
    void setVersionInfo(const TVersionInfo &info) { info_ = info; }
    const TVersionInfo &versionInfo() const { return info_; }

    // Fills a box with the texts Execute shows.
    void Fill(TAboutBox &box) const;

    // Shows the about box modally; true when it was closed with OK.
    bool Execute(QWidget *parent = nullptr);

private:
    TVersionInfo info_;
};
