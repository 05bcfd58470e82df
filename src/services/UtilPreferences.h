#pragma once
// The preferences panel: each user's colours for the kinds of diploma (vocations), and the
// lookup of a colour by vocation code for the habilitation tree.
#include "platform/appkit/Nib.h"

#include <QColor>
#include <QString>

namespace appkit {
class Panel;
}

class UtilPreferences : public appkit::NibOwner {
public:
    UtilPreferences();

    // Completes the module once its interface file is loaded.
    void load();
    // Registers the module's observers.
    void loadNotifications();
    // Reloads what the panel shows.
    void rafraichirElements();
    // Shows the preferences panel.
    void afficher();
    // The connected user's colour for `code`, read from the preference lists named by the
    // two keys.
    QColor chercherDansCouleurs(const QString &colourKey, const QString &codeKey, const QString &code);

private:
    appkit::Panel *panneauPreferences = nullptr;
};
