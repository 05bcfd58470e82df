#pragma once
// The rights-by-login screen: the chosen login's nine rights on every diploma.
#include "platform/appkit/SwapView.h"

class Fiche4 : public appkit::SwapViewItem {
public:
    // Completes the screen once its interface file is loaded.
    void load();
    // Registers the screen's observers.
    void loadNotifications();
    // Reloads what the screen shows.
    void rafraichirElements();
};
