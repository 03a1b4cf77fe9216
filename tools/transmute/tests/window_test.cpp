// The window's steps, as its buttons run them after their dialogs: open an
// old file, convert it, edit the memo, save the stored scan and open it
// again; the messages of the failures; and a picture of the window.
#include "TransmuteMain.h"
#include "v1samples.h"

#include "qt_application.h"

#include <kestrel.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>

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

} // namespace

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
    EXPECT_EQ(form->Memo1->toPlainText(),
              QStringLiteral("Lookup=ABC\nJob Reference=J 12\nNote=\"quoted\", and more"));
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
    EXPECT_EQ(messages, QStringList{QStringLiteral("Tessera.LoadScan returns -2")});
    EXPECT_EQ(form->Memo1->toPlainText(), QString());

    messages.clear();
    EXPECT_FALSE(form->BNewToOld->isVisibleTo(form.get()));
    form->BNewToOld->click();
    EXPECT_EQ(messages,
              QStringList{QStringLiteral("Sorry. Converting from version 2.0 to version 1.x scanfiles is not implemented")});

    // Nothing converted: the store has no scans and is not written.
    messages.clear();
    const QString target = dir.filePath(QStringLiteral("none.scn"));
    EXPECT_FALSE(transmute.SaveNew(target));
    EXPECT_EQ(messages,
              QStringList{QStringLiteral("Tessera.Save(%1) failed: -101 (there are no scans to save)").arg(target)});
    EXPECT_FALSE(QFile::exists(target));
}

// "Save as Version 1" with nothing open says so and asks for no file;
// with scans open it asks for the file and writes it.
TEST_F(Window, SaveAsVersion1AsksForAFileOnlyWithScansToSave)
{
    QList<bool> asked;
    const QString target = dir.filePath(QStringLiteral("saved.scn"));
    form->AskFile = [&](bool save) {
        asked << save;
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
