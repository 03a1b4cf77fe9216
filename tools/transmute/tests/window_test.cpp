// The window's steps, as its buttons run them after their dialogs: open an
// old file, convert it, edit the memo, save the stored scan and open it
// again; the messages of the failures; and a picture of the window.
#include "Tessera.h"
#include "TransmuteMain.h"
#include "v1samples.h"

#include "qt_application.h"
#include "save_faults.h"

#include <kestrel.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <fstream>

namespace {

class Window : public ::testing::Test {
protected:
    void SetUp() override
    {
        qv_test::EnsureApplication("transmute_window_test");
        ASSERT_TRUE(dir.isValid());
        ASSERT_EQ(tessera_init(nullptr, nullptr, nullptr, nullptr, nullptr), 0);
        tessera_clear();
        form = std::make_unique<TTransmuteForm>(transmute);
        // Messages are recorded instead of shown in a box.
        transmute.ShowMessage = [this](const QString &m) { messages << m; };
    }
    QString Write(const char *name, const std::vector<uint8_t> &bytes) const
    {
        const QString path = dir.filePath(QString::fromLatin1(name));
        v1::WriteBytes(path.toStdString(), bytes);
        return path;
    }
    QTemporaryDir dir;
    TTransmute transmute;
    std::unique_ptr<TTransmuteForm> form;
    QStringList messages;
};

}  // namespace

// Open old, convert: the memo shows the lookup and job reference; edited
// lines go into the stored scan's extra block and come back with OpenNew.
TEST_F(Window, ConvertsStepByStep)
{
    EXPECT_EQ(form->Memo1->toPlainText(), QString());
    ASSERT_TRUE(transmute.OpenOld(Write("old.scn", v1::Version1(v1::OneScan()))));
    form->BOldToNew->click();
    EXPECT_EQ(form->Memo1->toPlainText(), QStringLiteral("Lookup=ABC\nJob Reference=J 12"));
    EXPECT_EQ(tessera_data()->count, 1);

    // SaveOld writes an opened version-1 file back as the bytes it came
    // from, converted or not.
    const QString again = dir.filePath(QStringLiteral("again.scn"));
    ASSERT_TRUE(transmute.SaveOld(again));
    QFile written(again);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const std::vector<uint8_t> expected = v1::Version1(v1::OneScan());
    EXPECT_EQ(written.readAll(),
              QByteArray(reinterpret_cast<const char *>(expected.data()), static_cast<qsizetype>(expected.size())));

    form->Memo1->setPlainText(QStringLiteral("Lookup=ABC\nJob Reference=J 12\nNote=\"quoted\", and more"));
    form->TakeMemo();
    const QString stored = dir.filePath(QStringLiteral("new.scn"));
    ASSERT_TRUE(transmute.SaveNew(stored));

    form->Memo1->clear();
    tessera_clear();
    ASSERT_TRUE(transmute.OpenNew(stored));
    form->ShowMemo();
    EXPECT_EQ(form->Memo1->toPlainText(), QStringLiteral("Lookup=ABC\nJob Reference=J 12\nNote=\"quoted\", and more"));
    EXPECT_EQ(tessera_data()->count, 1);

    // After a stored scan was opened, SaveOld writes its scans.
    const QString fromStored = dir.filePath(QStringLiteral("from-stored.scn"));
    ASSERT_TRUE(transmute.SaveOld(fromStored));
    TTransmute reader;
    ASSERT_TRUE(reader.AllResults.LoadFromFile(QFile::encodeName(fromStored).toStdString(), true));
    EXPECT_EQ(reader.AllResults.Header.Count, 1);
    EXPECT_EQ(CountedText(reader.AllResults.Scans[0].A.Decoded), v1::OneScan().scans[0].decoded);
    // Each save is confirmed with the file it went to.
    EXPECT_EQ(messages, (QStringList{QStringLiteral("The version-1 scan was saved as \"%1\".").arg(again),
                                     QStringLiteral("The stored scan was saved as \"%1\".").arg(stored),
                                     QStringLiteral("The version-1 scan was saved as \"%1\".").arg(fromStored)}));
}

