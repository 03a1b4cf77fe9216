// Including this gives the test program a QApplication made before its first
// test and closed after its last.
#pragma once

#include "qt_application.h"

inline ::testing::Environment *const qtTestApplication =
    ::testing::AddGlobalTestEnvironment(new qv_test::QtTestApplication);
