// Tovrin's settings: the values of the setup dialog, kept in Tovrin.ini in
// the per-user settings folder. The accessors apply the fixed overrides of
// the Box Code and Microcode types.
#pragma once

#include <QString>

#include <memory>

#include "pharmacode.h"

class TIniFile;

struct TTovrinSettingsValues {
    int CodeType = pharma::kStandard;
    bool Automatic = true;
    int ColouredBarCount = 0;
    bool PromptForReference = false;
    bool ShowPrintPreview = false;
    QString CalibLogFile;
    bool WarnIfNotCalibrated = true;
    bool NoCreateTestFile = false;
    int MinMargin = 3000;
    int MaxBar = 4500;
    int MinSpace = 500;
    int ZeroThresh = 800;
    int ThreshRising = 40;
    int ThreshFalling = 40;
    int MaxAutoWide = 3;
    bool AllowColouredNarrow = false;
    bool AllowWiderNarrowSpace = false;
    int ShortestCode = 3;
    bool DecodeNegatives = false;
};

class TTovrinSettings {
public:
    // The settings file: UserSettingsFolder() + "Tovrin.ini".
    static QString DefaultFileName();
    static QString DefaultCalibLogFile();
    static QString DefaultLookupFile();

    explicit TTovrinSettings(const QString &fileName = DefaultFileName());
    ~TTovrinSettings();

    const QString &FileName() const;
    // Every key from the file (defaults for missing ones), values limited to
    // their controls' ranges.
    void Read();
    // Every key to the file, in one write; false when it could not be
    // written, with *error naming the file and why (the file keeps what it
    // held).
    bool Write(QString *error = nullptr);

    TTovrinSettingsValues Values;

    // Accessors with the code types' overrides.
    int CodeType() const { return Values.CodeType; }
    int MinSpace() const;
    int ZeroThresh() const;
    int ColouredBarCount() const { return Values.ColouredBarCount < 0 ? 0 : Values.ColouredBarCount; }
    pharma::DecodeSettings Decode() const;
    pharma::DigitiserThresholds Thresholds() const { return {Values.ThreshRising, Values.ThreshFalling}; }

    // Direct access for the product list (section "Lookup").
    QString ReadSetting(const QString &section, const QString &key, const QString &defaultValue) const;
    bool WriteSetting(const QString &section, const QString &key, const QString &value);

private:
    std::unique_ptr<TIniFile> ini_;
};