// "Open Version-1 Scan..." given a stored scan names it for what it is: a
// whole one needs no conversion, one cut short is no readable stored scan
// (before, both were "already a stored scan in the current format"). The
// core reads it to tell them apart, into a store that holds nothing open,
// which stays empty.
TEST_F(Window, AStoredScanOpenedAsVersion1IsNamedForWhatItIs)
{
    ASSERT_TRUE(transmute.OpenOld(Write("old.scn", v1::Version1(v1::OneScan()))));
    ASSERT_TRUE(transmute.OldToNew());
    const QString stored = dir.filePath(QStringLiteral("stored.scn"));
    ASSERT_TRUE(transmute.SaveNew(stored));
    QFile file(stored);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    const QString cut = Write("cut.scn", std::vector<uint8_t>(bytes.begin(), bytes.begin() + bytes.size() / 2));
    tessera_clear();
    messages.clear();
    EXPECT_FALSE(transmute.OpenOld(stored));
    EXPECT_FALSE(transmute.OpenOld(cut));
    EXPECT_EQ(messages,
              (QStringList{QStringLiteral("The file \"%1\" is already a stored scan in the current format: it needs "
                                          "no conversion")
                               .arg(stored),
                           QStringLiteral("The file \"%1\" begins as a stored scan but is cut short or damaged: it "
                                          "is no readable stored scan, and there is nothing to convert")
                               .arg(cut)}));
    EXPECT_EQ(tessera_data()->count, 0);

    // With scans open the file is not read over them: it is named by how it
    // begins, the open scans kept.
    ASSERT_TRUE(transmute.OpenNew(stored));
    const int open = tessera_data()->count;
    messages.clear();
    EXPECT_FALSE(transmute.OpenOld(cut));
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains(QStringLiteral("begins as a stored scan in the current format")))
        << messages[0].toStdString();
    EXPECT_FALSE(messages[0].contains(QStringLiteral("already"))) << messages[0].toStdString();
    EXPECT_EQ(tessera_data()->count, open);
}

TEST_F(Window, FailuresAreShown)
{
    v1::File eleven = v1::OneScan();
    eleven.count = 11;
    EXPECT_FALSE(transmute.OpenOld(Write("eleven.scn", v1::Version1(eleven))));
    EXPECT_EQ(messages, QStringList{QStringLiteral("Invalid scan count: 11")});

    messages.clear();
    form->Memo1->setPlainText(QStringLiteral("kept"));
    EXPECT_FALSE(transmute.OpenNew(Write("not-stored.scn", {'x'})));
    form->ShowMemo();
    EXPECT_EQ(messages, QStringList{QStringLiteral("Tessera.LoadScan returns -2 (not a stored scan)")});
    EXPECT_EQ(form->Memo1->toPlainText(), QString());
    // Each code with its reason: the system's for a file that cannot be
    // opened, what the code says of the file else.
    messages.clear();
    std::vector<uint8_t> newer;
    for (const char c : std::string("!?\r\nQelvar Verifier Saved Scan\r\n"))
        newer.push_back(static_cast<uint8_t>(c));
    EXPECT_FALSE(transmute.OpenNew(dir.filePath(QStringLiteral("missing.scn"))));
    EXPECT_FALSE(transmute.OpenNew(Write("newer.scn", newer)));
    EXPECT_EQ(messages, (QStringList{QStringLiteral("Tessera.LoadScan returns -1 (No such file or directory)"),
                                     QStringLiteral("Tessera.LoadScan returns -3 (a stored scan of a newer version "
                                                    "of the software)")}));

    messages.clear();
    EXPECT_FALSE(form->BNewToOld->isVisibleTo(form.get()));
    form->BNewToOld->click();
    EXPECT_EQ(messages, QStringList{QStringLiteral(
                            "Sorry. Converting from version 2.0 to version 1.x scanfiles is not implemented")});

    // Nothing converted: the store has no scans and is not written.
    messages.clear();
    const QString target = dir.filePath(QStringLiteral("none.scn"));
    EXPECT_FALSE(transmute.SaveNew(target));
    EXPECT_EQ(messages,
              QStringList{QStringLiteral("Save of file \"%1\" failed (-101): there are no scans to save").arg(target)});
    EXPECT_FALSE(QFile::exists(target));
}

// A save onto a full disk, either kind, says which file and why (the
// system's reason, not only the core's code) and keeps the old file.
TEST_F(Window, SavesOntoAFullDiskSayWhy)
{
    const std::string full = QFile::encodeName(dir.filePath(QStringLiteral("full"))).toStdString();
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(full)));
    qvtest::FullDisk disk(full);
    if (!disk.Why().empty())
        GTEST_SKIP() << disk.Why();
    disk.Free();
    const std::string old(4096, 'o');
    const QString stored = QString::fromStdString(full + "/new.scn"),
                  version1 = QString::fromStdString(full + "/v1.scn");
    qvtest::PutFile(full + "/new.scn", old);
    qvtest::PutFile(full + "/v1.scn", old);
    disk.Fill();
    ASSERT_TRUE(transmute.OpenOld(Write("old.scn", v1::Version1(v1::OneScan()))));
    form->BOldToNew->click();
    EXPECT_FALSE(transmute.SaveNew(stored));
    EXPECT_FALSE(transmute.SaveOld(version1));
    EXPECT_EQ(messages,
              (QStringList{QStringLiteral("Save of file \"%1\" failed (-104): No space left on device").arg(stored),
                           QStringLiteral("Cannot write the file \"%1\": No space left on device").arg(version1)}));
    EXPECT_EQ(qvtest::FileBytes(full + "/new.scn"), old);
    EXPECT_EQ(qvtest::FileBytes(full + "/v1.scn"), old);
}

