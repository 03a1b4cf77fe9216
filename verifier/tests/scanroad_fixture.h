// The road of a scan as the tests drive it: the forms of the verifier, the
// simulated reader with a calibrated or uncalibrated record, the real core,
// samples of a libzint symbol through the reader scan callback, and a
// prompter that records every message and question.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QDateTime>
#include <QMessageBox>
#include <QPushButton>

#include "commandform.h"
#include "configure.h"
#include "decodefail.h"
#include "pluginresults.h"
#include "reader_sim.h"
#include "readerinfo.h"
#include "scanroad.h"
#include "scansession.h"
#include "settings.h"
#include "settings_fixture.h"
#include "symbol_render.h"
#include "verifier_program.h"
#include "verifier_scans.h"

struct RecordingPrompter : TScanPrompter {
    QStringList messages, questions;
    bool answer = true;
    QString manualCode;
    int manualSymbology = -1;
    void Message(const QString &text) override { messages << text; }
    bool OkCancel(const QString &text) override { questions << text; return answer; }
    bool Warning(const QString &text, bool yesNo) override { questions << text; return yesNo && answer; }
    bool Question(const QString &text) override { questions << text; return answer; }
    bool Confirm(const QString &text) override { questions << text; return answer; }
    TAnswer threeWay = TAnswer::Cancel;
    TAnswer YesNoCancel(const QString &text) override
    {
        questions << text;
        return threeWay;
    }
    bool DecodeFailEntry(TDecodeFailDlg &dialog) override
    {
        dialog.Prefill(manualCode, manualSymbology);
        return dialog.OKBtn->isEnabled() && answer;
    }
};

class ScanRoadFixture : public SettingsFolders {
protected:
    void StartWith(bool calibrated, uint16_t serial = 0x1234)
    {
        ASSERT_NO_FATAL_FAILURE(verifier_scans::StartVerifier(prompter, Record(calibrated, serial)));
    }
    void TearDown() override { verifier_scans::StopVerifier(); }
    // Another reader takes the active one's place.
    void SwitchReader(uint16_t serial) { verifier_scans::UseReader(Record(true, serial)); }
    // A scan the reader makes by itself (a line's, nobody attending it).
    void Scan(const char *data = "5901234123457", double xUm = 330) { verifier_scans::ScanEan(data, xUm); }
    // A scan the operator asked for (Get Scan).
    void AskedScan(const char *data = "5901234123457")
    {
        const TAskedForScan asked;
        Scan(data);
    }
    static reader_record Record(bool calibrated, uint16_t serial) { return verifier_scans::ReaderRecord(calibrated, serial); }
    int Count() { return tessera_data()->count; }
    // A plug-in that answers each code with a box of its own, as isbn does.
    static void AnswerCodesWithABox()
    {
        TVerifierSettings &settings = Program().Settings();
        settings.PluginNames = {QStringLiteral("Box")};
        settings.PluginEnabled.insert(QStringLiteral("Box"), true);
        Program().Session().PluginResults().Runner = [](const QString &, const QByteArray &, int, bool,
                                                        const TPluginRun &) {
            QMessageBox::information(nullptr, QStringLiteral("Box"), QStringLiteral("The code is a book's."));
            return TPluginRun{1, QStringLiteral("Box"), QStringLiteral("a book")};
        };
    }
    RecordingPrompter prompter;
};
