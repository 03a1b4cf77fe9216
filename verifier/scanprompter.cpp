/*
 * Routes every question the scan road asks through one replaceable prompter object. The base class
 * shows a modal Qt message box per call, parented to whatever window the source set by
 * SetScanPrompterParent returns. TUnattendedPrompter overrides each call to write the text to
 * standard error and answer negatively without waiting. ScanPrompter returns the current object,
 * SetScanPrompter swaps it, and TPrompterScope swaps it for a lifetime and puts the earlier one
 * back.
 */
#include "scanprompter.h"

#include <QApplication>
#include <QMessageBox>

#include <cstdio>

#include "decodefail.h"

namespace {

TScanPrompter defaultPrompter;
// Never null: SetScanPrompter maps a null argument back to defaultPrompter, so ScanPrompter can
// always dereference it.
TScanPrompter *prompter = &defaultPrompter;

// Empty until SetScanPrompterParent is called; DialogParent then yields null and each box stands
// alone.
std::function<QWidget *()> &ParentSource()
{
    static std::function<QWidget *()> source;
    return source;
}

QWidget *DialogParent()
{
    return ParentSource() ? ParentSource()() : nullptr;
}

}  // namespace

// ---- the prompter ----

void TScanPrompter::Message(const QString &text)
{
    QMessageBox box(QMessageBox::NoIcon, QApplication::applicationName(), text, QMessageBox::Ok, DialogParent());
    box.exec();
}

bool TScanPrompter::OkCancel(const QString &text)
{
    QMessageBox box(QMessageBox::Question, QApplication::applicationName(), text, QMessageBox::Ok | QMessageBox::Cancel,
                    DialogParent());
    // OK keeps what changes the set (a scan of another code): an Enter
    // meant for something else must not.
    box.setDefaultButton(QMessageBox::Cancel);
    return box.exec() == QMessageBox::Ok;
}

bool TScanPrompter::Warning(const QString &text, bool yesNo)
{
    // With yesNo false the only button is Cancel, so exec cannot return Yes and the call always
    // gives false.
    QMessageBox box(QMessageBox::Warning, QApplication::applicationName(), text,
                    yesNo ? QMessageBox::Yes | QMessageBox::No : QMessageBox::Cancel, DialogParent());
    return box.exec() == QMessageBox::Yes;
}

bool TScanPrompter::Question(const QString &text)
{
    QMessageBox box(QMessageBox::Question, QApplication::applicationName(), text, QMessageBox::Yes | QMessageBox::No,
                    DialogParent());
    box.setDefaultButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

bool TScanPrompter::Confirm(const QString &text)
{
    QMessageBox box(QMessageBox::Question, QApplication::applicationName(), text,
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, DialogParent());
    // No and Cancel both give false; YesNoCancel is the call that tells them apart.
    box.setDefaultButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

TAnswer TScanPrompter::YesNoCancel(const QString &text)
{
    QMessageBox box(QMessageBox::Question, QApplication::applicationName(), text,
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, DialogParent());
    box.setDefaultButton(QMessageBox::Yes);
    switch (box.exec()) {
    case QMessageBox::Yes: return TAnswer::Yes;
    case QMessageBox::No: return TAnswer::No;
    // Cancel, and any other result such as closing the box, counts as Cancel.
    default: return TAnswer::Cancel;
    }
}

bool TScanPrompter::DecodeFailEntry(TDecodeFailDlg &dialog)
{
    return dialog.exec() == QDialog::Accepted;
}

void TUnattendedPrompter::Message(const QString &text)
{
    // One text is one line; it is flushed at once so it shows up even if the run ends soon after.
    const QByteArray line = text.toLocal8Bit() + '\n';
    std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stderr);
    std::fflush(stderr);
}

bool TUnattendedPrompter::OkCancel(const QString &text)
{
    Message(text);
    return false;
}

bool TUnattendedPrompter::Warning(const QString &text, bool)
{
    Message(text);
    return false;
}

bool TUnattendedPrompter::Question(const QString &text)
{
    Message(text);
    return false;
}

bool TUnattendedPrompter::Confirm(const QString &text)
{
    Message(text);
    return false;
}

TAnswer TUnattendedPrompter::YesNoCancel(const QString &text)
{
    Message(text);
    return TAnswer::Cancel;
}

bool TUnattendedPrompter::DecodeFailEntry(TDecodeFailDlg &)
{
    return false;
}

TScanPrompter &ScanPrompter()
{
    return *prompter;
}

void SetScanPrompter(TScanPrompter *p)
{
    prompter = p ? p : &defaultPrompter;
}

// previous_ is taken before the switch, so nested scopes restore their prompters in reverse order
// as they end.
TPrompterScope::TPrompterScope(TScanPrompter &p) : previous_(prompter)
{
    SetScanPrompter(&p);
}

TPrompterScope::~TPrompterScope()
{
    SetScanPrompter(previous_);
}

void SetScanPrompterParent(std::function<QWidget *()> parent)
{
    ParentSource() = std::move(parent);
}
