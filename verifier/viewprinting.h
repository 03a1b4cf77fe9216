// The Print buttons of the result views: the printer dialog, then a
// document of the view's own on the verifier's printer.
#pragma once

#include <QString>

#include <functional>

class QPainter;
class QPrinter;
class QWidget;

// Draws one painter's pages as a document of its own; throws when the
// printer cannot start it.
void PrintPaintedDocument(QPrinter &printer, const std::function<void(QPainter &, QPrinter &)> &draw);

// The printer dialog, then the document named title (a failure is told to
// the operator).
void PrintFromView(QWidget *parent, const QString &title, const std::function<void(QPrinter &)> &document);
