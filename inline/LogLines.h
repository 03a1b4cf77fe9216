// The log window's lines: at most a fixed number, the oldest going first.
// A window follows the log change by change (a line added, the last line
// rewritten, all cleared), so a line costs it the same however long the
// program has run; it never redraws the whole list.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <deque>

class TLogLines : public QObject {
    Q_OBJECT
public:
    // Enough for the start-up's lines and some hundred remote commands.
    static constexpr int kCapacity = 1000;

    explicit TLogLines(int capacity = kCapacity, QObject *parent = nullptr);

    void Append(const QString &line);
    // Rewrites the last line (adds it to an empty log).
    void ReplaceLast(const QString &line);
    void Clear();

    int Capacity() const { return capacity_; }
    int Size() const { return static_cast<int>(lines_.size()); }
    bool IsEmpty() const { return lines_.empty(); }
    // The last line; empty in an empty log.
    QString Last() const { return lines_.empty() ? QString() : lines_.back(); }
    QStringList Lines() const;

Q_SIGNALS:
    // A line was added; a follower holding Capacity() lines drops its first.
    void Appended(const QString &line);
    void LastReplaced(const QString &line);
    void Cleared();

private:
    int capacity_;
    std::deque<QString> lines_;
};
