#pragma once
// The diploma-assignment screen: habilitations of the year given to logins.
#include "platform/appkit/SwapView.h"

class Fiche2 : public appkit::SwapViewItem {
public:
    // Completes the screen once its interface file is loaded.
    void load();
    // Registers the screen's observers.
    void loadNotifications();
    // Reloads what the screen shows.
    void rafraichirElements();
};
