#include "commandkeys.h"

#include <QAbstractSpinBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QValidator>

namespace {

// The edit's text as typing the text would leave it, and the caret after it.
QString TypedInto(const QLineEdit &edit, const QString &text, int &caret)
{
    QString result = edit.text();
    caret = edit.cursorPosition();
    if (edit.hasSelectedText()) {
        caret = edit.selectionStart();
        result.remove(caret, edit.selectedText().size());
    }
    result.insert(caret, text);
    caret += static_cast<int>(text.size());
    return result;
}

bool InNumberBox(const QWidget *control)
{
    return qobject_cast<const QAbstractSpinBox *>(control)
           || (control->parentWidget() && qobject_cast<const QAbstractSpinBox *>(control->parentWidget()));
}

}  // namespace

bool ControlTakesText(QWidget *control, const QString &text)
{
    if (!control)
        return true;
    auto *spin = qobject_cast<QAbstractSpinBox *>(control);
    if (!spin && control->parentWidget())
        spin = qobject_cast<QAbstractSpinBox *>(control->parentWidget());
    if (spin) {
        if (spin->isReadOnly())
            return false;
        const QLineEdit *edit = spin->findChild<QLineEdit *>();
        if (!edit)
            return true;
        int caret = 0;
        QString typed = TypedInto(*edit, text, caret);
        return spin->validate(typed, caret) != QValidator::Invalid;
    }
    if (auto *edit = qobject_cast<QLineEdit *>(control)) {
        if (edit->isReadOnly())
            return false;
        if (!edit->validator())
            return true;
        int caret = 0;
        QString typed = TypedInto(*edit, text, caret);
        return edit->validator()->validate(typed, caret) != QValidator::Invalid;
    }
    return true;
}

bool ControlEditsText(QWidget *control)
{
    if (!control)
        return false;
    // A number box's edit is the box's.
    if (InNumberBox(control))
        return false;
    if (auto *edit = qobject_cast<QLineEdit *>(control))
        return !edit->isReadOnly();
    if (auto *edit = qobject_cast<QTextEdit *>(control))
        return !edit->isReadOnly();
    if (auto *edit = qobject_cast<QPlainTextEdit *>(control))
        return !edit->isReadOnly();
    return false;
}

bool TSingleKeyCommands::eventFilter(QObject *watched, QEvent *event)
{
    // Before a key goes to the focused control, the control is asked
    // whether it wants the key rather than the short cut. A control that
    // would refuse the text is not asked: the short cut acts. Nor is a
    // number box asked about Delete: the selector keeps the focus after a
    // click or a scan, and Delete is Clear there; Backspace still corrects
    // a number typed.
    if (event->type() == QEvent::ShortcutOverride && watched->isWidgetType()) {
        const auto *key = static_cast<QKeyEvent *>(event);
        auto *control = static_cast<QWidget *>(watched);
        const Qt::KeyboardModifiers modifiers = key->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier);
        const QString text = key->text();
        const bool refused = !text.isEmpty() && text.at(0).isPrint() && !ControlTakesText(control, text);
        const bool clear =
            key->key() == Qt::Key_Delete && !(key->modifiers() & Qt::ShiftModifier) && !ControlEditsText(control);
        // A number box would take Ctrl keys for its edit: the window's Ctrl
        // commands act there; with no such command the box still gets the
        // key. Select All stays the box's (not Save As Text): it is how a
        // number is typed over.
        const bool command =
            (modifiers & Qt::ControlModifier) && InNumberBox(control) && !key->matches(QKeySequence::SelectAll);
        if ((modifiers == Qt::NoModifier && (refused || clear)) || command) {
            event->ignore();
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}
