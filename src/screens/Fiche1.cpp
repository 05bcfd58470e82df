#include "screens/Fiche1.h"

#include "ui_Fiche1.h"

APPKIT_REGISTER_NIB(Fiche1)

void Fiche1::load() {}

void Fiche1::loadNotifications() {}

void Fiche1::rafraichirElements() {}
