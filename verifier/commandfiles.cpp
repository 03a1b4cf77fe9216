// The main window's scan files: loading a file into the store, the
// automatic save (and print) after each complete code, and printing; and
// what the scan session's operations ask of the window.
#include "ScanUtils.h"
#include "TextFormat.h"
#include "commandform.h"
#include "printing.h"
#include "scancsv.h"
#include "scanfiles.h"
#include "scanprompter.h"
#include "scanroad.h"
#include "scansession.h"
#include "settings.h"
#include "unsavedsets.h"

bool TCommandForm::PrintScan()
{
    return PrintScanDocuments(services_);
}

void TCommandForm::AutoSave()
{
    session_.AutoSave(services_.Settings(), *this);
}

void TCommandForm::KeepUnsavedScans()
{
    const polyscan *store = tessera_data();
    if (!session_.ScansUnsaved() || !store)
        return;
    const QString code = store->views ? CountedTextToVisible(store->views[0].text, false) : QString();
    const QString were = store->count == 1 ? QStringLiteral("was") : QStringLiteral("were");
    const QString scans =
        Format(QStringLiteral("Ended by signal %s: %s of \"%s\" %s"), {endedBy_, ScansText(store->count), code, were});
    // Nobody may be there (a logout ends a run nobody attends): the set is
    // kept as such a run keeps it, where auto-save saves, else among the
    // unsaved sets.
    QString text;
    if (KeepUnsavedScansUnasked()) {
        const QString file = session_.AutoSavedFile();
        text = file.startsWith(UnsavedSetsFolder()) ? Format(QStringLiteral("%s not saved; kept in %s"), {scans, file})
                                                    : Format(QStringLiteral("%s auto-saved to %s"), {scans, file});
    } else {
        QString why = PanelText(1);
        why.remove(QStringLiteral("Scans not saved stay: "));
        text = Format(QStringLiteral("%s not saved: %s"), {scans, why});
    }
    TUnattendedPrompter().Message(text);
}

// ---- what the session's operations ask of the window ----

void TCommandForm::ShowProgress(const QString &text)
{
    SetStatusPanel(text);
}

void TCommandForm::TellOperator(const QString &text)
{
    ScanPrompter().Message(text);
}

QString TCommandForm::ChooseAutoSaveFile()
{
    // Nobody is there to answer a Save As: the name is the one it offers.
    return NobodyAttends() ? autoSave_.ChooseUnasked(tessera_data(), services_.Settings())
                           : autoSave_.Choose(tessera_data(), services_.Settings());
}

QString TCommandForm::KeepSetAutoSaveRefused()
{
    if (!NobodyAttends())
        return {};
    QStringList why;
    const QString kept = KeepInUnsavedFolder(why);
    QString told = kept.isEmpty() ? QStringLiteral("Scans not saved stay: ") + why.join(u' ')
                                  : Format(QStringLiteral("Scans auto-save could not take are kept as %s"), {kept});
    if (!keptLowNote_.isEmpty()) {
        told += QStringLiteral(". ") + keptLowNote_;
        keptLowNote_.clear();
    }
    TellNobodyAttends(told);
    return kept;
}

bool TCommandForm::SaveScanFile(const QString &file, bool runLogCommand)
{
    return autoSave_.Save(services_, file, runLogCommand);
}

void TCommandForm::WriteCsvLine(const QString &csvFile, const QString &scanFile)
{
    WriteScanCSV(services_, csvFile, scanFile);
}

void TCommandForm::ShowInfo(const QString &text)
{
    SetInfoPanel(text);
}

bool TCommandForm::PrintScans()
{
    return PrintScan();
}

bool TCommandForm::LoadScan(const QString &file, QString &error)
{
    return session_.LoadScan(file, error, ConverterProgram, !Unattended, *this);
}
