#include "screens/Fiche4.h"

#include "ui_Fiche4.h"

APPKIT_REGISTER_NIB(Fiche4)

void Fiche4::load() {}

void Fiche4::loadNotifications() {}

void Fiche4::rafraichirElements() {}
