// A Verifier.ini that an editor saved as Unicode, as the built verifier
// meets it from its start to its end: saved as UTF-16 (either byte order)
// or with a UTF-8 byte-order mark, every section of it is read, and the
// file written at the end stays in its encoding, whole, with what was read;
// one with letters that Windows-1252 lacks is named on standard error and
// left as it is.
#include <QElapsedTimer>
#include <QFileInfo>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QThread>

#include <csignal>

#include "settings_fixture.h"
#include "verifier_child.h"

namespace {

class UnicodeSettings : public SettingsFolders {
protected:
    QString IniPath() const { return Path("config/Qelvar/Verifier/Verifier.ini"); }

    // The program started on the file and ended by SIGTERM (which ends it
    // as Exit does) once it runs.
    VerifierRun StartAndEnd()
    {
        const QString running = Path("runtime") + QStringLiteral("/QelvarVerifierMutex");
        return RunVerifier({QStringLiteral("/S3")}, {}, 30000, [&](QProcess &process) {
            QElapsedTimer started;
            started.start();
            while (!QFileInfo::exists(running) && started.elapsed() < 30000)
                QThread::msleep(20);
            QThread::msleep(1000);
            kill(static_cast<pid_t>(process.processId()), SIGTERM);
        });
    }
};

TEST_F(UnicodeSettings, TheVerifierReadsThemWholeAndWritesThemBackInTheirEncoding)
{
    const QString text = QStringLiteral("[Application]\r\nScanUpTo=3\r\nAutoSaveData=0\r\n[Preferences]\r\n"
                                        "PrintHeader=Qualit\u00e4tsbericht\r\n[Email]\r\n"
                                        "SMTPServer=mail.plant.example\r\nFromAddress=line4@plant.example\r\n");
    const struct {
        const char *name;
        QStringConverter::Encoding encoding;
        QByteArray mark;
    } forms[] = {
        {"UTF-16", QStringConverter::Utf16LE, "\xFF\xFE"},
        {"UTF-16 big-endian", QStringConverter::Utf16BE, "\xFE\xFF"},
        {"UTF-8 with a byte-order mark", QStringConverter::Utf8, "\xEF\xBB\xBF"},
    };
    for (const auto &form : forms) {
        SCOPED_TRACE(form.name);
        QStringEncoder encode(form.encoding, QStringConverter::Flag::WriteBom);
        WriteFile(IniPath(), encode(text));
        const VerifierRun run = StartAndEnd();
        ASSERT_TRUE(run.finished);
        EXPECT_EQ(run.exitCode, 0) << run.errors.toStdString();
        const QByteArray bytes = ReadFile(IniPath());
        EXPECT_TRUE(bytes.startsWith(form.mark));
        QStringDecoder decode(form.encoding);
        const QString written = decode(bytes);
        EXPECT_FALSE(decode.hasError());
        // What was read is what is written, in one section each; the keys
        // the verifier adds at its end are there too.
        EXPECT_EQ(written.count(QStringLiteral("[Application]")), 1) << written.toStdString();
        for (const char *line : {"ScanUpTo=3\r\n", "PrintHeader=Qualit\u00e4tsbericht\r\n",
                                 "SMTPServer=mail.plant.example\r\n", "PassGrade=1.45\r\n"})
            EXPECT_TRUE(written.contains(QString::fromUtf8(line))) << line;
    }

    QStringEncoder encode(QStringConverter::Utf16LE, QStringConverter::Flag::WriteBom);
    const QByteArray lacking = encode(QStringLiteral("[Application]\r\nScanUpTo=3\r\n[Preferences]\r\n"
                                                     "PrintHeader=\u0141\u00f3d\u017a\r\n"));
    WriteFile(IniPath(), lacking);
    const VerifierRun run = StartAndEnd();
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 0) << run.errors.toStdString();
    EXPECT_EQ(ReadFile(IniPath()), lacking);
    const QString reason = QStringLiteral("Settings file \"%1\" not read: it is UTF-16 text, and line 4 holds letters "
                                          "that Windows-1252 lacks (\u0141, \u017a)")
                               .arg(IniPath());
    EXPECT_EQ(run.errors.count(reason + u'\n'), 2) << run.errors.toStdString();
}

}  // namespace
