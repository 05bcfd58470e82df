#pragma once
// The header: the strip at the top of the main window with the reference academic year.
// It lists the years, preselects the current one, answers the reference year and announces
// every choice of year ("selectionDidChange") for the application object to pass on.
#include "platform/appkit/ComboBox.h"
#include "platform/appkit/SwapView.h"
#include "platform/eo/EOKeyValueCoding.h"

#include <QVariant>

class Entete : public appkit::SwapViewItem, public appkit::ComboBoxDelegate {
public:
    Entete();

    void awakeFromNib() override;
    // Fills the year list and announces the selected year.
    void load();
    // The header observes nothing.
    void loadNotifications();
    // The selected year as an integer number; 0 when the list is empty.
    QVariant anneeReference();

    void initialiserAnnee();
    void configurerAnnee();
    void sendNotifications();
    void comboBoxSelectionDidChange(const foundation::Notification &notification) override;

    appkit::ComboBox *annees() const { return dipAnnee; }

private:
    appkit::ComboBox *dipAnnee = nullptr;
    eo::EOArray myResult;
};
