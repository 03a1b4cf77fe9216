// TConfigureDlg: the setup dialog. It holds the verifier's settings for
// the whole run: it finds and reads the settings files when it is created
// and writes them when it is destroyed. Every other window reads the
// settings from its Settings member.
#pragma once

#include <QDialog>

#include "settings.h"

class TConfigureDlg : public QDialog, public TSettingsHost {
    Q_OBJECT
public:
    explicit TConfigureDlg(QWidget *parent = nullptr);
    ~TConfigureDlg() override;

    TVerifierSettings Settings;

    // Answers for the settings.
    void ShowMessage(const QString &text) override;
    bool AskYesNo(const QString &text) override;
    void ApplyAveragingCount(int minimum, int position) override;
    int AverageOverRequest(int stored) override;
    void SetEmailAvailable(bool available) override;
    // An enabled plug-in loads its settings.
    void ConfigurePlugin(const QString &name) override;
    bool EmailAvailable() const { return emailAvailable_; }

private:
    bool emailAvailable_ = false;
};
