#pragma once
// The rights-by-diploma screen: each login's nine rights on the chosen diploma.
#include "platform/appkit/SwapView.h"

class Fiche3 : public appkit::SwapViewItem {
public:
    // Completes the screen once its interface file is loaded.
    void load();
    // Registers the screen's observers.
    void loadNotifications();
    // Reloads what the screen shows.
    void rafraichirElements();
};
