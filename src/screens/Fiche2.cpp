#include "screens/Fiche2.h"

#include "ui_Fiche2.h"

APPKIT_REGISTER_NIB(Fiche2)

void Fiche2::load() {}

void Fiche2::loadNotifications() {}

void Fiche2::rafraichirElements() {}
