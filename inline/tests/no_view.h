// A main window that shows nothing and answers nothing: for tests of the
// presenter's own state.
#pragma once

#include "MainFormRules.h"

class NoView : public IRunwatchView {
public:
    void Changed() override {}
    void ShowMessage(const QString &, Box) override {}
    std::optional<QString> AskJobName() override { return std::nullopt; }
    std::optional<QString> AskNotes() override { return std::nullopt; }
    void OpenDocument(const QString &) override {}
};
