// The QApplication of the tests that need one (widgets, dialogs, the event
// loop), in the two lifetimes the tests use.
#pragma once

#include <QApplication>
#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace qv_test {

// The application made on first use and kept for the rest of the process,
// for tests whose windows outlive a test (argv[0] names the program).
inline void EnsureApplication(const char *program)
{
    static std::string name;
    static int argc = 1;
    static char *argv[] = {nullptr, nullptr};
    if (!QApplication::instance()) {
        name = program;
        argv[0] = name.data();
        new QApplication(argc, argv);
    }
}

// The application made before the first test and closed after the last:
// including qt_test_app.h registers it.
class QtTestApplication : public ::testing::Environment {
public:
    void SetUp() override
    {
        if (!QApplication::instance())
            app_ = std::make_unique<QApplication>(argc_, argv_);
    }
    void TearDown() override { app_.reset(); }

private:
    int argc_ = 1;
    char name_[16] = "qvcommon_test";
    char *argv_[2] = {name_, nullptr};
    std::unique_ptr<QApplication> app_;
};

}  // namespace qv_test
