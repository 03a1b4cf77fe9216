#include "configure.h"

#include <QApplication>
#include <QMessageBox>

#include "commandform.h"
#include "forms.h"
#include "helprouting.h"
#include "pluginhost.h"

TConfigureDlg::TConfigureDlg(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("ConfigureDlg"));
    setWindowTitle(QStringLiteral("Setup"));
    SetHelpKeyword(this, QStringLiteral("setup.html#general"));
    Settings.LocateSettingsFiles(*this);
    // The plug-ins are found here, before the settings that enable them.
    LoadPlugins(Settings, Settings.ProgramFolder);
    Settings.LoadConfig(*this, true);
}

TConfigureDlg::~TConfigureDlg()
{
    Settings.SaveConfig(*this);
}

void TConfigureDlg::ShowMessage(const QString &text)
{
    QMessageBox box(QMessageBox::NoIcon, QApplication::applicationName(), text, QMessageBox::Ok);
    box.exec();
}

bool TConfigureDlg::AskYesNo(const QString &text)
{
    return QMessageBox::warning(nullptr, QApplication::applicationName(), text, QMessageBox::Yes | QMessageBox::No) ==
           QMessageBox::Yes;
}

void TConfigureDlg::ApplyAveragingCount(int minimum, int position)
{
    if (CommandForm)
        CommandForm->SetAveragingCount(minimum, position);
}

int TConfigureDlg::AverageOverRequest(int stored)
{
    return CommandForm ? CommandForm->AverageOverRequest : stored;
}

void TConfigureDlg::SetEmailAvailable(bool available)
{
    emailAvailable_ = available;
}

void TConfigureDlg::ConfigurePlugin(const QString &name)
{
    ::ConfigurePlugin(Settings, name, pcaLoadSettings);
}
