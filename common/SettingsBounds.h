// Values of a settings file read within the range its settings window
// allows. The plug-ins' files may come from the folder all users share,
// where another operator may have written them: a value outside the range
// (a FixedL of 10^8, a text longer than an edit box holds) is refused, the
// default stands, and the reason is kept for the plug-in to say once.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

class TIniFile;

class TBoundedSettings {
public:
    // What a settings window's edit box holds (a line edit's own limit).
    static constexpr int kTextMax = 32767;

    explicit TBoundedSettings(const TIniFile &ini) : ini_(ini) {}

    const TIniFile &Ini() const { return ini_; }

    // The value when it lies in min..max; otherwise the default, and a
    // refusal. A value that is no number reads as the default, as ever.
    int Integer(const QString &section, const QString &key, int defaultValue, int min, int max);
    // The text when it holds at most maxLength characters; otherwise the
    // default, and a refusal.
    QByteArray Raw(const QString &section, const QString &key, const QByteArray &defaultValue,
                   int maxLength = kTextMax);
    QString Text(const QString &section, const QString &key, const QString &defaultValue, int maxLength = kTextMax);
    // Flags are 0 or 1 whatever the file holds.
    bool Flag(const QString &section, const QString &key, bool defaultValue) const;

    // Adds a refusal that a caller judged itself (a count over its limit).
    // The first kListed are kept word for word, the others only counted: a
    // file of a million bad keys makes no message of a million lines.
    static constexpr int kListed = 20;
    void Refuse(const QString &reason);
    // One line a refused value, e.g. "[Parsing.EAN] FixedL=100000000 refused:
    // the settings allow 0 to 48; 0 is used".
    const QStringList &Refusals() const { return refusals_; }
    int Unlisted() const { return unlisted_; }
    // The refusals in one text naming the file, for standard error or a
    // message; empty when nothing was refused.
    QString Report(const QString &who) const;

private:
    const TIniFile &ini_;
    QStringList refusals_;
    int unlisted_ = 0;
};
