// The built "Fenwick.qmx" as hosts run it: its entries called by a console
// host (no window, the same answers), and tallyman's %runplugin% on stored
// GS1-128 scans of symbols that libzint encodes and the core decodes. The
// plug-in reads the real clock here, so the dates are made from today.
#include "qmx_loader.h"
#include "qt_application.h"
#include "scan_support.h"

#include <gtest/gtest.h>
#include <zint.h>

#include <QApplication>
#include <QDate>
#include <QDialog>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QProcess>
#include <QTemporaryDir>

#include <string>
#include <thread>

namespace {

void WriteFile(const QString &path, const QByteArray &content)
{
    QDir().mkpath(path.section(u'/', 0, -2));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
}

QByteArray Settings(const QString &data)
{
    return "[Fenwick]\r\nFilename=" + data.toUtf8() + "\r\n[ResFields]\r\nResult1=1\r\nResult2=1\r\n";
}

const QByteArray kItems = "09501101530003,Oat milk,14\r\n05012345678900,\"Cream, double\",3\r\n";

std::string Yymmdd(const QDate &date)
{
    return date.toString(QStringLiteral("yyMMdd")).toStdString();
}

TEST(FenwickEntries, ConsoleHostGetsTheAnswers)
{
    const qmxtest::QmxLibrary fenwick("Fenwick");
    ASSERT_TRUE(fenwick.has_classic());
    ASSERT_TRUE(fenwick.has_configure());
    EXPECT_FALSE(fenwick.has_extended());
    QTemporaryDir dir;
    WriteFile(dir.filePath(QStringLiteral("items.csv")), kItems);
    const std::string ini = dir.filePath(QStringLiteral("Fenwick.ini")).toStdString();
    WriteFile(QString::fromStdString(ini), Settings(dir.filePath(QStringLiteral("items.csv"))));
    EXPECT_EQ(fenwick.configure(0, ini.c_str()), 0);
    // No QApplication: the window is not shown, the call still answers.
    EXPECT_EQ(fenwick.configure(1, ini.c_str()), 0);
    EXPECT_EQ(fenwick.configure(3, ini.c_str()), -1);

    const QDate today = QDate::currentDate();
    const std::string oat = "\x80" "0109501101530003";
    struct Case {
        const char *what;
        int symbology;
        std::string data;
        int result;
        std::string description, output;
    };
    const Case cases[] = {
        {"deliverable", 4, oat + "15" + Yymmdd(today.addDays(20)), 1, "Delivery Date",
         "Oat milk Del. Date " + QLocale::system().toString(today.addDays(6), QLocale::ShortFormat).toStdString()},
        {"gone by", 4, oat + "15" + Yymmdd(today.addDays(13)), -1, "Delivery Date",
         "Oat milk Del. Date " + QLocale::system().toString(today.addDays(-1), QLocale::ShortFormat).toStdString()},
        // No date: a fail; the output stays as the host passed it.
        {"no date", 4, oat + "10LOT", -1, "Delivery Date", "stale"},
        {"not GS1", 4, "0109501101530003", 0, "host desc", "stale"},
        {"EAN-13", 0, oat, 0, "host desc", "stale"},
        // Only the symbology's low byte counts: 0x104 is Code 128, 0x100 EAN/UPC.
        {"high bytes", 0x104, oat + "15" + Yymmdd(today.addDays(20)), 1, "Delivery Date",
         "Oat milk Del. Date " + QLocale::system().toString(today.addDays(6), QLocale::ShortFormat).toStdString()},
        {"high bytes EAN", 0x100, oat, 0, "host desc", "stale"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const qmxtest::Call call = fenwick.classic(c.symbology, c.data, "host desc", "stale");
        EXPECT_EQ(call.result, c.result);
        EXPECT_EQ(call.description, c.description);
        EXPECT_EQ(call.output, c.output);
    }
    // Reset from the host: nothing to ask, the settings go back to the
    // defaults at once (no data file: not found).
    EXPECT_EQ(fenwick.configure(2, ini.c_str()), 0);
    const qmxtest::Call after = fenwick.classic(4, oat + "15" + Yymmdd(today.addDays(20)));
    EXPECT_EQ(after.result, -1);
    EXPECT_EQ(after.output, "Not Found");
}

QDialog *Window()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->objectName() == QStringLiteral("TDisplayDateForm") && w->isVisible())
            return static_cast<QDialog *>(w);
    return nullptr;
}

QString Page(QDialog *window)
{
    const QTabWidget *pages = window->findChild<QTabWidget *>();
    return pages ? pages->tabText(pages->currentIndex()) : QString();
}

