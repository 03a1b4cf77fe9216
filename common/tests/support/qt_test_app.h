// A QApplication for the tests that need one (widgets, dialogs, the event
// loop), made before the first test and kept until the last has run.
#pragma once

#include <QApplication>
#include <gtest/gtest.h>

#include <memory>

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

inline ::testing::Environment *const qtTestApplication = ::testing::AddGlobalTestEnvironment(new QtTestApplication);
