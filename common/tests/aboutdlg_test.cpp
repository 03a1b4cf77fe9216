/*
 * Tests of the About box: the build-flags text, how TAboutBoxDlg fills a TAboutBox from version
 * information, and what Execute returns for each way of closing the modal box. The flags text and
 * version labels are checked as exact strings, the layout as fixed pixel sizes.
 */
#include "AboutDlg.h"

#include "qt_test_app.h"

#include <QPushButton>
#include <QTimer>

TEST(BuildFlagsText, ListsTheFlagsInTheirOrder)
{
    EXPECT_EQ(BuildFlagsText(0), QString());
    // Each name ends in a space and zero gives an empty text; 0x2 alone is Pre-release, as the
    // next test also shows, though the full set lists it fourth.
    EXPECT_EQ(BuildFlagsText(0x1), QStringLiteral("Build Flags: Debug "));
    EXPECT_EQ(BuildFlagsText(0x3F), QStringLiteral("Build Flags: Debug Inferred Patched Pre-release Private Special "));
    EXPECT_EQ(BuildFlagsText(0x22), QStringLiteral("Build Flags: Pre-release Special "));
}

TEST(TAboutBoxDlg, FillsTheBoxFromTheVersionInformation)
{
    TAboutBoxDlg dlg;
    dlg.ProductName = QStringLiteral("Qelvar Linear Verifier");
    dlg.Description = QStringLiteral("Linear barcode verification");
    TVersionInfo info;
    info.Present = true;
    info.ProductVersion = {2, 1, 0, 0};
    info.FileVersion = {2, 1, 5, 17};
    info.Flags = 0x2;
    info.Language = 0x0409;
    info.Copyright = QStringLiteral("(c) Qelvar");
    dlg.setVersionInfo(info);
    EXPECT_EQ(dlg.FileVersion(), QStringLiteral("2.1.5.17"));

    TAboutBox box;
    dlg.Fill(box);
    EXPECT_EQ(box.windowTitle(), QStringLiteral("About Qelvar Linear Verifier"));
    EXPECT_EQ(box.ProdName->text(), QStringLiteral("Qelvar Linear Verifier"));
    // Every value under its name, and the box wide enough for each line.
    EXPECT_EQ(box.ProdVers->text(), QStringLiteral("Product Version: 2.1.0.0"));
    EXPECT_EQ(box.FileVers->text(), QStringLiteral("File Version: 2.1.5.17"));
    // Language 0x0409 must come out as its full name.
    EXPECT_EQ(box.Language->text(), QStringLiteral("Language: English (United States)"));
    for (const QLabel *label : {box.ProdName, box.ProdVers, box.FileVers, box.Language, box.Flags, box.Copyright})
        EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()), label->width()) << label->text().toStdString();
    EXPECT_EQ(box.Flags->text(), QStringLiteral("Build Flags: Pre-release "));
    EXPECT_EQ(box.Copyright->text(), QStringLiteral("(c) Qelvar"));
    EXPECT_EQ(box.Description->text(), QStringLiteral("Linear barcode verification"));
    // Box size and OK button position are fixed pixel values; a layout change has to change these
    // too.
    EXPECT_EQ(box.size(), QSize(298, 281));
    EXPECT_EQ(box.OKButton->geometry(), QRect(208, 248, 75, 25));
}

TEST(TAboutBoxDlg, ShowsEmptyVersionLabelsWithoutVersionInformation)
{
    // Without version information the title falls back to the application display name; that name
    // stays set for later tests in the same process.
    QApplication::setApplicationDisplayName(QStringLiteral("Tovrin"));
    TAboutBoxDlg dlg;
    dlg.setVersionInfo(TVersionInfo());
    TAboutBox box;
    dlg.Fill(box);
    EXPECT_EQ(box.windowTitle(), QStringLiteral("About Tovrin"));
    EXPECT_TRUE(box.ProdVers->text().isEmpty());
    EXPECT_TRUE(box.FileVers->text().isEmpty());
    EXPECT_TRUE(box.Language->text().isEmpty());
    EXPECT_TRUE(box.Flags->text().isEmpty());
    EXPECT_TRUE(dlg.FileVersion().isEmpty());
}

TEST(TAboutBoxDlg, ExecuteReportsHowTheBoxWasClosed)
{
    TAboutBoxDlg dlg;
    auto close = [](bool ok) {
        // Queued before Execute so the timer fires only once the modal loop runs, when the box is
        // the active modal widget.
        QTimer::singleShot(0, [ok] {
            auto *box = qobject_cast<TAboutBox *>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            if (ok)
                box->OKButton->click();
            else
                box->reject();
        });
    };
    close(true);
    EXPECT_TRUE(dlg.Execute());
    close(false);
    EXPECT_FALSE(dlg.Execute());
}
