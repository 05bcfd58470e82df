#pragma once
// A run without anyone at the screen, for the smoke test of the installed program, which
// cannot reach its windows from outside. When DEVADA_QUIT_ONCE_SHOWN names a button ("OUI"),
// the program, once its main window has been painted after the start-up sequence, closes
// that window as the user's close box does, and answers every alert panel with that button
// (an alert without it, with its default button). It tells on stderr the main window's
// title and the text of each alert.
class QWidget;

namespace quitonceshown {

bool enabled();
// Call before the start-up sequence runs, so that its alerts are answered too.
void arm(QWidget *window);

} // namespace quitonceshown
