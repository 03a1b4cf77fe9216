/*
 * Holds the setup dialog's decisions apart from its widgets: checking, changing and accepting the
 * setup password, making sure folders exist and may be used, and small colour and browse-button
 * rules. Every question to the operator goes through TSetupPrompter, whose answers choose each
 * branch. A password change is written to the all-users settings file first. It reaches
 * settings.SetupPassword only after reading the file back shows the value.
 */
#include "setuprules.h"

#include <QFile>
#include <QFileInfo>

#include "IniFiles.h"
#include "SafeSave.h"
#include "TextFormat.h"
#include "settings.h"
#include "settingskeys.h"
#include "settingsstation.h"
#include "trust.h"

namespace {

const QString kCaption = QStringLiteral("Setup Password");

// Empty when written; otherwise why not.
QString WriteCommonPassword(TVerifierSettings &settings, const QString &stored)
{
    const TSettingsKey &password = SettingsKeyOf(TSpecialKey::SetupPassword);
    const QString section = password.SectionName(), key = password.KeyName();
    // An empty stored text deletes the key rather than writing an empty value.
    const QString why = WriteStationFile(settings.CommonIniPath, [&](TIniFile &common) {
        return stored.isEmpty() ? common.DeleteKey(section, key) : common.WriteString(section, key, stored);
    });
    if (!why.isEmpty())
        return why;
    // The file is read back: a write that did not reach it is a failure.
    if (TIniFile(settings.CommonIniPath).ReadString(section, key, QString()) != stored)
        return QStringLiteral("the file does not hold the value written");
    return {};
}

}  // namespace

bool CheckSetupPassword(const TSetupPassword &password, TSetupPrompter &prompter, const QString &prompt)
{
    if (!password.IsSet())
        return true;
    // Repeats until a matching text or Cancel, with no limit on the number of tries.
    for (;;) {
        QString typed;
        if (!prompter.AskPassword(QStringLiteral("Enter Setup Password"), prompt, typed))
            return false;
        if (password.Matches(typed))
            return true;
        prompter.Message(QStringLiteral("Incorrect Password for Setup"));
    }
}

void ChangeSetupPassword(TVerifierSettings &settings, QString &edit, TSetupPrompter &prompter)
{
    const TSetupPassword &current = settings.SetupPassword;
    QString oldText;
    QString newText;
    // There are three cases. If a password is set and the edit does not match it, the edit is
    // taken as the new password and the current one is asked for. If the edit matches, it is the
    // current password and the new one is asked for below. If no password is set, the edit is the
    // new one.
    if (current.IsSet() && !current.Matches(edit)) {
        if (!prompter.AskPassword(kCaption, QStringLiteral("Enter Current Password"), oldText))
            return;
        newText = edit;
    } else if (current.IsSet()) {
        oldText = edit;
    } else {
        newText = edit;
    }
    // With no password set, oldText is empty and Matches("") is true, so this check passes.
    if (!current.Matches(oldText)) {
        prompter.Message(QStringLiteral("Incorrect password!"));
        return;
    }
    if (newText.isEmpty()) {
        if (!prompter.AskPassword(kCaption, QStringLiteral("Enter New Setup Password"), newText)) {
            // Cancelling the new-password prompt puts the current password back in the edit.
            edit = oldText;
            return;
        }
    }
    // newText is still empty here only when the prompt above returned OK with an empty text, which
    // leads on to the removal offer below.
    if (!newText.isEmpty()) {
        QString confirmed;
        if (!prompter.AskPassword(kCaption, QStringLiteral("Confirm New Password"), confirmed))
            return;
        if (confirmed != newText) {
            prompter.Message(QStringLiteral("Confirm error - try again"));
            return;
        }
        const TSetupPassword fresh = TSetupPassword::FromPlain(newText);
        if (const QString why = WriteCommonPassword(settings, fresh.Stored()); !why.isEmpty()) {
            prompter.Message(
                Format(QStringLiteral("Cannot write new setup password to \"%s\": %s"), {settings.CommonIniPath, why}));
            return;
        }
        settings.SetupPassword = fresh;
        edit = newText;
        return;
    }
    if (!current.IsSet())
        return;
    if (!prompter.OkNo(QStringLiteral("Do you want to remove the Setup Password ?")))
        return;
    if (const QString why = WriteCommonPassword(settings, QString()); !why.isEmpty()) {
        prompter.Message(
            Format(QStringLiteral("Cannot remove password from \"%s\": %s"), {settings.CommonIniPath, why}));
        return;
    }
    settings.SetupPassword = TSetupPassword();
    edit.clear();
}

