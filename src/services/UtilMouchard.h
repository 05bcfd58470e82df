#pragma once
// The audit trail: turns every "avertirMouchard" notification into one audit row written by
// its stored procedure. It never talks to the screens.
#include "platform/appkit/Nib.h"
#include "platform/foundation/NotificationCenter.h"

class UtilMouchard : public appkit::NibOwner {
public:
    // Observes "avertirMouchard" from any sender.
    void loadNotifications();
    // Writes one audit row for the change the notification reports.
    void executerNotification(const foundation::Notification &notification);

private:
    foundation::ObserverToken m_observation;
};
