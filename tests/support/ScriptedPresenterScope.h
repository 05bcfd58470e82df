#pragma once
// Installs a ScriptedPresenter for the life of a test (or fixture) and fails the test when
// an alert or panel came that nobody queued an answer for, or a queued answer was left over.
#include "platform/appkit/ScriptedPresenter.h"

#include <gtest/gtest.h>

#include "support/QtPrinters.h"

namespace testsupport {

class ScriptedPresenterScope {
public:
    ScriptedPresenterScope() { m_previous = appkit::setPresenter(&presenter); }
    ~ScriptedPresenterScope()
    {
        appkit::setPresenter(m_previous);
        if (m_checked)
            check();
    }
    ScriptedPresenterScope(const ScriptedPresenterScope &) = delete;
    ScriptedPresenterScope &operator=(const ScriptedPresenterScope &) = delete;

    // Checks now (also done at the end of the scope unless disabled).
    void check() const
    {
        for (const QString &u : presenter.unexpected())
            ADD_FAILURE() << u.toStdString();
        for (const QString &u : presenter.unused())
            ADD_FAILURE() << u.toStdString();
    }
    // For tests that examine unexpected alerts themselves.
    void disableCheck() { m_checked = false; }

    appkit::ScriptedPresenter presenter;

private:
    appkit::Presenter *m_previous = nullptr;
    bool m_checked = true;
};

} // namespace testsupport
