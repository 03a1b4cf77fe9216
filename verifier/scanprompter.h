// The questions the scan road asks the operator in the middle of a scan
// (inside the core's callbacks). They go through one prompter so that tests
// answer them without a screen.
#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class QWidget;
class TDecodeFailDlg;

enum class TAnswer { Yes, No, Cancel };

class TScanPrompter {
public:
    virtual ~TScanPrompter() = default;
    virtual void Message(const QString &text);
    // OK and Cancel; true for OK. Cancel is the default button, as No is
    // for a question.
    virtual bool OkCancel(const QString &text);
    // A warning: Yes and No when yesNo, else Cancel only; true for Yes.
    virtual bool Warning(const QString &text, bool yesNo);
    // A question with Yes and No; true for Yes. No is the default button:
    // these questions let data go or leave the operator's hands, and an
    // Enter meant for something else must not answer them Yes.
    virtual bool Question(const QString &text);
    // A confirmation with Yes, No and Cancel; true for Yes. No is the
    // default, as for a question.
    virtual bool Confirm(const QString &text);
    // The same question when No and Cancel differ.
    virtual TAnswer YesNoCancel(const QString &text);
    // The decode failure dialog, modal; true for OK.
    virtual bool DecodeFailEntry(TDecodeFailDlg &dialog);
};

// For a run nobody watches: messages go to standard error, and every
// question is answered No (Cancel where there is one) without showing it.
class TUnattendedPrompter : public TScanPrompter {
public:
    void Message(const QString &text) override;
    bool OkCancel(const QString &text) override;
    bool Warning(const QString &text, bool yesNo) override;
    bool Question(const QString &text) override;
    bool Confirm(const QString &text) override;
    TAnswer YesNoCancel(const QString &text) override;
    bool DecodeFailEntry(TDecodeFailDlg &dialog) override;
};

// For work inside a run nobody attends: no box waits. Messages are kept for
// the status bar, and every question is answered No.
class TCollectingPrompter : public TUnattendedPrompter {
public:
    QStringList Messages;
    void Message(const QString &text) override { Messages << text; }
};

// The prompter in use; null restores the one with message boxes.
TScanPrompter &ScanPrompter();
void SetScanPrompter(TScanPrompter *prompter);

// While it lives, the prompter is the one given; then the one before.
class TPrompterScope {
public:
    explicit TPrompterScope(TScanPrompter &prompter);
    ~TPrompterScope();
    TPrompterScope(const TPrompterScope &) = delete;
    TPrompterScope &operator=(const TPrompterScope &) = delete;

private:
    TScanPrompter *previous_;
};
// The window the prompter's message boxes belong to (none: they stand
// alone); the program sets it while its main window is there.
void SetScanPrompterParent(std::function<QWidget *()> parent);
