#include "screens/Fiche3.h"

#include "ui_Fiche3.h"

APPKIT_REGISTER_NIB(Fiche3)

void Fiche3::load() {}

void Fiche3::loadNotifications() {}

void Fiche3::rafraichirElements() {}
