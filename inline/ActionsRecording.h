// Stand-ins for the action-line device and the action prompt that record
// what the program asked of them, for tests and for runs without the
// hardware.
#pragma once

#include "Actions.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <atomic>
#include <mutex>
#include <vector>

// Records each call as one line ("load", "open Qelvar Gap Sensor", "read",
// "status", "format", "rts 1", "dtr 0", "close", "unload"). The call named
// by failAt fails (and is still recorded).
class TRecordingActionDevice : public IActionDevice {
public:
    QString failAt;

    QStringList Calls() const
    {
        std::lock_guard lock(mutex_);
        return calls_;
    }
    void ClearCalls()
    {
        std::lock_guard lock(mutex_);
        calls_.clear();
    }
    // The signals as last set (true: asserted, i.e. the line is Low).
    bool Rts() const { return rts_; }
    bool Dtr() const { return dtr_; }
    bool IsOpen() const { return open_; }

    bool Load() override { return Call(QStringLiteral("load")); }
    void Unload() override { Call(QStringLiteral("unload")); }
    bool Open(const char *description) override
    {
        const bool ok = Call(QStringLiteral("open ") + QString::fromUtf8(description));
        open_ = ok;
        return ok;
    }
    bool ReadData() override { return Call(QStringLiteral("read")); }
    bool ReadStatus() override { return Call(QStringLiteral("status")); }
    bool SetFormat() override { return Call(QStringLiteral("format")); }
    bool SetRts(bool asserted) override
    {
        const bool ok = Call(QStringLiteral("rts %1").arg(asserted ? 1 : 0));
        if (ok)
            rts_ = asserted;
        return ok;
    }
    bool SetDtr(bool asserted) override
    {
        const bool ok = Call(QStringLiteral("dtr %1").arg(asserted ? 1 : 0));
        if (ok)
            dtr_ = asserted;
        return ok;
    }
    void Close() override
    {
        Call(QStringLiteral("close"));
        open_ = false;
    }

private:
    bool Call(const QString &call)
    {
        std::lock_guard lock(mutex_);
        calls_ += call;
        return !call.startsWith(failAt) || failAt.isEmpty();
    }

    mutable std::mutex mutex_;
    QStringList calls_;
    std::atomic<bool> rts_ = false, dtr_ = false, open_ = false;
};

// A prompt nobody sees: the test answers it.
class TRecordingPrompt : public IActionPrompt {
public:
    std::atomic<int> shows = 0, closes = 0;

    void Show() override
    {
        ++shows;
        yes_ = false;
        shown_ = true;
    }
    bool Shown() const override { return shown_; }
    bool AnsweredYes() const override { return yes_; }
    void Close() override
    {
        ++closes;
        shown_ = false;
    }
    void Answer(bool yes)
    {
        yes_ = yes;
        shown_ = false;
    }

private:
    std::atomic<bool> shown_ = false, yes_ = false;
};

// Keeps each raw job with the printer and document it went to; with no
// printers, or told to fail, it takes none.
class TRecordingPrinter : public IRawPrinter {
public:
    bool printers = true;
    bool fails = false;
    std::vector<QByteArray> jobs;
    QString printer, document;
    bool HasPrinters() override { return printers; }
    bool PrintRaw(const QString &name, const QString &doc, const QByteArray &bytes, QString *error) override
    {
        printer = name;
        document = doc;
        if (fails) {
            *error = QStringLiteral("refused");
            return false;
        }
        jobs.push_back(bytes);
        return true;
    }
};
