#include "services/UtilPreferences.h"

#include "platform/appkit/Window.h"

#include "ui_UtilPreferences.h"

APPKIT_REGISTER_NIB(UtilPreferences)

UtilPreferences::UtilPreferences() { bindOutlet(QStringLiteral("panneauPreferences"), &panneauPreferences); }

void UtilPreferences::load() {}

void UtilPreferences::loadNotifications() {}

void UtilPreferences::rafraichirElements() {}

void UtilPreferences::afficher()
{
    if (panneauPreferences) {
        panneauPreferences->center();
        panneauPreferences->makeKeyAndOrderFront();
    }
}

QColor UtilPreferences::chercherDansCouleurs(const QString &, const QString &, const QString &) { return QColor(); }