TEST(FenwickEntries, GuiHostGetsTheWindowOnItsOwnThreadOnly)
{
    qv_test::EnsureApplication("fenwick_host_tests");
    const qmxtest::QmxLibrary fenwick("Fenwick");
    QTemporaryDir dir;
    WriteFile(dir.filePath(QStringLiteral("items.csv")), kItems);
    const QString ini = dir.filePath(QStringLiteral("Fenwick.ini"));
    WriteFile(ini, Settings(dir.filePath(QStringLiteral("items.csv"))));
    ASSERT_EQ(fenwick.configure(0, ini.toUtf8().constData()), 0);
    const std::string data = "\x80" "0109501101530003" "15" + Yymmdd(QDate::currentDate().addDays(20));

    // A worker thread of the GUI host: the answer without a window.
    qmxtest::Call worker;
    std::thread([&] { worker = fenwick.classic(4, data, "", "", 1); }).join();
    EXPECT_EQ(worker.result, 1);
    EXPECT_EQ(Window(), nullptr);

    // The host's configure command: the window on its Configure page until
    // the operator closes it; OK writes the settings.
    QString page;
    QTimer::singleShot(0, [&] {
        QDialog *window = Window();
        ASSERT_NE(window, nullptr);
        page = Page(window);
        for (QPushButton *b : window->findChildren<QPushButton *>())
            if (b->text() == QStringLiteral("OK"))
                b->click();
    });
    EXPECT_EQ(fenwick.configure(1, ini.toUtf8().constData()), 0);
    EXPECT_EQ(page, QStringLiteral("Configure"));
    QFile saved(ini);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_TRUE(saved.readAll().contains("MaxDelDays=0"));

    // A call with display on the GUI thread shows the result's page.
    const qmxtest::Call shown = fenwick.classic(4, data, "", "", 1);
    EXPECT_EQ(shown.result, 1);
    QDialog *window = Window();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(Page(window), QStringLiteral("Results"));
}

// A stored scan of a GS1-128 symbol that libzint encodes from these element
// strings (in its bracket notation).
void StoreScan(const std::string &elements, const std::string &file)
{
    ASSERT_EQ(scan_support::start_core(), 0);
    ASSERT_EQ(tessera_thaw(), 0);
    const qv::render::Symbol symbol = scan_support::encode(BARCODE_GS1_128, elements);
    scan_support::scan_params s;
    s.samples = 0;
    ASSERT_EQ(scan_support::scan(scan_support::render(scan_support::run_lengths(symbol.rows.back().modules), s)), 0);
    ASSERT_EQ(tessera_data()->count, 1);
    ASSERT_EQ(tessera_save(file.c_str(), 0, nullptr), 0);
}

TEST(FenwickInTallyman, RunPluginOnStoredGs128Scans)
{
    QTemporaryDir home;
    WriteFile(home.filePath(QStringLiteral("items.csv")), kItems);
    WriteFile(home.filePath(QStringLiteral(".config/Qelvar/Verifier/Fenwick.ini")),
              Settings(home.filePath(QStringLiteral("items.csv"))));
    WriteFile(home.filePath(QStringLiteral("t.txt")),
              "%runplugin Fenwick%%Plugin_Desc_Fenwick%|%Plugin_Output_Fenwick%|%Plugin_Result_Fenwick%\n");
    // tallyman runs in UTC with the C locale: today and the short date form
    // are the same there.
    const QDate today = QDateTime::currentDateTimeUtc().date();
    const auto shown = [](const QDate &date) { return QLocale::c().toString(date, QLocale::ShortFormat).toStdString(); };
    struct Case {
        const char *what;
        std::string elements;
        std::string report;
    };
    const Case cases[] = {
        {"+20/14", "[01]09501101530003[15]" + Yymmdd(today.addDays(20)),
         "Delivery Date|Oat milk Del. Date " + shown(today.addDays(6)) + "|Pass"},
        {"delivery today", "[01]09501101530003[15]" + Yymmdd(today.addDays(14)),
         "Delivery Date|Oat milk Del. Date " + shown(today) + "|Pass"},
        {"yesterday", "[01]09501101530003[15]" + Yymmdd(today.addDays(13)),
         "Delivery Date|Oat milk Del. Date " + shown(today.addDays(-1)) + "|Fail"},
        // A variable-length lot before the date: the FNC1 separator ends it.
        {"after lot", "[01]05012345678900[10]A1[15]" + Yymmdd(today.addDays(3)),
         "Delivery Date|Cream, double Del. Date " + shown(today) + "|Pass"},
        {"no date", "[01]09501101530003[17]" + Yymmdd(today.addDays(20)), "Delivery Date||Fail"},
        {"not found", "[01]09501101530010[15]" + Yymmdd(today.addDays(20)), "Delivery Date|Not Found|Fail"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string scan = home.filePath(QStringLiteral("gs1.scn")).toStdString();
        ASSERT_NO_FATAL_FAILURE(StoreScan(c.elements, scan));
        QProcess tallyman;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), home.path());
        env.remove(QStringLiteral("XDG_CONFIG_HOME"));
        env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
        env.insert(QStringLiteral("TZ"), QStringLiteral("UTC"));
        tallyman.setProcessEnvironment(env);
        tallyman.setWorkingDirectory(home.path());
        tallyman.start(QStringLiteral(TALLYMAN_EXE),
                       {QStringLiteral("-t"), home.filePath(QStringLiteral("t.txt")), QString::fromStdString(scan)});
        ASSERT_TRUE(tallyman.waitForFinished(60000));
        EXPECT_EQ(tallyman.exitCode(), 0) << tallyman.readAllStandardError().toStdString();
        EXPECT_EQ(tallyman.readAllStandardOutput().toStdString(), c.report);
    }
}

}  // namespace
