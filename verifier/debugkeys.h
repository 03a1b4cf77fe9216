// Keys for testing the program: a function key pressed with exactly Shift
// and Alt held (a keypad flag aside).
#pragma once

#include <QKeyEvent>

inline bool IsShiftAltKey(const QKeyEvent *event, int key)
{
    const Qt::KeyboardModifiers held =
        event->modifiers() & (Qt::ShiftModifier | Qt::AltModifier | Qt::ControlModifier | Qt::MetaModifier);
    return event->key() == key && held == (Qt::ShiftModifier | Qt::AltModifier);
}
