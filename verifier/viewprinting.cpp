/*
 * Runs the printer dialog on the verifier's shared printer, names the job after the view, then
 * lets the view produce its document; PrintPaintedDocument begins the painter on the printer
 * before the view draws.
 */
#include "viewprinting.h"

#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>

#include <exception>

#include "printing.h"

void PrintPaintedDocument(QPrinter &printer, const std::function<void(QPainter &, QPrinter &)> &draw)
{
    QPainter painter;
    BeginPrinterDocument(painter, printer);
    draw(painter, printer);
}

void PrintFromView(QWidget *parent, const QString &title, const std::function<void(QPrinter &)> &document)
{
    QPrinter &printer = VerifierPrinter();
    QPrintDialog dialog(&printer, parent);
    // Cancel prints nothing.
    if (dialog.exec() != QDialog::Accepted)
        return;
    printer.setDocName(title);
    try {
        document(printer);
    } catch (const std::exception &e) {
        TellPrintFailure(QString::fromLocal8Bit(e.what()));
    }
}
