// The product list: Pharmacode values with their product descriptions, kept
// as "value=description" lines in a text file, in file order.
#pragma once

#include <QString>
#include <QStringList>

#include "textcode.h"

#include <utility>
#include <vector>

class TProductList {
public:
    // Loads the file when it exists, else empties the list; clears the
    // changed mark. False with *error when the file is there but was refused
    // (not a regular file, far too long, letters that Windows-1252 lacks):
    // the list is then empty, and that file is not written over. A file saved
    // as UTF-8 or UTF-16 with a byte-order mark is read as what it is and
    // written back so.
    bool Load(const QString &fileName, QString *error = nullptr);
    // False with *error when it could not be written (the old file stays).
    bool Save(const QString &fileName, QString *error = nullptr);

    // The description of a value ("" when none).
    QString Description(const QString &value) const;
    // The value as its shortest decimal text, looked up.
    QString LookupDescription(double value) const;
    int IndexOf(const QString &value) const;
    // Stores value=description, replacing a present one.
    void SetDescription(const QString &value, const QString &description);
    void Remove(const QString &value);

    // "value=description" lines in order.
    QStringList Lines() const;
    const std::vector<std::pair<QString, QString>> &Entries() const { return entries_; }
    bool Changed() const { return changed_; }

private:
    std::vector<std::pair<QString, QString>> entries_;
    bool changed_ = false;
    QString refused_, refusal_;  // the file last refused and why
    QString loaded_;             // the file last loaded, and how it stores its text
    qvtext::Encoding encoding_ = qvtext::Encoding::Win1252;
};

// The repeat buttons of the current value: a press steps by one at once,
// then the timer steps on, faster and by more the longer it is held.
class TValueRepeater {
public:
    static constexpr int kLowest = 3;
    static constexpr int kHighest = 131070;
    // The value text after a press (+1 or -1); a text that is no integer
    // counts as 2. Starts the repeat at 750 ms.
    QString Press(const QString &current, int direction);
    // The value text after one timer tick.
    QString Tick(const QString &current);
    int IntervalMs() const { return interval_; }

private:
    static QString Step(const QString &current, int step);
    int step_ = 1;
    int ticks_ = 0;
    int interval_ = 750;
};