bool SetupPasswordAccepted(TVerifierSettings &settings, QString &edit, TSetupPrompter &prompter)
{
    // A matching edit passes at once; this includes no password together with an empty edit.
    if (settings.SetupPassword.Matches(edit))
        return true;
    if (!settings.SetupPassword.IsSet()) {
        // With no password yet and a nonempty edit, the edit is offered as a new password, and OK
        // proceeds whether or not that change completes.
        ChangeSetupPassword(settings, edit, prompter);
        return true;
    }
    return CheckSetupPassword(settings.SetupPassword, prompter, QStringLiteral("Enter Setup password"));
}

bool EnsureFolder(const QString &folder, const QString &what, TSetupPrompter &prompter, bool ownFiles)
{
    while (!QFileInfo(folder).isDir()) {
        switch (prompter.YesNoCancel(
            Format(QStringLiteral("%s: directory \"%s\" does not exist. Try to create it?"), {what, folder}))) {
        case TSetupPrompter::Yes:
            // A folder that cannot be made is asked about again.
            if (ownFiles)
                qvsave::MakeOwnFolders(QFile::encodeName(folder).toStdString(), 0755);
            else
                MakeFolderPath(folder);
            break;
        case TSetupPrompter::No: return true;
        case TSetupPrompter::Cancel: return false;
        }
    }
    // Another user's folder (one he made first in a shared folder): what
    // the programs write there would be his to read and replace.
    if (const QString refused = ForeignFolderRefusal(folder); !refused.isEmpty()) {
        prompter.Message(Format(QStringLiteral("%s: directory \"%s\" cannot be used: %s"), {what, folder, refused}));
        return false;
    }
    if (!ownFiles)
        return true;
    // Held by its handle while a file is written, the folder still cannot
    // keep the files once others may rename it, or them, away.
    const std::string exposed = qvsave::FolderExposure(QFile::encodeName(folder).toStdString());
    if (exposed.empty())
        return true;
    prompter.Message(Format(QStringLiteral("%s: directory \"%s\" cannot be used: %s"),
                            {what, folder, KeptFolderRefusal(QString::fromLocal8Bit(exposed.c_str()))}));
    return false;
}

uint32_t ColorRef(int red, int green, int blue)
{
    // Each argument is masked to its low byte: ColorRef(300, 0, 0) gives red 44 (0x2C).
    return static_cast<uint32_t>(red & 0xFF) | static_cast<uint32_t>(green & 0xFF) << 8
           | static_cast<uint32_t>(blue & 0xFF) << 16;
}

uint32_t PanelTextColour(uint32_t colour)
{
    const int red = static_cast<int>(colour & 0xFF);
    const int green = static_cast<int>(colour >> 8 & 0xFF);
    const int blue = static_cast<int>(colour >> 16 & 0xFF);
    // Adding 0x80 wraps within the channel through ColorRef's mask: 0x30 becomes 0xB0 and 0xC0
    // becomes 0x40.
    return ColorRef(red + 0x80, green + 0x80, blue + 0x80);
}

namespace {

// The extension with its dot, as the box shows it; empty without one.
QString Extension(const QString &file)
{
    const QString suffix = QFileInfo(file).suffix();
    // The suffix is what follows the last dot: "archive.tar.gz" gives ".gz".
    return suffix.isEmpty() ? QString() : u'.' + suffix;
}

}  // namespace

QString TemplateExtensionAfterBrowse(const QString &oldTemplate, const QString &newTemplate, const QString &extension)
{
    // The comparison ignores case. With old "a.rtf", new "b.htm" and the box showing ".RTF", the
    // result is ".htm"; a box showing ".txt" is kept.
    if (extension.isEmpty() || extension.compare(Extension(oldTemplate), Qt::CaseInsensitive) == 0)
        return Extension(newTemplate);
    return extension;
}

QString LogParametersAfterBrowse(const QString &oldCommand, const QString &newCommand, const QString &parameters)
{
    // Only file names are compared, so choosing the same program in another folder keeps the
    // parameters.
    if (QFileInfo(oldCommand).fileName().compare(QFileInfo(newCommand).fileName(), Qt::CaseInsensitive) != 0)
        return QStringLiteral("%s");
    return parameters;
}

QString DefaultCsvFile(const QString &fieldbookPath)
{
    // No separator is added, so fieldbookPath must already end with one to name a file inside that
    // folder.
    return fieldbookPath + QStringLiteral("autosave") + QStringLiteral(".csv");
}

bool FailOneMarginFor(int customPassFail)
{
    // Any value other than 1, not only 0, turns the setting on.
    return customPassFail != 1;
}
