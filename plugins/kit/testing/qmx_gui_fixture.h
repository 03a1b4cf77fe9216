// Test fixture: a QApplication for the test's life (run the test process
// with QT_QPA_PLATFORM=offscreen); top-level windows are deleted before it.
#ifndef QMX_GUI_FIXTURE_H
#define QMX_GUI_FIXTURE_H

#include <gtest/gtest.h>

#include <QApplication>
#include <QWidget>

namespace qmxtest {

class WidgetApplication : public ::testing::Test {
protected:
    void TearDown() override { qDeleteAll(QApplication::topLevelWidgets()); }

    int argc = 1;
    char name[5] = "test";
    char *argv[2] = {name, nullptr};
    QApplication app{argc, argv};
};

} // namespace qmxtest

#endif
