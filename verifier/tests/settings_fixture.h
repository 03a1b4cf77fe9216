// Settings folders in a temporary place: the user's configuration, data and
// documents folders, the shared folder and a program folder of its own.
#pragma once

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <ostream>

#include "settings.h"

// Failures show texts as texts.
inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

class SettingsFolders : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        qputenv("HOME", Path("home").toLocal8Bit());
        qputenv("XDG_CONFIG_HOME", Path("config").toLocal8Bit());
        qputenv("XDG_DATA_HOME", Path("data").toLocal8Bit());
        qputenv("XDG_RUNTIME_DIR", Path("runtime").toLocal8Bit());
        qputenv("QV_COMMON_APPDATA", Path("shared").toLocal8Bit());
        QDir().mkpath(Path("program"));
        QDir().mkpath(Path("runtime"));
        QFile::setPermissions(Path("runtime"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }

    QString Path(const char *relative) const { return dir_.filePath(QString::fromLatin1(relative)); }
    QString ProgramFolder() const { return Path("program") + u'/'; }

    // Settings located in the temporary folders.
    void Locate(TVerifierSettings &settings, TSettingsHost &host)
    {
        settings.ProgramFolder = ProgramFolder();
        settings.LocateSettingsFiles(host);
    }

    static void WriteFile(const QString &path, const QByteArray &content)
    {
        QDir().mkpath(path.section(u'/', 0, -2));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    static QByteArray ReadFile(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QTemporaryDir dir_;
};

// Records what the settings ask of the windows.
class RecordingHost : public TSettingsHost {
public:
    void ShowMessage(const QString &text) override { messages << text; }
    bool AskYesNo(const QString &text) override
    {
        questions << text;
        return answer;
    }
    void ApplyAveragingCount(int minimum, int position) override
    {
        averagingMinimum = minimum;
        averagingPosition = position;
    }
    int AverageOverRequest(int stored) override { return averageOverRequest < 0 ? stored : averageOverRequest; }
    void ConfigurePlugin(const QString &name) override { configured << name; }
    void SetEmailAvailable(bool available) override { emailAvailable = available; }

    QStringList messages, questions, configured;
    bool answer = false;
    int averagingMinimum = -1, averagingPosition = -1, averageOverRequest = -1;
    bool emailAvailable = false;
};