// "Save as Version 1" with nothing open says so and asks for no file;
// with scans open it asks for the file and writes it.
TEST_F(Window, SaveAsVersion1AsksForAFileOnlyWithScansToSave)
{
    QList<bool> asked;
    const QString target = dir.filePath(QStringLiteral("saved.scn"));
    form->AskFile = [&](const TTransmuteForm::TFileQuestion &question) {
        asked << question.Save;
        return target;
    };
    form->BSaveOld->click();
    EXPECT_TRUE(asked.isEmpty());
    EXPECT_EQ(messages,
              QStringList{QStringLiteral("There are no scans to save: open a version-1 scan or a stored scan first.")});
    EXPECT_FALSE(QFile::exists(target));

    // A stored scan that failed to open leaves nothing to save either.
    messages.clear();
    EXPECT_FALSE(transmute.OpenNew(Write("not-stored.scn", {'x'})));
    messages.clear();
    form->BSaveOld->click();
    EXPECT_TRUE(asked.isEmpty());
    EXPECT_EQ(messages.size(), 1);

    messages.clear();
    ASSERT_TRUE(transmute.OpenOld(Write("old.scn", v1::Version1(v1::OneScan()))));
    form->BSaveOld->click();
    EXPECT_EQ(asked, QList<bool>{true});
    EXPECT_EQ(messages, QStringList{QStringLiteral("The version-1 scan was saved as \"%1\".").arg(target)});
    EXPECT_TRUE(QFile::exists(target));
}

// The stored-scan dialogs start in the operator's Saved Scans folder (made
// for them) until a file was chosen, then in the folder of the file chosen
// last; the version-1 dialogs in the documents folder, then in the folder
// of the version-1 file chosen last. A folder that has gone since gives
// the first one again; never the working folder the program was started
// in.
TEST_F(Window, FileDialogsStartWhereTheirKindOfFileWasChosenLast)
{
    const QByteArray home = qgetenv("HOME");
    qputenv("HOME", QFile::encodeName(dir.filePath(QStringLiteral("home"))));
    const QString saved = dir.filePath(QStringLiteral("home/Documents/Saved Scans/"));
    const QString documents = dir.filePath(QStringLiteral("home/Documents"));
    const QString old = Write("old.scn", v1::Version1(v1::OneScan()));
    const QString elsewhere = dir.filePath(QStringLiteral("elsewhere"));
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    QString answer, folder;
    form->AskFile = [&](const TTransmuteForm::TFileQuestion &question) {
        folder = question.Start;
        return answer;
    };
    // Where the dialog of the button started; `chosen` empty cancels it.
    auto startOf = [&](QPushButton *button, const QString &chosen) {
        folder.clear();
        answer = chosen;
        button->click();
        return folder;
    };
    EXPECT_EQ(startOf(form->BOpenNew, QString()), saved);
    EXPECT_EQ(startOf(form->BOpenOld, old), documents);
    form->BOldToNew->click();
    EXPECT_EQ(startOf(form->BSaveNew, elsewhere + QStringLiteral("/new.scn")), dir.path());
    EXPECT_EQ(startOf(form->BSaveOld, QString()), dir.filePath(QStringLiteral("old.scn1")));
    EXPECT_EQ(startOf(form->BOpenNew, elsewhere + QStringLiteral("/new.scn")), elsewhere);
    EXPECT_EQ(startOf(form->BOpenOld, QString()), dir.path());
    EXPECT_EQ(messages, QStringList{QStringLiteral("The stored scan was saved as \"%1/new.scn\".").arg(elsewhere)});
    EXPECT_TRUE(QFileInfo(saved).isDir());

    ASSERT_TRUE(QDir(elsewhere).removeRecursively());
    EXPECT_EQ(form->DialogFolder(), saved);
    qputenv("HOME", home);
}

