#pragma once
// Qt's own texts in French: standard buttons, file and colour dialogs, the command-line
// parser's messages. They come from Qt's translations folder (Debian package
// qt6-translations-l10n).
namespace foundation {

// Installs Qt's French translations in the application object (which must exist). Answers
// false, and Qt's texts stay English, when they cannot be read.
bool installQtFrenchTranslations();

} // namespace foundation
