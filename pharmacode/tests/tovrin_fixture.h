// Test support: a private settings folder per test, and pharmacodes that
// libzint encodes, read by the simulated reader as Tovrin reads them.
#pragma once

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <cstdlib>
#include <vector>

#include "reader.h"
#include "tovrinreader.h"
#include "tovrinscan.h"
#include "tovrinsettings.h"

// XDG folders inside a temporary folder for the life of the test.
class TovrinFolders : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.filePath(QStringLiteral("config"))));
        qputenv("XDG_DATA_HOME", QFile::encodeName(dir.filePath(QStringLiteral("data"))));
        qputenv("QV_COMMON_APPDATA", QFile::encodeName(dir.filePath(QStringLiteral("common"))));
        QDir().mkpath(dir.filePath(QStringLiteral("config")));
    }
    QString Path(const QString &name) const { return dir.filePath(name); }
    static void Write(const QString &path, const QByteArray &text)
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    QTemporaryDir dir;
};

// A simulated pharmacode reader described by a Reader.ini, and the scans it
// delivers through Tovrin's reader control.
struct SimulatedPharmaReader {
    explicit SimulatedPharmaReader(const QString &iniPath, const QByteArray &section)
    {
        QFile f(iniPath);
        if (f.open(QIODevice::WriteOnly))
            f.write("[P]\nScenario=pharmacode\nScanInterval=0\nCalibration=good\n" + section);
        f.close();
        qputenv("QV_READER_SIM", QFile::encodeName(iniPath));
        control.WarnIfNotCalibrated = false;
        control.OnScan = [this](const uint8_t *samples, int count) { scans.emplace_back(samples, samples + count); };
        control.OnMessage = [this](const QString &text) { messages << text; };
    }
    ~SimulatedPharmaReader()
    {
        control.Stop();
        qunsetenv("QV_READER_SIM");
    }
    bool Start() { return control.EnumerateReaders() > 0 && control.ActivateReader(-1) == 0; }
    // One scan through the engine with the settings.
    bool Scan(TTovrinScan &scan, const TTovrinSettings &settings)
    {
        scans.clear();
        if (reader_getscan() != 0 || scans.empty())
            return false;
        scan.reader = control.Reader();
        ProcessScan(scan, scans.back().data(), static_cast<int>(scans.back().size()), settings.Decode(),
                    settings.Thresholds());
        return true;
    }
    TTovrinReader control;
    std::vector<std::vector<uint8_t>> scans;
    QStringList messages;
};