namespace {

// What a button's file dialog showed, answered with `file` (a name or a
// path) through the real dialog (offscreen).
struct TDialogSeen {
    QString folder, filter, proposed;
};
TDialogSeen AnswerDialog(QPushButton *button, const QString &file)
{
    TDialogSeen seen;
    QTimer answer;
    answer.setInterval(20);
    QObject::connect(&answer, &QTimer::timeout, [&] {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        answer.stop();
        seen.folder = dialog->directory().absolutePath();
        seen.filter = dialog->selectedNameFilter();
        seen.proposed = dialog->selectedFiles().value(0);
        dialog->selectFile(file);
        // Enter in the dialog, as the operator ends it.
        QMetaObject::invokeMethod(dialog, "accept");
    });
    answer.start();
    button->click();
    return seen;
}

}  // namespace

// "Save as Version 1..." through the real dialog: a file of the version-1
// kind, proposed under the name of the scan opened last, in the documents
// folder rather than among the saved scans that the verifier and Quarry
// read as stored scans; a name typed without an extension gets the kind's.
// Once it started in Saved Scans with the ".scn" filter and wrote the name
// as typed.
TEST_F(Window, Version1SavesProposeTheirOwnKindOutsideTheSavedScans)
{
    const QByteArray home = qgetenv("HOME");
    qputenv("HOME", QFile::encodeName(dir.filePath(QStringLiteral("home"))));
    const QString saved = dir.filePath(QStringLiteral("home/Documents/Saved Scans"));
    const QString documents = dir.filePath(QStringLiteral("home/Documents"));
    ASSERT_TRUE(QDir().mkpath(saved));
    ASSERT_TRUE(transmute.OpenOld(Write("old.scn", v1::Version1(v1::OneScan()))));
    ASSERT_TRUE(transmute.OldToNew());
    ASSERT_TRUE(transmute.SaveNew(saved + QStringLiteral("/label.scn")));
    const TDialogSeen opened = AnswerDialog(form->BOpenNew, saved + QStringLiteral("/label.scn"));
    EXPECT_EQ(opened.folder.toStdString(), saved.toStdString());

    const TDialogSeen seen = AnswerDialog(form->BSaveOld, QStringLiteral("label"));
    EXPECT_EQ(seen.folder.toStdString(), documents.toStdString());
    EXPECT_EQ(seen.filter.toStdString(), "Version-1 Scans (*.scn1)");
    EXPECT_EQ(seen.proposed.toStdString(), (documents + QStringLiteral("/label.scn1")).toStdString());
    const QString written = documents + QStringLiteral("/label.scn1");
    EXPECT_EQ(messages.value(messages.size() - 1).toStdString(),
              QStringLiteral("The version-1 scan was saved as \"%1\".").arg(written).toStdString());
    EXPECT_TRUE(IsVersion1SavedScan(written));
    EXPECT_FALSE(QFile::exists(documents + QStringLiteral("/label")));
    EXPECT_EQ(QDir(saved).entryList(QDir::Files).join(u'|').toStdString(), "label.scn");
    qputenv("HOME", home);
}

// The window as it opens; with QV_SHOT_FOLDER set, its picture is kept to
// look at (captions must not be cut).
TEST_F(Window, Picture)
{
    ASSERT_TRUE(transmute.OpenOld(Write("old.scn", v1::Version1(v1::OneScan()))));
    form->BOldToNew->click();
    form->show();
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Scan Conversion Utility"));
    EXPECT_EQ(form->size(), QSize(429, 240));
    // Captions an operator reads, not the buttons' names.
    QStringList captions;
    for (QPushButton *b : {form->BOpenOld, form->BOpenNew, form->BSaveOld, form->BSaveNew, form->BOldToNew})
        captions << b->text();
    EXPECT_EQ(captions, (QStringList{QStringLiteral("Open Version-1 Scan..."), QStringLiteral("Open Stored Scan..."),
                                     QStringLiteral("Save as Version 1..."), QStringLiteral("Save as Stored Scan..."),
                                     QStringLiteral("Convert to Stored Scan")}));
    for (QPushButton *b : {form->BOpenOld, form->BOpenNew, form->BSaveOld, form->BSaveNew, form->BOldToNew})
        EXPECT_GE(b->width(), b->sizeHint().width()) << b->text().toStdString();
    const QByteArray folder = qgetenv("QV_SHOT_FOLDER");
    if (!folder.isEmpty()) {
        EXPECT_TRUE(form->grab().save(QDir(QString::fromLocal8Bit(folder)).filePath(QStringLiteral("transmute.png"))));
    }
}
