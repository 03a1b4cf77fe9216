// What the setup dialog decides, apart from its widgets: the setup
// password (check, change, the check made on OK), the folders that must
// exist, and the small rules of its buttons. The operator's answers come
// through a prompter so that tests give them without a screen.
#pragma once

#include <QString>

#include <cstdint>

class TVerifierSettings;
class TSetupPassword;

class TSetupPrompter {
public:
    enum TAnswer { Yes, No, Cancel };
    virtual ~TSetupPrompter() = default;
    // The password dialog with that caption and prompt, emptied first; true
    // for OK with the typed text in text.
    virtual bool AskPassword(const QString &caption, const QString &prompt, QString &text) = 0;
    virtual void Message(const QString &text) = 0;
    // Yes, No and Cancel.
    virtual TAnswer YesNoCancel(const QString &text) = 0;
    // OK and No; true for OK.
    virtual bool OkNo(const QString &text) = 0;
};

// True at once without a password; otherwise asks ("Enter Setup Password",
// prompt) until the text is the password (true) or the operator cancels
// (false), telling "Incorrect Password for Setup" after each wrong text.
bool CheckSetupPassword(const TSetupPassword &password, TSetupPrompter &prompter, const QString &prompt);

// "Change...": the password edit holds edit; a new password is written,
// hashed, to the all-users file's [Setup] Password, a removed one deleted
// from it. The edit ends holding the new password, the current one or
// nothing, as the change went.
void ChangeSetupPassword(TVerifierSettings &settings, QString &edit, TSetupPrompter &prompter);

// The password part of OK: false keeps the dialog open (on the Advanced
// page, at the password edit).
bool SetupPasswordAccepted(TVerifierSettings &settings, QString &edit, TSetupPrompter &prompter);

// A folder the settings need: while it is missing, ask whether to create
// it (with its missing parents). Yes creates and looks again; No accepts
// the missing folder; Cancel gives false, and the dialog goes back to the
// control that names the folder. A folder of another user's (root's
// excepted) is refused with the reason (false, as Cancel). With `ownFiles`
// (the folders of the scans and CSV lines, which hold the operator's files
// alone) the folders it makes are his alone (mode 755, whatever the
// umask), and a folder that another user could rename away or empty (it or
// one on its way can be written by others and lacks the sticky bit, or
// belongs to another user) is refused with the reason and the fix, as
// Runwatch refuses such a job root.
bool EnsureFolder(const QString &folder, const QString &what, TSetupPrompter &prompter, bool ownFiles = false);

// ---- colours: Windows colour values (0x00BBGGRR), one byte a channel ----
uint32_t ColorRef(int red, int green, int blue);
// The text shown on a colour panel: each channel moved half way round
// (plus 0x80, within the channel), so the text stands out from the panel.
uint32_t PanelTextColour(uint32_t colour);
// "Defaults": red, yellow and lime.
inline uint32_t DefaultFailColour() { return ColorRef(255, 0, 0); }
inline uint32_t DefaultWarnColour() { return ColorRef(255, 255, 0); }
inline uint32_t DefaultPassColour() { return ColorRef(0, 255, 0); }

// ---- the buttons' rules ----
// The output extension after a new report template was chosen: the new
// template's extension when the box is empty or still shows the old
// template's extension; otherwise what the operator typed.
QString TemplateExtensionAfterBrowse(const QString &oldTemplate, const QString &newTemplate,
                                     const QString &extension);
// The log command's parameters after a program was chosen: "%s" when it is
// another program (file names compared ignoring case), else as they were.
QString LogParametersAfterBrowse(const QString &oldCommand, const QString &newCommand, const QString &parameters);
// "Auto Save data to CSV" switched on with no file named: the data
// folder's "autosave.csv".
QString DefaultCsvFile(const QString &fieldbookPath);
// "Fail margins on single infringement" as the custom pass/fail display
// sets it: off for "Voduvu Retail Stores" (1), on for "Standard" (0).
bool FailOneMarginFor(int customPassFail);
