#pragma once
// The logins screen: the logins the student-records applications know.
#include "platform/appkit/SwapView.h"

class Fiche1 : public appkit::SwapViewItem {
public:
    // Completes the screen once its interface file is loaded.
    void load();
    // Registers the screen's observers.
    void loadNotifications();
    // Reloads what the screen shows.
    void rafraichirElements();
};
